// Inflate: compression method 8, the deflate format of RFC 1951.
//
// A stream is a sequence of blocks, each opened by a last-block bit and a two-bit type: 0
// stored (byte-aligned length, its ones' complement, raw bytes), 1 fixed codes, 2 dynamic
// codes (code lengths sent with a code-length code), 3 invalid. Coded blocks are literal bytes
// and (length, distance) copies from the last 32,768 bytes, ended by symbol 256.
//
// Corner cases of the format, and what this decoder does with them:
// - a copy may overlap its own output (distance shorter than the length): bytes are then
//   copied in ascending order, so that a distance of 1 repeats one byte;
// - the window is a ring of 32,768 bytes in WorkArea; a copy whose source or destination runs
//   past its end is split there, and the window goes to the output each time it fills;
// - a distance reaching before the entry's first byte is not detected: it reads whatever the
//   window holds there (the previous entry's bytes);
// - symbols 286 and 287 of the fixed code and distance symbols 30 and 31 are invalid;
// - a dynamic block with more than 286 literal/length or 30 distance codes, a code-length
//   repeat running past the end, an incomplete or over-subscribed code (except a distance code
//   of one single one-bit code) or an invalid symbol ends decoding;
// - a dynamic block with no distance codes is fine as long as it holds only literals;
// - bytes after the last block are never looked at beyond the last lookup's bits;
// - a damaged stream that runs past its compressed size without reaching its last block is
//   cut off once it has read more than MaxOverrun bytes beyond the end (no valid stream reads
//   more than 2), so that no input can keep the decoder busy for ever.
// Decoding errors end the entry without a final flush; the entry then fails its CRC check.
//
// Speed. Two decoders share one state. The careful one follows the byte-at-a-time bit reader
// of the context exactly: it fetches bytes only through ReadByte and in the same order and
// amounts as the lookup widths of BuildDecodeTable's tables ask for. The fast one works
// straight on InBuf with a 64-bit bit buffer and its own packed tables (11-bit literal/length
// root, 8-bit distance root, symbol, length and extra bits in one 32-bit entry). It runs only
// while at least FastInputMargin bytes of the current chunk remain, and gives back the whole
// bytes it fetched but did not use when it stops. Because a byte-at-a-time reader decoding the
// same symbols would not yet have needed a byte of the next chunk there (bound written at
// FastInputMargin), the chunk refill — with its message processing, the reading of the next
// part and the exceptions it may raise — happens at exactly the symbol where that reader would
// do it, and every window flush (file write, CRC, progress events) happens at the same output
// position and in the same order relative to it.
//
// Benchmark (bench/inflate_bench, 64 MB of headers and shared libraries deflated by zlib at
// levels 1/6/9, g++ 12 -O2, CRC-32 included): the careful decoder alone 195-236 MB/s; with the
// fast one 440-560 MB/s, 1.3-1.7 times zlib plus its crc32() and 0.55-0.72 times libdeflate
// plus its CRC on the same machine. Details in bench/README.md.
#include "platform/exception.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/decoders.h"
#include "unzip/decodetable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// Raised by the careful bit reader once a damaged stream has read too far past its end.
NOX_DECLARE_EXCEPTION(EInflateOverrun, Exception);

// Bytes a stream may read beyond its compressed size before it counts as running away. The
// last symbol of a valid stream is looked up with at most 15 bits, which the byte reader
// completes with 2 bytes at most.
constexpr int32_t MaxOverrun = 8;

// Lookup widths of BuildDecodeTable's tables.
constexpr int LitLookupBits = 9;
constexpr int DistLookupBits = 6;
constexpr int FixedLitLookupBits = 7;
constexpr int FixedDistLookupBits = 5;
constexpr int CodeLengthLookupBits = 7;

