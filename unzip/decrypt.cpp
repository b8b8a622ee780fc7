// Traditional ZIP decryption: a stream cipher of three 32-bit key registers, advanced by every
// plain byte, with a 12-byte encryption header in front of each entry's compressed data.
//
// Corner cases of the format that this file keeps:
// - The header is decrypted with keys fresh from the password; only its last byte is checked
//   (against the high byte of the CRC, or of the DOS time when the sizes and CRC follow in a
//   data descriptor), so one wrong password in 256 passes and only the CRC of the extracted
//   data catches it.
// - The keys carry on from the header into the data without a break, and from one chunk of
//   data to the next: decrypting in pieces of any size gives the same bytes.
// - An empty password leaves the initial key values; it is a password like any other.
// - A header cut short by the end of the archive (or of the part being read) cannot be
//   checked; CheckPassword then answers with a value outside any byte, so it never passes.
#include "platform/stream.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/crc32.h"

namespace {

constexpr uint32_t InitialKey0 = 0x12345678;
constexpr uint32_t InitialKey1 = 0x23456789;
constexpr uint32_t InitialKey2 = 0x34567890;
constexpr int32_t HeaderSize = 12;

// One step of the CRC-32 register over byte B, the same step the CRC of the data takes.
inline uint32_t CrcStep(uint32_t X, uint8_t B) {
    return CRCTable[(X ^ B) & 0xFF] ^ (X >> 8);
}

inline void AdvanceKeys(uint32_t& Key0, uint32_t& Key1, uint32_t& Key2, uint8_t C) {
    Key0 = CrcStep(Key0, C);
    Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1;
    Key2 = CrcStep(Key2, static_cast<uint8_t>(Key1 >> 24));
}

// The product is taken in 16 bits; its bits 8 to 15 are the keystream byte.
inline uint8_t KeystreamByte(uint32_t Key2) {
    const uint32_t t = (Key2 & 0xFFFF) | 2;
    return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

} // namespace

void TZipExtractor::UpdateCRC(const uint8_t* Buf, int32_t N) {
    if (N > 0) FRunningCRC = UpdateCRC32(FRunningCRC, Buf, static_cast<size_t>(N));
}

void TZipExtractor::UpdateKeys(uint8_t C) {
    AdvanceKeys(FKey0, FKey1, FKey2, C);
}

uint8_t TZipExtractor::DecryptByte() const {
    return KeystreamByte(FKey2);
}

void TZipExtractor::DecryptBuffer(uint8_t* Buf, int32_t N) {
    // The keys are worked on in locals: stores through Buf could alias the fields and would
    // otherwise force them back to memory after every byte.
    uint32_t key0 = FKey0, key1 = FKey1, key2 = FKey2;
    for (int32_t i = 0; i < N; ++i) {
        const uint8_t plain = Buf[i] ^ KeystreamByte(key2);
        AdvanceKeys(key0, key1, key2, plain);
        Buf[i] = plain;
    }
    FKey0 = key0;
    FKey1 = key1;
    FKey2 = key2;
}

void TZipExtractor::InitKeys(const std::string& Password) {
    FKey0 = InitialKey0;
    FKey1 = InitialKey1;
    FKey2 = InitialKey2;
    for (const char c : Password)
        UpdateKeys(static_cast<uint8_t>(c));
}

uint8_t TZipExtractor::DecryptHeader(const std::string& Password, uint8_t* Header) {
    InitKeys(Password);
    DecryptBuffer(Header, HeaderSize);
    return Header[HeaderSize - 1];
}

int TZipExtractor::CheckPassword(const std::string& Password) {
    uint8_t header[HeaderSize] = {};
    const int32_t got = FContext->ArchiveStream->Read(header, HeaderSize);
    FCurrentEntry.CompressedSize -= HeaderSize;
    // The keys are set from the password either way, so that they never carry over from
    // another entry.
    const uint8_t last = DecryptHeader(Password, header);
    return got == HeaderSize ? last : -1;
}
