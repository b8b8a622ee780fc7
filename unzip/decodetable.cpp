// Decoding tables for canonical prefix codes, shared by inflate and explode.
//
// A code is given as one length per symbol. Codes are read least significant bit first, so
// every table is indexed by bit-reversed codes: the root table by the first LookupBits bits,
// and a code longer than that by further bits in a sub-table one level down, reached through a
// link slot. Each table carries one hidden slot in front of it whose SubTable field links to
// the table allocated next in the same build; the handle of a build is the root's first slot,
// and the chain through the hidden slots is what FreeDecodeTables walks.
//
// Corner cases of the format that the builder decides:
// - all lengths 0: no table at all (an empty handle), result 0; a decoder fails only when it
//   actually needs a symbol of that code;
// - an over-subscribed code (more codes of some length than the shorter ones leave room for):
//   result 2 and nothing built;
// - an incomplete code: the free patterns are filled with dummy codes of the longest length
//   that decode as Op 99 (invalid), result 1 — except a code whose longest length is 1 (a
//   single code of one bit), which counts as complete;
// - LookupBits is clamped to the shortest and longest lengths in use.
//
// Every slot of a new table starts as Op 99, so that a pattern no code reaches (possible only
// with codes that jump by more than LookupBits at once between two lengths in use) decodes as
// an invalid code rather than as whatever the memory held.
#include "unzip/decodetable.h"

#include "platform/host.h"
#include "unzip/messages.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

constexpr int MaxCodeLength = 16;
constexpr int MaxSymbols = 288;
constexpr uint8_t OpInvalid = 99;

// Allocates a table of 2^Width slots behind its hidden header slot, every slot invalid, and
// returns the first real slot. The header's link is empty until the next table is chained.
TDecodeEntry* NewTable(int Width) {
    const size_t slots = (size_t{1} << Width) + 1;
    auto block = std::make_unique<TDecodeEntry[]>(slots);
    for (size_t s = 0; s < slots; ++s) {
        block[s].Op = OpInvalid;
        block[s].Bits = 0;
        block[s].SubTable = nullptr;
    }
    return block.release() + 1;
}

} // namespace

void FreeDecodeTables(TDecodeEntry*& Table) {
    TDecodeEntry* t = Table;
    while (t != nullptr) {
        TDecodeEntry* header = t - 1;
        TDecodeEntry* next = header->SubTable;
        delete[] header;
        t = next;
    }
    Table = nullptr;
}

