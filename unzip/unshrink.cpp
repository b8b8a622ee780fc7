// UnShrink: compression method 1 (shrink), a dynamic LZW code of 9 to 13 bits.
//
// Corner cases of the format handled here:
// - Code 256 is a control code followed by a sub-code: 1 widens all later codes by one bit,
//   2 frees every code that is no other code's prefix (a partial clear), and the next string
//   then takes the lowest freed code. Other sub-codes do nothing.
// - A code equal to the next free code (or any code not yet defined) stands for the previous
//   string followed by its own first byte.
// - Once every code up to 8191 is defined, no further codes are added until a partial clear
//   frees some.
// - The entry ends only when a code cannot be read any more; the uncompressed size is not
//   consulted, and output beyond it is refused by FlushOutput.
//
// Damaged data never reads or writes outside the tables and never loops for ever; it ends the
// entry's decoding with what was decoded so far written, and the entry fails its CRC check:
// - A 256,1 that would take the width past 13 bits ends decoding, so no code of 8192 or more
//   is ever read.
// - A string longer than the stack ends decoding. Valid strings are at most 7937 bytes long
//   (every code adds one byte to an existing string), so only a prefix chain that runs in a
//   circle, or that keeps falling back on an undefined previous code, gets there.
// - A partial clear only touches the marks it set itself, so a defined code whose prefix is an
//   undefined code cannot turn that free entry into a defined one with a wild prefix.
#include "unzip/context.h"
#include "unzip/decoders.h"

#include <cassert>
#include <cstring>
#include <new>

namespace {

constexpr int InitialWidth = 9;
constexpr int MaxWidth = 13;
constexpr int ControlCode = 256;
constexpr int FirstFreeCode = 257;
constexpr int CodeLimit = 8192; // codes 0 to 8191 can be defined
constexpr int StackSize = 8192;
constexpr int16_t FreeEntry = -1;
constexpr uint16_t ClearMark = 0x8000;
static_assert((1 << MaxWidth) == CodeLimit, "a code of the widest width must fit the tables");

// The tables live in the context's work area, one after the other.
struct TShrinkTables {
    int16_t Prefix[CodeLimit + 3]; // -1 marks a free code; 0 for the single bytes
    uint8_t Suffix[CodeLimit + 3];
    uint8_t Stack[StackSize]; // one decoded string, filled from the top down
};
static_assert(sizeof(TShrinkTables) <= WorkAreaSize, "the shrink tables must fit the work area");

struct TUnShrinkState {
    TUnZipContext& C;
    TShrinkTables& T;
    int Width = InitialWidth;
    int FreeCode = FirstFreeCode;
    int PrevCode = 0;
    uint8_t FirstByte = 0; // first byte of the previous string
    int StackPos = StackSize;

    explicit TUnShrinkState(TUnZipContext& Ctx)
        : C(Ctx), T(*new (Ctx.WorkArea.get()) TShrinkTables) {
        for (int code = CodeLimit; code >= ControlCode; --code)
            T.Prefix[code] = FreeEntry;
        for (int code = 255; code >= 0; --code) {
            T.Prefix[code] = 0;
            T.Suffix[code] = static_cast<uint8_t>(code);
        }
        // Only damaged data reads these (through a chain ending in code 256); zeros keep its
        // result independent of what an earlier entry left in the work area.
        std::memset(T.Suffix + ControlCode, 0, sizeof(T.Suffix) - ControlCode);
    }

    // Reads a code of the current width; false at the end of the compressed data.
    bool ReadCode(int& Code) {
        uint16_t x;
        C.ReadBits(Width, x);
        Code = x;
        return C.ZipEOF == 0;
    }

    // Pushes a byte of the current string; false when the stack is full (damaged data).
    bool Push(uint8_t B) {
        if (StackPos == 0) return false;
        T.Stack[--StackPos] = B;
        return true;
    }

    void PartialClear() {
        for (int code = FirstFreeCode; code < FreeCode; ++code)
            T.Prefix[code] =
                static_cast<int16_t>(static_cast<uint16_t>(T.Prefix[code]) | ClearMark);
        for (int code = FirstFreeCode; code < FreeCode; ++code) {
            const int prefix = static_cast<uint16_t>(T.Prefix[code]) & ~ClearMark;
            if (prefix >= FirstFreeCode && prefix < FreeCode)
                T.Prefix[prefix] =
                    static_cast<int16_t>(static_cast<uint16_t>(T.Prefix[prefix]) & ~ClearMark);
        }
        for (int code = FirstFreeCode; code < FreeCode; ++code)
            if ((static_cast<uint16_t>(T.Prefix[code]) & ClearMark) != 0)
                T.Prefix[code] = FreeEntry;
        FreeCode = FirstFreeCode;
        while (FreeCode < CodeLimit && T.Prefix[FreeCode] != FreeEntry)
            ++FreeCode;
    }

    // Decodes the string of Code onto the stack; false for damaged data.
    bool DecodeString(int Code) {
        StackPos = StackSize;
        if (T.Prefix[Code] == FreeEntry) {
            if (!Push(FirstByte)) return false;
            Code = PrevCode;
        }
        while (Code >= FirstFreeCode) {
            assert(Code < CodeLimit);
            if (T.Prefix[Code] == FreeEntry) {
                if (!Push(FirstByte)) return false;
                Code = PrevCode;
            } else {
                if (!Push(T.Suffix[Code])) return false;
                Code = T.Prefix[Code];
            }
        }
        FirstByte = T.Suffix[Code];
        return Push(FirstByte);
    }

    void OutputString() {
        const int length = StackSize - StackPos;
        if (length + C.OutCount < 2048) {
            std::memcpy(C.OutPtr, T.Stack + StackPos, length);
            C.OutPtr += length;
            C.OutCount = static_cast<uint16_t>(C.OutCount + length);
        } else {
            for (int i = StackPos; i < StackSize; ++i)
                C.OutByte(T.Stack[i]);
        }
        StackPos = StackSize;
    }

    void AddString() {
        if (FreeCode >= CodeLimit) return;
        T.Prefix[FreeCode] = static_cast<int16_t>(PrevCode);
        T.Suffix[FreeCode] = FirstByte;
        do
            ++FreeCode;
        while (FreeCode < CodeLimit && T.Prefix[FreeCode] != FreeEntry);
    }

    // Decodes the entry until the data ends or turns out damaged.
    void Run() {
        int code;
        if (!ReadCode(code)) return;
        PrevCode = code;
        FirstByte = static_cast<uint8_t>(code);
        C.OutByte(FirstByte);
        for (;;) {
            if (!ReadCode(code)) return;
            while (code == ControlCode) {
                int subCode;
                ReadCode(subCode);
                if (subCode == 1) {
                    if (Width == MaxWidth) return;
                    ++Width;
                } else if (subCode == 2) {
                    PartialClear();
                }
                if (!ReadCode(code)) return;
            }
            const int incoming = code;
            if (!DecodeString(code)) return;
            OutputString();
            AddString();
            PrevCode = incoming;
        }
    }
};

} // namespace

void UnShrink(TUnZipContext& C) {
    TUnShrinkState state(C);
    state.Run();
    C.FlushOutput();
}
