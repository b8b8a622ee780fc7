// Explode: compression method 6 (implode), a sliding dictionary whose literals, match lengths
// and match distances are coded with Shannon-Fano trees sent at the start of the entry.
//
// Corner cases of the format handled here:
// - Flag bit 1 selects the 8K dictionary (7 low distance bits) over the 4K one (6 bits); flag
//   bit 2 adds a literal tree and raises the shortest match from 2 to 3 bytes. Without a literal
//   tree a literal is 8 plain bits.
// - The trees are sent as run-length pairs (count and length, a nibble each) and must give
//   exactly 64 (or 256) lengths forming a complete code; anything else stops the entry before
//   any byte is output.
// - The trees' codes arrive complemented relative to the canonical codes that BuildDecodeTable
//   lays out, so every lookup indexes with the ones' complement of the low bits.
// - Length symbol 63 takes 8 more bits, so a match is at most 65 + 255 (two trees) or
//   66 + 255 (three trees) bytes long; distances are at most 8192.
// - There is no end code: the entry ends when the uncompressed size is used up. A last match
//   that overshoots it is copied in full and the excess is refused by FlushOutput.
// - Until the window first wraps, a match that reaches before the entry's first byte yields
//   zero bytes for that part, so nothing of a previous entry can show through.
// - Truncated input cannot hang the loop: each literal or match lowers the remaining count by
//   at least one, and NeedBits keeps delivering (repeated) bytes after the end of the data.
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/decoders.h"
#include "unzip/decodetable.h"

#include <algorithm>
#include <cstring>

namespace {

// Base lengths for two trees (2 to 65) and three trees (3 to 66), base distances for the 4K
// dictionary (64 apart) and the 8K one (128 apart), and the extra bits shared by all four:
// only length symbol 63 is followed by 8 more bits.
struct TExplodeBases {
    uint16_t Len2[64], Len3[64], Dist4K[64], Dist8K[64], Extra[64];
    constexpr TExplodeBases() : Len2(), Len3(), Dist4K(), Dist8K(), Extra() {
        for (int s = 0; s < 64; ++s) {
            Len2[s] = static_cast<uint16_t>(s + 2);
            Len3[s] = static_cast<uint16_t>(s + 3);
            Dist4K[s] = static_cast<uint16_t>(s * 64 + 1);
            Dist8K[s] = static_cast<uint16_t>(s * 128 + 1);
            Extra[s] = s == 63 ? 8 : 0;
        }
    }
};
constexpr TExplodeBases Fixed;

constexpr int LiteralLookupBits = 9;
constexpr int LengthLookupBits = 7;
// Entries of more than this many compressed bytes look distances up with 8 bits instead of 7.
constexpr int32_t WideDistanceThreshold = 200000;

// The tables of one entry, released on every way out of Explode, exceptions included.
struct TExplodeTables {
    TDecodeEntry* Lit = nullptr;
    TDecodeEntry* Len = nullptr;
    TDecodeEntry* Dist = nullptr;
    TExplodeTables() = default;
    TExplodeTables(const TExplodeTables&) = delete;
    TExplodeTables& operator=(const TExplodeTables&) = delete;
    ~TExplodeTables() {
        FreeDecodeTables(Lit);
        FreeDecodeTables(Len);
        FreeDecodeTables(Dist);
    }
};

// The state of the decoding loop: its own bit buffer, the window position, the zero-fill flag
// and the bytes still to produce.
struct TExplodeState {
    TUnZipContext& C;
    uint8_t* Window;
    uint32_t b = 0;
    uint16_t k = 0;
    uint16_t w = 0;
    bool ZeroFill = true;
    int32_t Left;

    explicit TExplodeState(TUnZipContext& Ctx)
        : C(Ctx), Window(Ctx.WorkArea.get()), Left(Ctx.ExpectedSize) {}

    uint32_t TakeBits(int N) {
        C.NeedBits(N, b, k);
        const uint32_t x = b & MaskBits[N];
        TUnZipContext::DumpBits(N, b, k);
        return x;
    }

    // Decodes one symbol; returns nullptr on an invalid code. The complement of the bits is
    // the index because the trees' codes are the complements of the canonical ones.
    const TDecodeEntry* Decode(const TDecodeEntry* Table, int Bits) {
        C.NeedBits(Bits, b, k);
        const TDecodeEntry* t = Table + (~b & MaskBits[Bits]);
        while (t->Op > 16) {
            if (t->Op == 99) return nullptr;
            TUnZipContext::DumpBits(t->Bits, b, k);
            const int e = t->Op - 16;
            C.NeedBits(e, b, k);
            t = t->SubTable + (~b & MaskBits[e]);
        }
        TUnZipContext::DumpBits(t->Bits, b, k);
        return t;
    }

    void AdvanceWindow(uint32_t n) {
        w = static_cast<uint16_t>(w + n);
        if (w == WindowSize) {
            C.FlushWindow(WindowSize);
            w = 0;
            ZeroFill = false;
        }
    }

    void PutByte(uint8_t c) {
        Window[w] = c;
        AdvanceWindow(1);
    }