// Length symbols 257-285 (then two invalid ones, whose extra-bit count 99 marks them).
constexpr uint16_t LengthBases[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                      17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                      99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint16_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distance symbols 0-29.
constexpr uint16_t DistBases[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint16_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr int MaxLitCodes = 286;
constexpr int MaxDistCodes = 30;

// ---- Packed tables of the fast decoder --------------------------------------------------
//
// Entry: bits 0-7 the bits to consume (code plus extra bits; for a sub-table link the root
// width), bits 8-11 the code length (where the extra bits start; for a link the sub-table's
// width), bits 12-15 flags, bits 16-31 the literal, base or sub-table start.
constexpr int FastLitBits = 11;
constexpr int FastDistBits = 8;
constexpr uint32_t FlagEndOfBlock = 1u << 12;
constexpr uint32_t FlagSubTable = 1u << 13;
constexpr uint32_t FlagExceptional = 1u << 14; // end of block, invalid code or link
constexpr uint32_t FlagLiteral = 1u << 15;
constexpr uint32_t FastInvalid = FlagExceptional;
// Worst cases of a complete code of up to 15 bits: one sub-table of 2^(15 - root) slots for
// each code longer than the root.
constexpr size_t FastLitSize = (size_t{1} << FastLitBits) + 288 * (size_t{1} << (15 - FastLitBits));
constexpr size_t FastDistSize =
    (size_t{1} << FastDistBits) + 32 * (size_t{1} << (15 - FastDistBits));

// One iteration of the fast loop consumes at most 15 + 5 bits for a length and 15 + 13 for its
// distance; a refill leaves at least 56 bits in the buffer.
static_assert(15 + 5 + 15 + 13 <= 56, "one refill must cover a whole copy");
// A run of literals coded in the root takes at most four of them per refill.
static_assert(4 * FastLitBits <= 15 + 5 + 15 + 13, "a literal run must stay within one round");
// The fast loop starts an iteration only while FastInputMargin bytes of the chunk remain at
// its input pointer. Written bound: (1) its one refill per iteration loads 8 bytes there, all
// inside the chunk; (2) while it decodes that iteration's symbols, the byte reader would have
// looked at most 48 bits past the bits consumed at the iteration's start (a copy: literal/length
// lookup of 15 bits at most, 5 extra bits, distance lookup of 15, 13 extra bits; a literal run:
// its fourth lookup starts at most 33 bits in and looks 15 bits ahead), that is at most 6 bytes
// past the input pointer — so the byte reader would not have refilled yet either, and the
// refill, with everything it may raise, is left to the careful decoder at the same symbol.
constexpr int32_t FastInputMargin = 8;
static_assert(FastInputMargin >= 8 && FastInputMargin > (15 + 5 + 15 + 13 + 7) / 8,
              "the fast loop must neither load past the chunk nor reach the refill");

struct TFastTables {
    uint32_t Lit[FastLitSize];
    uint32_t Dist[FastDistSize];
};

uint32_t Reverse(uint32_t Code, int Length) {
    uint32_t r = 0;
    for (int i = 0; i < Length; ++i) {
        r = (r << 1) | (Code & 1);
        Code >>= 1;
    }
    return r;
}

// Entry for literal/length symbol S of code length Len (Len counted from the table's start).
uint32_t LitEntry(int S, int Len) {
    const uint32_t len = static_cast<uint32_t>(Len);
    if (S < 256) return FlagLiteral | static_cast<uint32_t>(S) << 16 | len << 8 | len;
    if (S == 256) return FlagExceptional | FlagEndOfBlock | len << 8 | len;
    if (S > 285) return FastInvalid;
    const uint32_t extra = LengthExtra[S - 257];
    return static_cast<uint32_t>(LengthBases[S - 257]) << 16 | len << 8 | (len + extra);
}

uint32_t DistEntry(int S, int Len) {
    if (S >= 30) return FastInvalid;
    const uint32_t len = static_cast<uint32_t>(Len);
    return static_cast<uint32_t>(DistBases[S]) << 16 | len << 8 | (len + DistExtra[S]);
}

// Builds a packed table for a code that BuildDecodeTable has accepted (complete, or incomplete
// with no code longer than the root). Patterns no code reaches decode as invalid. Returns false
// when the code does not fit, and the caller then keeps to the careful decoder.
template <typename TEntryOf>
bool BuildFastTable(const uint8_t* Lengths, int Count, int RootBits, uint32_t* Table,
                    size_t Capacity, TEntryOf EntryOf) {
    int count[16] = {};
    for (int s = 0; s < Count; ++s) {
        if (Lengths[s] > 15) return false;
        ++count[Lengths[s]];
    }
    count[0] = 0;
    int start[17] = {};
    for (int len = 1; len <= 15; ++len)
        start[len + 1] = start[len] + count[len];
    uint16_t sorted[288];
    for (int s = 0; s < Count; ++s)
        if (Lengths[s] != 0) sorted[start[Lengths[s]]++] = static_cast<uint16_t>(s);

    const uint32_t rootSize = uint32_t{1} << RootBits;
    std::fill(Table, Table + rootSize, FastInvalid);
    int left[16];
    std::copy(count, count + 16, left);
    size_t next = rootSize;
    uint32_t subPrefix = ~0u;
    size_t subStart = 0;
    int subBits = 0;
    uint32_t code = 0;
    int p = 0;
    for (int len = 1; len <= 15; ++len) {
        for (int n = 0; n < count[len]; ++n, ++p, ++code) {
            const int sym = sorted[p];
            const uint32_t rev = Reverse(code, len);
            if (len <= RootBits) {
                const uint32_t e = EntryOf(sym, len);
                for (uint32_t at = rev; at < rootSize; at += uint32_t{1} << len)
                    Table[at] = e;
            } else {
                const uint32_t pre = rev & (rootSize - 1);
                if (pre != subPrefix) {
                    // A new sub-table, as wide as the codes that share its prefix need: the
                    // remaining codes fill it shortest first.
                    subPrefix = pre;
                    subBits = len - RootBits;
                    int free = 1 << subBits;
                    while (subBits + RootBits < 15) {
                        free -= left[subBits + RootBits];
                        if (free <= 0) break;
                        ++subBits;
                        free <<= 1;
                    }
                    subStart = next;
                    next += size_t{1} << subBits;
                    if (next > Capacity || subStart > 0xFFFF) return false;
                    std::fill(Table + subStart, Table + next, FastInvalid);
                    Table[pre] =
                        FlagExceptional | FlagSubTable | static_cast<uint32_t>(subStart) << 16 |
                        static_cast<uint32_t>(subBits) << 8 | static_cast<uint32_t>(RootBits);
                }
                const uint32_t e = EntryOf(sym, len - RootBits);
                for (uint32_t at = rev >> RootBits; at < (uint32_t{1} << subBits);
                     at += uint32_t{1} << (len - RootBits))
                    Table[subStart + at] = e;
            }
            --left[len];
        }
        code <<= 1;
    }
    return true;
}

bool BuildFastTables(const uint8_t* LitLengths, int LitCount, const uint8_t* DistLengths,
                     int DistCount, TFastTables& T) {
    return BuildFastTable(LitLengths, LitCount, FastLitBits, T.Lit, FastLitSize, LitEntry) &&
           BuildFastTable(DistLengths, DistCount, FastDistBits, T.Dist, FastDistSize, DistEntry);
}

// Both decoding tables of one block; released together whichever way the block ends.
struct TBlockTables {
    TDecodeEntry* Lit = nullptr;
    TDecodeEntry* Dist = nullptr;
    TBlockTables() = default;
    TBlockTables(const TBlockTables&) = delete;
    TBlockTables& operator=(const TBlockTables&) = delete;
    ~TBlockTables() {
        FreeDecodeTables(Dist);
        FreeDecodeTables(Lit);
    }
};

// The fixed code's tables never change, so they are built once and shared.
struct TFixedTables {
    TBlockTables Tables;
    int LitBits = FixedLitLookupBits;
    int DistBits = FixedDistLookupBits;
    std::unique_ptr<TFastTables> Fast;
    bool Ok = false;

    TFixedTables() {
        uint8_t lengths[288 + 30];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 318, 5);
        if (BuildDecodeTable(lengths, 288, 257, LengthBases, LengthExtra, Tables.Lit, LitBits) != 0)
            return;
        // 30 of the 32 five-bit codes are used: incomplete, and accepted as such.
        if (BuildDecodeTable(lengths + 288, 30, 0, DistBases, DistExtra, Tables.Dist, DistBits) > 1)
            return;
        try {
            Fast = std::make_unique_for_overwrite<TFastTables>();
            if (!BuildFastTables(lengths, 288, lengths + 288, 30, *Fast)) Fast.reset();
        } catch (const std::bad_alloc&) {
            Fast.reset();
        }
        Ok = true;
    }
};

inline uint64_t Load64(const uint8_t* P) {
    uint64_t v;
    std::memcpy(&v, P, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void Copy8(uint8_t* Dst, const uint8_t* Src) {
    std::memcpy(Dst, Src, 8);
}

// Copies N bytes in ascending order, eight at a time, where source and destination are at
// least 8 bytes apart in either direction: each 8-byte piece then reads only bytes that the
// byte-by-byte copy would read with the same values. The last piece is taken from the end, so
// that nothing past the copy is written.
inline void CopyApart(uint8_t* Dst, const uint8_t* Src, uint32_t N) {
    if (N < 8) {
        if (N >= 4) {
            // Two four-byte pieces that may overlap each other; being 8 bytes apart, the
            // second does not read what the first wrote.
            uint32_t a, z;
            std::memcpy(&a, Src, 4);
            std::memcpy(&z, Src + N - 4, 4);
            std::memcpy(Dst, &a, 4);
            std::memcpy(Dst + N - 4, &z, 4);
        } else {
            for (uint32_t i = 0; i < N; ++i)
                Dst[i] = Src[i];
        }
        return;
    }
    uint32_t i = 0;
    for (; i + 8 <= N; i += 8)
        Copy8(Dst + i, Src + i);
    if (i != N) Copy8(Dst + N - 8, Src + N - 8);
}

// N copies of Byte.
inline void Fill(uint8_t* Dst, uint8_t Byte, uint32_t N) {
    if (N < 8) {
        for (uint32_t i = 0; i < N; ++i)
            Dst[i] = Byte;
        return;
    }
    const uint64_t v = 0x0101010101010101ull * Byte;
    uint32_t i = 0;
    for (; i + 8 <= N; i += 8)
        std::memcpy(Dst + i, &v, 8);
    if (i != N) std::memcpy(Dst + N - 8, &v, 8);
}

enum : int { ResultOk = 0, ResultBad = 1, FastStopped = -1 };

class TInflater {
public:
    explicit TInflater(TUnZipContext& Ctx) : C(Ctx), Window(Ctx.WorkArea.get()) {}

    void Run() {
        for (;;) {
            // A stream that has run that far past its end is damaged beyond any last block.
            if (C.CompLeft < -MaxOverrun) return;
            bool last = false;
            if (Block(last) != ResultOk) return;
            if (last) break;
        }
        C.FlushWindow(w);
        C.FlushOutput();
    }

private:
    TUnZipContext& C;
    uint8_t* Window;
    uint32_t b = 0; // bit buffer: bits are taken from bit 0 upward
    uint16_t k = 0; // valid bits in b
    uint32_t w = 0; // next window position
    std::unique_ptr<TFastTables> FastDynamic;

    // ---- Careful bit reader ---------------------------------------------------------------

    void Need(int N) {
        while (k < N) {
            if (C.ReadByte(C.InByte) == 0 && C.CompLeft < -MaxOverrun)
                throw EInflateOverrun("compressed data runs past its end");
            b |= static_cast<uint32_t>(C.InByte) << k;
            k = static_cast<uint16_t>(k + 8);
        }
    }
    void Dump(int N) {
        b >>= N;
        k = static_cast<uint16_t>(k - N);
    }
    uint32_t Take(int N) {
        Need(N);
        const uint32_t v = b & MaskBits[N];
        Dump(N);
        return v;
    }

    // ---- Window ---------------------------------------------------------------------------

    void WindowFull() {
        C.FlushWindow(WindowSize);
        w = 0;
    }

    // Copies Length bytes from Distance back, in pieces that end at the window's end.
    void Copy(uint32_t Length, uint32_t Distance) {
        uint32_t d = w - Distance;
        do {
            d &= WindowSize - 1;
            uint32_t e = WindowSize - std::max(d, w);
            if (e > Length) e = Length;
            Length -= e;
            if (w - d >= e) {
                // Source and destination apart (or the source ahead of the destination, where
                // an ascending move reads only bytes not yet overwritten).
                std::memmove(Window + w, Window + d, e);
                w += e;
                d += e;
            } else {
                do
                    Window[w++] = Window[d++];
                while (--e);
            }
            if (w == WindowSize) WindowFull();
        } while (Length != 0);
    }

    // ---- Blocks ---------------------------------------------------------------------------

    int Block(bool& Last) {
        // The header is read outside the guard: an exception here ends the entry's extraction
        // as it would in any other decoder.
        C.NeedBits(1, b, k);
        Last = (b & 1) != 0;
        TUnZipContext::DumpBits(1, b, k);
        C.NeedBits(2, b, k);
        const uint32_t type = b & 3;
        TUnZipContext::DumpBits(2, b, k);
        try {
            switch (type) {
            case 0:
                return Stored();
            case 1:
                return Fixed();
            case 2:
                return Dynamic();
            default:
                return 2;
            }
        } catch (const EUserCanceled&) {
            // A part switch the user refused, or a part that cannot be found, ends the whole
            // run as it does for every other method: going on would only ask again for the
            // same part at the next entry.
            throw;
        } catch (const EMissingPart&) {
            throw;
        } catch (...) {
            // Premature end, refused or failed output, exhausted memory, a runaway stream:
            // each ends this entry's decoding only.
            return ResultBad;
        }
    }

    int Stored() {
        Dump(k & 7);
        uint32_t n = Take(16);
        if (n != (~Take(16) & 0xFFFF)) return ResultBad;
        while (n > 0) {
            // Whole bytes straight from the chunk when the bit buffer is empty: the same bytes
            // in the same order as one ReadByte each, with the refill left to ReadByte.
            if (k == 0 && C.InCount > 0 && C.CompLeft > 0) {
                const uint32_t m = std::min({n, static_cast<uint32_t>(C.InCount),
                                             static_cast<uint32_t>(C.CompLeft), WindowSize - w});
                std::memcpy(Window + w, C.InPtr, m);
                C.InByte = C.InPtr[m - 1];
                C.InPtr += m;
                C.InCount = static_cast<uint16_t>(C.InCount - m);
                C.CompLeft -= static_cast<int32_t>(m);
                w += m;
                n -= m;
            } else {
                Window[w++] = static_cast<uint8_t>(Take(8));
                --n;
            }
            if (w == WindowSize) WindowFull();
        }
        return ResultOk;
    }

    int Fixed() {
        static const TFixedTables fixed;
        if (fixed.Ok)
            return Codes(fixed.Tables.Lit, fixed.Tables.Dist, fixed.LitBits, fixed.DistBits,
                         fixed.Fast.get());
        // Memory was short when the shared tables were built: build them for this block.
        uint8_t lengths[288 + 30];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 318, 5);
        TBlockTables t;
        int bl = FixedLitLookupBits;
        int r = BuildDecodeTable(lengths, 288, 257, LengthBases, LengthExtra, t.Lit, bl);
        if (r != 0) return r;
        int bd = FixedDistLookupBits;
        r = BuildDecodeTable(lengths + 288, 30, 0, DistBases, DistExtra, t.Dist, bd);
        if (r > 1) return r;
        return Codes(t.Lit, t.Dist, bl, bd, nullptr);
    }

    int Dynamic() {
        const int nl = 257 + static_cast<int>(Take(5));
        const int nd = 1 + static_cast<int>(Take(5));
        const int nb = 4 + static_cast<int>(Take(4));
        if (nl > MaxLitCodes || nd > MaxDistCodes) return ResultBad;

        // The code-length code: 3 bits per length, in their sending order.
        uint8_t lengths[MaxLitCodes + MaxDistCodes];
        uint8_t clLengths[19] = {};
        for (int j = 0; j < nb; ++j)
            clLengths[CodeLengthOrder[j]] = static_cast<uint8_t>(Take(3));
        int r;
        {
            TBlockTables cl;
            int bl = CodeLengthLookupBits;
            r = BuildDecodeTable(clLengths, 19, 19, nullptr, nullptr, cl.Lit, bl);
            if (r != 0) return r; // an incomplete code-length code is refused too
            // Literal/length and distance lengths, one sequence; repeats may cross from one
            // into the other but not past the end.
            const int n = nl + nd;
            int i = 0;
            uint8_t previous = 0;
            while (i < n) {
                // No code-length code at all, or a pattern of a lone one-bit code that no
                // symbol owns: there is nothing to decode the lengths with.
                if (cl.Lit == nullptr) return ResultBad;
                Need(bl);
                const TDecodeEntry& e = cl.Lit[b & MaskBits[bl]];
                if (e.Op != 16) return ResultBad;
                Dump(e.Bits);
                const int s = e.Value;
                int repeat;
                uint8_t value;
                if (s < 16) {
                    lengths[i++] = static_cast<uint8_t>(s);
                    previous = static_cast<uint8_t>(s);
                    continue;
                } else if (s == 16) {
                    repeat = 3 + static_cast<int>(Take(2));
                    value = previous;
                } else if (s == 17) {
                    repeat = 3 + static_cast<int>(Take(3));
                    value = 0;
                } else {
                    repeat = 11 + static_cast<int>(Take(7));
                    value = 0;
                }
                if (i + repeat > n) return ResultBad;
                std::fill(lengths + i, lengths + i + repeat, value);
                i += repeat;
                previous = value;
            }
        }

        TBlockTables t;
        int bl = LitLookupBits;
        r = BuildDecodeTable(lengths, nl, 257, LengthBases, LengthExtra, t.Lit, bl);
        if (r != 0) return r;
        int bd = DistLookupBits;
        r = BuildDecodeTable(lengths + nl, nd, 0, DistBases, DistExtra, t.Dist, bd);
        if (r != 0) return r;

        const TFastTables* fast = nullptr;
        try {
            if (!FastDynamic) FastDynamic = std::make_unique_for_overwrite<TFastTables>();
            if (BuildFastTables(lengths, nl, lengths + nl, nd, *FastDynamic))
                fast = FastDynamic.get();
        } catch (const std::bad_alloc&) {
            // The careful decoder needs no more memory than the tables it already has.
        }
        return Codes(t.Lit, t.Dist, bl, bd, fast);
    }

    // ---- Symbols --------------------------------------------------------------------------

    int Codes(const TDecodeEntry* Lit, const TDecodeEntry* Dist, int LitBits, int DistBits,
              const TFastTables* Fast) {
        if (Lit == nullptr) return ResultBad;
        for (;;) {
            if (Fast != nullptr && C.InCount >= FastInputMargin) {
                const int r = FastCodes(*Fast);
                if (r != FastStopped) return r;
            }
            // One symbol, fetching bytes exactly as the byte reader would.
            Need(LitBits);
            const TDecodeEntry* e = Lit + (b & MaskBits[LitBits]);
            while (e->Op > 16) {
                if (e->Op == 99) return ResultBad;
                Dump(e->Bits);
                const int x = e->Op - 16;
                Need(x);
                e = e->SubTable + (b & MaskBits[x]);
            }
            Dump(e->Bits);
            if (e->Op == 16) {
                Window[w++] = static_cast<uint8_t>(e->Value);
                if (w == WindowSize) WindowFull();
                continue;
            }
            if (e->Op == 15) return ResultOk;
            const uint32_t length = e->Value + Take(e->Op);
            if (Dist == nullptr) return ResultBad; // a copy in a block without distance codes
            Need(DistBits);
            e = Dist + (b & MaskBits[DistBits]);
            while (e->Op > 16) {
                if (e->Op == 99) return ResultBad;
                Dump(e->Bits);
                const int x = e->Op - 16;
                Need(x);
                e = e->SubTable + (b & MaskBits[x]);
            }
            Dump(e->Bits);
            const uint32_t distance = e->Value + Take(e->Op);
            Copy(length, distance);
        }
    }

    // Decodes symbols straight from InBuf until the end of the block, an invalid code, or the
    // last FastInputMargin bytes of the chunk; returns ResultOk, ResultBad or FastStopped. The
    // bit buffer holds the careful reader's bits plus whole bytes loaded ahead; those not
    // consumed go back to InBuf when it stops, leaving b and k as the careful reader expects.
    int FastCodes(const TFastTables& T) {
        const uint8_t* const inStart = C.InPtr;
        const uint8_t* in = inStart;
        const uint8_t* const inLimit = inStart + C.InCount - FastInputMargin;
        uint64_t bitbuf = b;
        uint32_t bitsleft = k;
        uint32_t pos = w;
        uint8_t* const win = Window;
        int result = FastStopped;
        constexpr uint32_t litMask = (1u << FastLitBits) - 1;
        constexpr uint32_t distMask = (1u << FastDistBits) - 1;

        // Refill: the bytes above bitsleft are loaded too; they are the next input bytes and
        // are loaded again, to the same place, by the next refill. A refill never changes the
        // low bits, so an entry looked up before it stays valid.
        auto refill = [&] {
            bitbuf |= Load64(in) << bitsleft;
            in += (63 - bitsleft) >> 3;
            bitsleft |= 56;
        };
        auto consume = [&](uint32_t n) {
            bitbuf >>= n;
            bitsleft -= n;
        };
        // The extra bits of an entry, found in Saved above its code bits.
        auto extra = [](uint64_t Saved, uint32_t E) {
            return static_cast<uint32_t>((Saved & ((uint64_t{1} << (E & 0xFF)) - 1)) >>
                                         ((E >> 8) & 15));
        };
        auto put = [&](uint32_t E) {
            win[pos++] = static_cast<uint8_t>(E >> 16);
            if (pos == WindowSize) {
                w = pos;
                WindowFull();
                pos = w;
            }
        };

        // Each round starts with the margin check and a refill; the bits one round consumes
        // stay within the 48 that FastInputMargin allows for.
        if (in > inLimit) goto done;
        refill();
        for (uint32_t e = T.Lit[bitbuf & litMask];;) {
            if (e & FlagLiteral) {
                // A run of literals coded in the root: up to four (44 bits) per refill.
                int run = 0;
                do {
                    consume(e & 0xFF);
                    put(e);
                    e = T.Lit[bitbuf & litMask];
                } while ((e & FlagLiteral) && ++run < 4);
                if (in > inLimit) break;
                refill();
                continue;
            }
            if (e & FlagSubTable) {
                consume(FastLitBits);
                e = T.Lit[(e >> 16) + (bitbuf & ((1u << ((e >> 8) & 15)) - 1))];
            }
            uint64_t saved = bitbuf;
            consume(e & 0xFF);
            if (e & FlagLiteral) {
                put(e);
                if (in > inLimit) break;
                refill();
                e = T.Lit[bitbuf & litMask];
                continue;
            }
            if (e & FlagExceptional) {
                result = (e & FlagEndOfBlock) ? ResultOk : ResultBad;
                break;
            }
            const uint32_t length = (e >> 16) + extra(saved, e);

            e = T.Dist[bitbuf & distMask];
            if (e & FlagSubTable) {
                consume(FastDistBits);
                e = T.Dist[(e >> 16) + (bitbuf & ((1u << ((e >> 8) & 15)) - 1))];
            }
            saved = bitbuf;
            consume(e & 0xFF);
            if (e & FlagExceptional) {
                result = ResultBad;
                break;
            }
            const uint32_t distance = (e >> 16) + extra(saved, e);

            // The next symbol's entry is looked up before the copy, so that its load overlaps
            // the copy's work.
            const bool more = in <= inLimit;
            if (more) {
                refill();
                e = T.Lit[bitbuf & litMask];
            }
            if (pos + length <= WindowSize && distance <= WindowSize - 8) {
                // The destination stays below the window's end. A source behind the start of
                // the window lies in its older part, at least 8 bytes ahead of the destination;
                // from the window's start on, the copy goes on at the same distance.
                uint8_t* dst = win + pos;
                uint32_t n = length;
                if (distance > pos) {
                    const uint32_t first = std::min(n, distance - pos);
                    CopyApart(dst, dst + WindowSize - distance, first);
                    dst += first;
                    n -= first;
                }
                if (n > 0) {
                    if (distance >= 8) {
                        CopyApart(dst, dst - distance, n);
                    } else if (distance == 1) {
                        Fill(dst, dst[-1], n);
                    } else {
                        // The copy repeats a pattern of `distance` bytes, so it also repeats
                        // at any multiple of it: byte by byte up to the first multiple of at
                        // least 8, then 8 bytes at a time from that far back.
                        const uint32_t far = (8 + distance - 1) / distance * distance;
                        const uint32_t head = std::min(n, far - distance);
                        for (uint32_t i = 0; i < head; ++i)
                            dst[i] =
                                dst[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(distance)];
                        if (n > head) CopyApart(dst + head, dst + head - far, n - head);
                    }
                }
                pos += length;
                if (pos == WindowSize) {
                    w = pos;
                    WindowFull();
                    pos = w;
                }
            } else {
                w = pos;
                Copy(length, distance);
                pos = w;
            }
            if (!more) break;
        }

    done:
        // Give back the whole bytes loaded but not consumed, as far as they came from InBuf.
        const uint32_t loaded = static_cast<uint32_t>(in - inStart);
        const uint32_t giveBack = std::min(bitsleft >> 3, loaded);
        in -= giveBack;
        bitsleft -= giveBack * 8;
        const uint32_t used = loaded - giveBack;
        if (used > 0) C.InByte = in[-1];
        C.InPtr += used;
        C.InCount = static_cast<uint16_t>(C.InCount - used);
        C.CompLeft -= static_cast<int32_t>(used);
        b = static_cast<uint32_t>(bitbuf & ((uint64_t{1} << bitsleft) - 1));
        k = static_cast<uint16_t>(bitsleft);
        w = pos;
        return result;
    }
};

} // namespace

void Inflate(TUnZipContext& C) {
    TInflater inflater(C);
    inflater.Run();
}
