// A test-side bit writer for hand-built compressed streams. Bits are packed from bit 0 of each
// byte upward, the order in which every ZIP decoder takes them; each call writes one field of
// the format, so a test can comment its stream field by field.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>

class TBitWriter {
public:
    // Appends the low N bits of Value, least significant bit first; bits beyond the 32 of
    // Value are zeros.
    TBitWriter& Bits(uint32_t Value, int N) {
        for (int i = 0; i < N; ++i)
            Bit(i < 32 ? (Value >> i) & 1 : 0);
        return *this;
    }

    // Appends a prefix code of Length bits, most significant bit first (the order in which
    // Huffman and Shannon-Fano codes are sent).
    TBitWriter& Code(uint32_t Value, int Length) {
        for (int i = Length - 1; i >= 0; --i)
            Bit((Value >> i) & 1);
        return *this;
    }

    // Appends whole bytes; the writer must be at a byte boundary.
    TBitWriter& Bytes(const std::string& Data) {
        assert(FCount == 0);
        FData += Data;
        return *this;
    }

    // The bytes written so far; a last partial byte is padded with zero bits.
    std::string Data() const {
        std::string data = FData;
        if (FCount != 0) data.push_back(static_cast<char>(FPending));
        return data;
    }

private:
    void Bit(uint32_t B) {
        FPending = static_cast<uint8_t>(FPending | (B << FCount));
        if (++FCount == 8) {
            FData.push_back(static_cast<char>(FPending));
            FPending = 0;
            FCount = 0;
        }
    }

    std::string FData;
    uint8_t FPending = 0;
    int FCount = 0;
};