int BuildDecodeTable(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases,
                     const uint16_t* ExtraBits, TDecodeEntry*& Table, int& LookupBits) {
    Table = nullptr;
    // Both limits are the callers' contract; a breach is refused like a code that cannot be
    // built, without touching any memory beyond them.
    if (Count < 0 || Count > MaxSymbols) return 2;

    // 1. Codes per length.
    std::array<int, MaxCodeLength + 1> count{};
    for (int s = 0; s < Count; ++s) {
        if (Lengths[s] > MaxCodeLength) return 2;
        ++count[Lengths[s]];
    }
    if (count[0] == Count) {
        LookupBits = 0;
        return 0;
    }

    // 2. Shortest and longest lengths in use; the root width lies between them.
    int kmin = 1;
    while (count[kmin] == 0)
        ++kmin;
    int g = MaxCodeLength;
    while (count[g] == 0)
        --g;
    const int l = std::clamp(LookupBits, kmin, g);
    LookupBits = l;

    // 3. Completeness. y ends as the number of free patterns of the longest length, which
    // become dummy codes so that every table is filled.
    int y = 1 << kmin;
    for (int len = kmin; len < g; ++len) {
        y -= count[len];
        if (y < 0) return 2;
        y <<= 1;
    }
    y -= count[g];
    if (y < 0) return 2;
    count[g] += y;

    // 4. Symbols in canonical order: by length, in symbol order within a length.
    std::array<int, MaxCodeLength + 2> start{};
    for (int len = 1; len <= MaxCodeLength; ++len)
        start[len + 1] = start[len] + count[len];
    std::array<uint16_t, MaxSymbols> sorted{};
    int symbols = 0;
    {
        std::array<int, MaxCodeLength + 2> next = start;
        for (int s = 0; s < Count; ++s) {
            if (Lengths[s] != 0) {
                sorted[static_cast<size_t>(next[Lengths[s]]++)] = static_cast<uint16_t>(s);
                ++symbols;
            }
        }
    }

    TDecodeEntry* lastTable = nullptr; // the table whose header receives the next link
    try {
        // 5-7. Walk the codes shortest first. i holds the current code bit-reversed, in the
        // order its bits arrive; covered is the number of code bits that the tables above the
        // current one decode.
        std::array<TDecodeEntry*, MaxCodeLength + 1> tables{};
        std::array<int, MaxCodeLength + 1> widths{};
        std::array<uint32_t, MaxCodeLength + 1> prefix{};
        int level = -1;
        int covered = -l;
        uint32_t i = 0;
        int placed = 0; // symbols used so far; the codes after them are the dummies

        for (int len = kmin; len <= g; ++len) {
            for (int a = count[len]; a > 0; --a) {
                // Open tables down to the level that holds this code.
                while (len > covered + l) {
                    ++level;
                    covered += l;
                    const int limit = std::min(l, g - covered);
                    // A code that jumps more than one table width below the table above
                    // gets a table of the full width here and goes on one level deeper; a
                    // wider table would be indexed with bits the link does not consume.
                    int j = std::min(len - covered, l);
                    uint32_t f = uint32_t{1} << j;
                    if (f > static_cast<uint32_t>(a) && j < limit) {
                        // Fewer codes of this length than patterns: widen the table, up to
                        // the limit, while the longer codes still leave patterns free in it.
                        f -= static_cast<uint32_t>(a);
                        int next = len;
                        for (;;) {
                            if (++j >= limit) break;
                            f <<= 1;
                            ++next;
                            if (f <= static_cast<uint32_t>(count[next])) break;
                            f -= static_cast<uint32_t>(count[next]);
                        }
                    }
                    // The decoders index the root with LookupBits bits; a complete code always
                    // gives it that width, and anything else must not be handed out.
                    if (level == 0 && j != l)
                        throw std::logic_error("root narrower than its index");
                    TDecodeEntry* t = NewTable(j);
                    if (lastTable == nullptr)
                        Table = t;
                    else
                        (lastTable - 1)->SubTable = t;
                    lastTable = t;
                    tables[static_cast<size_t>(level)] = t;
                    widths[static_cast<size_t>(level)] = j;
                    prefix[static_cast<size_t>(level)] = i;
                    if (level > 0) {
                        const uint32_t at = i >> (covered - l);
                        // Only codes that jump lengths by more than one table width can ask
                        // for a link outside the parent; such a build cannot be used.
                        if (at >= (uint32_t{1} << widths[static_cast<size_t>(level - 1)]))
                            throw std::logic_error("link outside its table");
                        TDecodeEntry& link = tables[static_cast<size_t>(level - 1)][at];
                        link.Op = static_cast<uint8_t>(16 + j);
                        link.Bits = static_cast<uint8_t>(l);
                        link.SubTable = t;
                    }
                }

                // The slot for this code, repeated for every pattern of the table's width
                // that begins with it.
                TDecodeEntry r;
                r.Bits = static_cast<uint8_t>(len - covered);
                r.SubTable = nullptr;
                if (placed >= symbols) {
                    r.Op = OpInvalid;
                    r.Value = 0;
                } else {
                    const int s = sorted[static_cast<size_t>(placed++)];
                    if (s < SimpleCount) {
                        r.Op = s < 256 ? 16 : 15;
                        r.Value = static_cast<uint16_t>(s);
                    } else {
                        r.Op = static_cast<uint8_t>(ExtraBits[s - SimpleCount]);
                        r.Value = Bases[s - SimpleCount];
                    }
                }
                TDecodeEntry* t = tables[static_cast<size_t>(level)];
                const uint32_t size = uint32_t{1} << widths[static_cast<size_t>(level)];
                const uint32_t step = uint32_t{1} << (len - covered);
                for (uint32_t at = i >> covered; at < size; at += step)
                    t[at] = r;

                // Next code: a bit-reversed increment of its len bits.
                uint32_t bit = uint32_t{1} << (len - 1);
                while (i & bit) {
                    i ^= bit;
                    bit >>= 1;
                }
                i ^= bit;
                // Back up to the table whose prefix the next code shares.
                while (level > 0 &&
                       (i & ((uint32_t{1} << covered) - 1)) != prefix[static_cast<size_t>(level)]) {
                    --level;
                    covered -= l;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        FreeDecodeTables(Table);
        platform::ShowMessageBox("Error", SInflateOutOfMemory, platform::mbOK,
                                 platform::MsgIcon::Error);
        return 3;
    } catch (...) {
        FreeDecodeTables(Table);
        return 1;
    }

    // 8. An incomplete code is reported, unless it is a single one-bit code.
    return (y != 0 && g != 1) ? 1 : 0;
}
