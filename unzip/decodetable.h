// Decoding tables of canonical prefix codes, shared by inflate and explode.
#pragma once

#include <cstdint>

// One slot of a decoding table. Op: 0-13 a base plus that many extra bits; 15 end of block;
// 16 a literal or plain symbol; 17-32 a link to a sub-table indexed by Op - 16 more bits;
// 99 an invalid code. Bits: code bits this slot consumes.
struct TDecodeEntry {
    uint8_t Op;
    uint8_t Bits;
    union {
        uint16_t Value;
        TDecodeEntry* SubTable;
    };
};

// Builds the tables for Count (at most 288) code lengths of 0 to 16 bits. Symbols below
// SimpleCount decode as themselves (Op 16, or 15 from symbol 256 on); symbol s above them as
// Bases[s - SimpleCount] with ExtraBits[s - SimpleCount] extra bits. LookupBits goes in as the
// wanted root width and comes back as the width used, clamped to the lengths in use.
// Results: 0 complete code (or a single one-bit code; or no code at all, Table then empty),
// 1 incomplete code, tables built with the free patterns invalid (also: any other failure,
// Table then empty), 2 over-subscribed code, nothing built, 3 out of memory, nothing built,
// after the message box "*** inflate out of memory ***".
int BuildDecodeTable(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases,
                     const uint16_t* ExtraBits, TDecodeEntry*& Table, int& LookupBits);
// Releases every table of the chain that starts at Table; Table becomes empty.
void FreeDecodeTables(TDecodeEntry*& Table);
