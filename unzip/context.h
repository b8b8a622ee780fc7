// TUnZipContext, the state of one extraction run shared by the per-entry extraction and the
// decoders: the compressed input in 32,768-byte chunks with its byte and bit readers, the
// 32,768-byte output buffer with its CRC, size check and progress events, and the decoders'
// work area.
#pragma once

#include <cstdint>
#include <memory>

class TStream;
class TZipExtractor;

inline constexpr int32_t InBufSize = 32768;    // bytes read into InBuf at a time
inline constexpr int32_t OutBufSize = 32768;   // OutBuf is flushed when it holds this many
inline constexpr int32_t WindowSize = 32768;   // the sliding window at the start of WorkArea
inline constexpr int32_t WorkAreaSize = 32780; // window plus the decoders' extra room

// MaskBits[n] is 2^n - 1.
extern const uint16_t MaskBits[17];

struct TUnZipContext {
    // Allocates the three blocks of the run.
    explicit TUnZipContext(TZipExtractor& AOwner);
    TUnZipContext(const TUnZipContext&) = delete;
    TUnZipContext& operator=(const TUnZipContext&) = delete;

    TZipExtractor& Owner;
    TStream* ArchiveStream = nullptr; // the archive or the part being read
    TStream* OutStream = nullptr;     // the output file of the current entry

    std::unique_ptr<uint8_t[]> InBuf; // InBufSize + 1 bytes
    uint8_t* InPtr = nullptr;
    uint16_t InCount = 0;
    int32_t CompLeft = 0;
    std::unique_ptr<uint8_t[]> OutBuf; // OutBufSize + 1 bytes
    uint8_t* OutPtr = nullptr;
    uint16_t OutCount = 0;
    uint32_t BitBuf = 0;
    uint16_t BitCount = 0;
    int32_t ZipEOF = 0;
    uint16_t InByte = 0;
    std::unique_ptr<uint8_t[]> WorkArea; // WorkAreaSize bytes
    int32_t ExpectedSize = 0;
    int32_t BytesOut = 0;
    int32_t FilesToDo = 0;
    int32_t FilesDone = 0;
    bool RetryEntry = false;
    bool SkipRetry = false;

    // Resets the per-entry state before an entry's data is decoded: bit buffer, counters and
    // pointers, the CRC register, CompLeft and ExpectedSize from the working entry.
    void ResetForEntry();

    // Delivers the next compressed byte in B and returns 8; returns 0 when the entry's data is
    // used up (CompLeft still falls by one, down to INT32_MIN at most).
    int ReadByte(uint16_t& B);
    void FillBitBuf();
    void ReadBits(int N, uint16_t& X);
    void NeedBits(int N, uint32_t& B, uint16_t& K);
    static void DumpBits(int N, uint32_t& B, uint16_t& K) {
        B >>= N;
        K = static_cast<uint16_t>(K - N);
    }
    void OutByte(uint8_t C);
    void FlushOutput();
    // Copies the first Count bytes of WorkArea into OutBuf, flushing it whenever it fills.
    void FlushWindow(uint32_t Count);
    // FlushWindow from any source: Count bytes at Source go into OutBuf in the same way.
    void FlushBytes(const uint8_t* Source, uint32_t Count);
    // What FlushOutput does with the N bytes at Data: the size check (EBiggerThanUncompressed),
    // the write (ECantWriteUCF), the CRC, BytesOut and the progress events.
    void Deliver(const uint8_t* Data, uint16_t N);
    // Extracts a stored entry (method 0) from the current archive position.
    void ExtractStored();

    // Refills InBuf with the entry's next chunk (after letting the host process its messages)
    // and decrypts it; false when no byte came. ReadByte calls it when InBuf is used up.
    bool Refill();
    // Reads exactly N bytes of the entry into Buffer, moving on to the next part of a split
    // archive when the current one ends, and sets InCount to N. Raises EFatalUnzipError
    // "Premature end of file reached" when the archive ends first: an archive that is not
    // split, no OnGetNextDisk handler, or data running past the set's last part.
    void ReadChunk(uint8_t* Buffer, int32_t N);
};