    // Copies a match of Length bytes from Distance back, in pieces that stay inside the window.
    void CopyMatch(uint32_t Distance, uint32_t Length) {
        uint32_t d = w - Distance;
        while (Length > 0) {
            d &= WindowSize - 1;
            const uint32_t piece =
                std::min<uint32_t>(WindowSize - std::max<uint32_t>(d, w), Length);
            if (ZeroFill && d >= w) {
                std::memset(Window + w, 0, piece); // before the entry's first byte
            } else if (static_cast<uint32_t>(w - d) >= piece) {
                std::memmove(Window + w, Window + d, piece);
            } else {
                // The source overlaps the destination: ascending single bytes repeat the
                // recent bytes, as the format intends.
                for (uint32_t i = 0; i < piece; ++i)
                    Window[w + i] = Window[d + i];
            }
            d += piece;
            Length -= piece;
            AdvanceWindow(piece);
        }
    }
};

// Reads one compressed tree description and expands it into Count code lengths. Result 0, or
// 4 when the description gives more or fewer than Count lengths.
int ReadTreeLengths(TUnZipContext& C, uint8_t* Lengths, int Count) {
    C.ReadByte(C.InByte);
    const int pairs = (C.InByte & 0xFF) + 1;
    int stored = 0;
    for (int i = 0; i < pairs; ++i) {
        C.ReadByte(C.InByte);
        const int repeat = ((C.InByte >> 4) & 0x0F) + 1;
        const uint8_t length = static_cast<uint8_t>((C.InByte & 0x0F) + 1);
        if (stored + repeat > Count) return 4;
        std::fill_n(Lengths + stored, repeat, length);
        stored += repeat;
    }
    return stored == Count ? 0 : 4;
}

// The decoding loop of both variants; Lit is null for two trees. Result 0, or 1 on an invalid
// code.
int ExplodeLoop(TExplodeState& S, int DictKind, const TDecodeEntry* Lit, const TDecodeEntry* Len,
                const TDecodeEntry* Dist, int LitBits, int LenBits, int DistBits) {
    const int lowBits = DictKind == 8 ? 7 : 6;
    while (S.Left > 0) {
        if (S.TakeBits(1) != 0) {
            --S.Left;
            if (Lit != nullptr) {
                const TDecodeEntry* t = S.Decode(Lit, LitBits);
                if (t == nullptr) return 1;
                S.PutByte(static_cast<uint8_t>(t->Value));
            } else {
                S.PutByte(static_cast<uint8_t>(S.TakeBits(8)));
            }
            continue;
        }
        uint32_t distance = S.TakeBits(lowBits);
        const TDecodeEntry* t = S.Decode(Dist, DistBits);
        if (t == nullptr) return 1;
        distance += t->Value;
        t = S.Decode(Len, LenBits);
        if (t == nullptr) return 1;
        uint32_t length = t->Value;
        if (t->Op != 0) length += S.TakeBits(8);
        S.Left -= static_cast<int32_t>(length);
        S.CopyMatch(distance, length);
    }
    S.C.FlushWindow(S.w);
    return 0;
}

int ExplodeWithLiterals(TExplodeState& S, int DictKind, const TDecodeEntry* LitTable,
                        const TDecodeEntry* LenTable, const TDecodeEntry* DistTable, int LitBits,
                        int LenBits, int DistBits) {
    return ExplodeLoop(S, DictKind, LitTable, LenTable, DistTable, LitBits, LenBits, DistBits);
}

int ExplodeNoLiterals(TExplodeState& S, int DictKind, const TDecodeEntry* LenTable,
                      const TDecodeEntry* DistTable, int LenBits, int DistBits) {
    return ExplodeLoop(S, DictKind, nullptr, LenTable, DistTable, 0, LenBits, DistBits);
}

// Reads one tree description and builds its table. Result 0 when the tree is complete.
int ReadTree(TUnZipContext& C, int Count, int SimpleCount, const uint16_t* BaseList,
             TDecodeEntry*& Table, int& LookupBits) {
    uint8_t lengths[256];
    if (ReadTreeLengths(C, lengths, Count) != 0) return 4;
    return BuildDecodeTable(lengths, Count, SimpleCount, BaseList, Fixed.Extra, Table, LookupBits);
}

} // namespace

void Explode(TUnZipContext& C) {
    const int flags = C.Owner.FCurrentEntry.Flags;
    const int dictKind = (flags & 2) != 0 ? 8 : 4;
    const bool threeTrees = (flags & 4) != 0;
    int litBits = LiteralLookupBits;
    int lenBits = LengthLookupBits;
    int distBits = C.CompLeft > WideDistanceThreshold ? 8 : 7;
    const uint16_t* distBases = dictKind == 8 ? Fixed.Dist8K : Fixed.Dist4K;

    TExplodeTables tables;
    // Incomplete trees are refused as firmly as over-subscribed ones: the entry is not decoded.
    if (threeTrees) {
        if (ReadTree(C, 256, 256, nullptr, tables.Lit, litBits) != 0) return;
        if (ReadTree(C, 64, 0, Fixed.Len3, tables.Len, lenBits) != 0) return;
    } else {
        if (ReadTree(C, 64, 0, Fixed.Len2, tables.Len, lenBits) != 0) return;
    }
    if (ReadTree(C, 64, 0, distBases, tables.Dist, distBits) != 0) return;

    TExplodeState state(C);
    if (threeTrees)
        ExplodeWithLiterals(state, dictKind, tables.Lit, tables.Len, tables.Dist, litBits, lenBits,
                            distBits);
    else
        ExplodeNoLiterals(state, dictKind, tables.Len, tables.Dist, lenBits, distBits);
    FreeDecodeTables(tables.Lit);
    FreeDecodeTables(tables.Len);
    FreeDecodeTables(tables.Dist);
    C.FlushOutput();
}
