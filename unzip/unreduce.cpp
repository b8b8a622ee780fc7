// UnReduce: compression methods 2 to 5 (reduce with compression factors 1 to 4), a follower-set
// coding of bytes whose result is then expanded by runs and back-references.
//
// Corner cases of the format handled here:
// - The entry starts with 256 follower sets, for byte values 255 down to 0: a 6-bit count and
//   that many 8-bit followers. A byte whose predecessor has no followers is 8 plain bits;
//   otherwise a 1 bit announces 8 plain bits and a 0 bit an index into the predecessor's set,
//   as wide as the set's size requires (1 bit for 1 or 2 followers up to 6 bits for 33 to 63).
// - Byte 144 escapes: 144 0 is one literal 144; 144 V [extra] c is a match whose length comes
//   from the low bits of V (plus the next byte when they are all ones) and whose distance
//   comes from the high bits of V and c. Factor F keeps 8 - F bits of V for the length.
// - There is no end code: the entry ends when the uncompressed size is used up, and bits past
//   the end of the compressed data read as zeros. A last match that overshoots the size is
//   copied in full and the excess is refused by FlushOutput.
// - Until the window first wraps, a match that reaches before the entry's first byte yields
//   zero bytes for that part.
//
// Damaged data: an index at or beyond its set's count (the count need not be a power of two)
// reads the zero bytes that LoadFollowers leaves behind the followers in every row, so the
// result never depends on what an earlier entry left in the work area. The index is at most
// 63, inside the 64-byte row.
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/decoders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

constexpr uint32_t ReduceWindowSize = 16384;
constexpr int RowSize = 64;
static_assert(ReduceWindowSize + 256 * RowSize <= static_cast<uint32_t>(WorkAreaSize),
              "the window and the follower sets must fit the work area");

constexpr uint8_t Escape = 144;

// Index width for a follower set of n entries: 1 bit for 1 or 2 followers, 2 bits for 3 or 4,
// and so on up to 6 bits for 33 to 63.
constexpr std::array<uint8_t, 64> FollowerBits = [] {
    std::array<uint8_t, 64> bits{};
    for (int n = 1; n < 64; ++n)
        while ((1 << bits[n]) < n || bits[n] == 0)
            ++bits[n];
    return bits;
}();
static_assert(FollowerBits[1] == 1 && FollowerBits[2] == 1 && FollowerBits[3] == 2 &&
              FollowerBits[8] == 3 && FollowerBits[9] == 4 && FollowerBits[32] == 5 &&
              FollowerBits[33] == 6 && FollowerBits[63] == 6);

struct TUnReduceState {
    TUnZipContext& C;
    uint8_t* Window;
    uint8_t* Followers; // 256 rows of RowSize bytes, row x for the byte value x
    uint8_t Counts[256] = {};
    uint16_t w = 0;
    bool ZeroFill = true;
    int32_t Left;
    // Per-factor masks: the low bits of V that give the length, and the high bits (after the
    // shift) that give the distance's high byte.
    uint8_t LengthMask;
    int DistanceShift;
    uint8_t DistanceMask;

    TUnReduceState(TUnZipContext& Ctx, int Factor)
        : C(Ctx), Window(Ctx.WorkArea.get()), Followers(Ctx.WorkArea.get() + ReduceWindowSize),
          Left(Ctx.ExpectedSize), LengthMask(static_cast<uint8_t>(0xFF >> Factor)),
          DistanceShift(8 - Factor), DistanceMask(static_cast<uint8_t>((1 << Factor) - 1)) {}

    unsigned TakeBits(int N) {
        uint16_t x;
        C.ReadBits(N, x);
        return x;
    }

    void LoadFollowers() {
        for (int x = 255; x >= 0; --x) {
            Counts[x] = static_cast<uint8_t>(TakeBits(6));
            uint8_t* row = Followers + x * RowSize;
            for (int i = 0; i < Counts[x]; ++i)
                row[i] = static_cast<uint8_t>(TakeBits(8));
            std::memset(row + Counts[x], 0, RowSize - Counts[x]);
        }
    }

    uint8_t NextByte(uint8_t Prev) {
        const uint8_t count = Counts[Prev];
        if (count == 0 || TakeBits(1) != 0) return static_cast<uint8_t>(TakeBits(8));
        return Followers[Prev * RowSize + TakeBits(FollowerBits[count])];
    }

    void AdvanceWindow(uint32_t n) {
        w = static_cast<uint16_t>(w + n);
        if (w == ReduceWindowSize) {
            C.FlushWindow(ReduceWindowSize);
            w = 0;
            ZeroFill = false;
        }
    }

    void PutByte(uint8_t c) {
        --Left;
        Window[w] = c;
        AdvanceWindow(1);
    }

    void CopyMatch(uint32_t Distance, uint32_t Length) {
        Left -= static_cast<int32_t>(Length);
        uint32_t s = w - Distance;
        while (Length > 0) {
            s &= ReduceWindowSize - 1;
            const uint32_t piece =
                std::min<uint32_t>(ReduceWindowSize - std::max<uint32_t>(s, w), Length);
            if (ZeroFill && s >= w) {
                std::memset(Window + w, 0, piece); // before the entry's first byte
            } else if (static_cast<uint32_t>(w - s) < piece) {
                // The source overlaps the destination: ascending single bytes make runs.
                for (uint32_t i = 0; i < piece; ++i)
                    Window[w + i] = Window[s + i];
            } else {
                std::memmove(Window + w, Window + s, piece);
            }
            s += piece;
            Length -= piece;
            AdvanceWindow(piece);
        }
    }

    void Run() {
        LoadFollowers();
        uint8_t prev = 0;
        int state = 0;
        uint8_t v = 0;
        uint32_t len = 0;
        while (Left > 0) {
            const uint8_t c = NextByte(prev);
            switch (state) {
            case 0:
                if (c != Escape)
                    PutByte(c);
                else
                    state = 1;
                break;
            case 1:
                if (c == 0) {
                    PutByte(Escape);
                    state = 0;
                } else {
                    v = c;
                    len = v & LengthMask;
                    state = len == LengthMask ? 2 : 3;
                }
                break;
            case 2:
                len += c;
                state = 3;
                break;
            default:
                CopyMatch(((v >> DistanceShift) & DistanceMask) * 256u + c + 1, len + 3);
                state = 0;
                break;
            }
            prev = c;
        }
        C.FlushWindow(w);
    }
};

} // namespace

void UnReduce(TUnZipContext& C) {
    const int factor = C.Owner.FCurrentEntry.CompressionMethod - 1;
    assert(factor >= 1 && factor <= 4);
    TUnReduceState state(C, factor);
    state.Run();
    C.FlushOutput();
}
