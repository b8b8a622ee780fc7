// The extraction context's input and output layer. Compressed bytes arrive in chunks of up to
// 32,768 bytes, decrypted as a whole when the entry is encrypted and completed from the next
// part when a split archive's part ends inside an entry; decoded bytes leave in buffers of
// 32,768 bytes, each checked against the entry's size, written, checksummed and reported.
//
// Corner cases kept on purpose:
// - CompLeft falls by one on every ReadByte, also after the data is used up, so a decoder can
//   tell how far it has read past the end (inflate bounds damaged streams with it).
// - NeedBits does not look at ReadByte's result: past the end it feeds InByte, the last byte
//   fetched, again and again; the decoders stop at their own end codes or bounds.
// - An exception leaving FlushOutput leaves OutCount and OutPtr as they were, so nothing of the
//   refused buffer reaches the file.
#include "unzip/context.h"

#include "platform/host.h"
#include "platform/stream.h"
#include "support/bufferstream.h"
#include "support/paths.h"
#include "unzip/component.h"
#include "unzip/messages.h"

#include <algorithm>
#include <climits>
#include <cstring>

const uint16_t MaskBits[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                               0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                               0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

TUnZipContext::TUnZipContext(TZipExtractor& AOwner)
    : Owner(AOwner), InBuf(std::make_unique_for_overwrite<uint8_t[]>(InBufSize + 1)),
      OutBuf(std::make_unique_for_overwrite<uint8_t[]>(OutBufSize + 1)),
      WorkArea(std::make_unique<uint8_t[]>(WorkAreaSize)) {
    InPtr = InBuf.get();
    OutPtr = OutBuf.get();
}

void TUnZipContext::ResetForEntry() {
    BitBuf = 0;
    BitCount = 0;
    BytesOut = 0;
    InCount = 0;
    OutCount = 0;
    InPtr = InBuf.get();
    OutPtr = OutBuf.get();
    Owner.FRunningCRC = 0xFFFFFFFF;
    CompLeft = Owner.FCurrentEntry.CompressedSize;
    ExpectedSize = Owner.FCurrentEntry.UncompressedSize;
}

void TUnZipContext::ReadChunk(uint8_t* Buffer, int32_t N) {
    int32_t got = std::max(ArchiveStream->Read(Buffer, N), 0);
    if (got < N) {
        if (Owner.FEndRecord.ThisDisk == 0 || !Owner.OnGetNextDisk)
            throw EFatalUnzipError(SPrematureEnd);
        while (got < N) {
            // Data that runs on past the last part has nowhere to continue: asking for a part
            // that does not belong to the set would only end in a question nobody can answer
            // (or, with a handler that keeps naming an empty file, in no end at all).
            if (Owner.FCurrentDisk + 1 >= Owner.FDiskCount) throw EFatalUnzipError(SPrematureEnd);
            ArchiveStream = Owner.OpenDisk(Owner.FCurrentDisk + 2);
            got += std::max(ArchiveStream->Read(Buffer + got, N - got), 0);
        }
    }
    InCount = static_cast<uint16_t>(got);
}

bool TUnZipContext::Refill() {
    if (Owner.DoProcessMessages()) platform::ProcessMessages();
    int32_t& remaining = Owner.FCurrentEntry.CompressedSize;
    const int32_t n = std::clamp(remaining, 0, InBufSize);
    remaining -= n;
    ReadChunk(InBuf.get(), n);
    // The chunk is complete here, also when it was gathered from two parts: the decryption
    // runs through it in one piece.
    if (Owner.FCurrentEntry.Encrypted()) Owner.DecryptBuffer(InBuf.get(), n);
    if (InCount == 0) return false;
    InPtr = InBuf.get();
    return true;
}

int TUnZipContext::ReadByte(uint16_t& B) {
    if (CompLeft <= 0) {
        // Saturates instead of wrapping, so that a decoder reading on for ever cannot make the
        // count look positive again.
        if (CompLeft > INT32_MIN) --CompLeft;
        return 0;
    }
    --CompLeft;
    if (InCount == 0 && !Refill()) return 0;
    B = *InPtr++;
    --InCount;
    return 8;
}

void TUnZipContext::FillBitBuf() {
    ZipEOF = -1;
    uint16_t byte = 0;
    while (BitCount < 25 && ReadByte(byte) == 8) {
        BitBuf |= static_cast<uint32_t>(byte) << BitCount;
        BitCount = static_cast<uint16_t>(BitCount + 8);
        ZipEOF = 0;
    }
}

void TUnZipContext::ReadBits(int N, uint16_t& X) {
    if (N > BitCount) FillBitBuf();
    X = static_cast<uint16_t>(BitBuf & MaskBits[N]);
    BitBuf >>= N;
    BitCount = static_cast<uint16_t>(BitCount - N);
}

void TUnZipContext::NeedBits(int N, uint32_t& B, uint16_t& K) {
    while (K < N) {
        ReadByte(InByte);
        B |= static_cast<uint32_t>(InByte) << K;
        K = static_cast<uint16_t>(K + 8);
    }
}

void TUnZipContext::OutByte(uint8_t C) {
    *OutPtr++ = C;
    if (++OutCount == OutBufSize) FlushOutput();
}

void TUnZipContext::FlushOutput() {
    if (OutCount == 0) return;
    Deliver(OutBuf.get(), OutCount);
    OutCount = 0;
    OutPtr = OutBuf.get();
}

void TUnZipContext::Deliver(const uint8_t* Data, uint16_t N) {
    TZipHeaderInfo& entry = Owner.FCurrentEntry;
    if (OutStream->Position() + N > static_cast<int64_t>(entry.UncompressedSize))
        throw EBiggerThanUncompressed(SBiggerThanUncompressed);
    if (OutStream->Write(Data, N) < N) throw ECantWriteUCF(SCantWriteUCF);
    Owner.UpdateCRC(Data, N);
    // Added without overflow: the count is 32-bit by definition and only wraps for entries
    // that the 32-bit sizes of the format cannot describe anyway.
    BytesOut = static_cast<int32_t>(static_cast<uint32_t>(BytesOut) + N);
    if (Owner.OnFilePercentDone)
        Owner.OnFilePercentDone(Owner, FilePercent(entry.UncompressedSize, BytesOut));
    if (Owner.OnTotalPercentDone) {
        Owner.FTotalDone += N;
        Owner.OnTotalPercentDone(Owner, TotalPercent(Owner.FTotalDone, Owner.FTotalBytes));
    }
}

void TUnZipContext::FlushWindow(uint32_t Count) {
    FlushBytes(WorkArea.get(), Count);
}

void TUnZipContext::FlushBytes(const uint8_t* Source, uint32_t Count) {
    while (Count > 0) {
        if (OutCount == 0 && Count >= OutBufSize) {
            // A whole buffer that would fill OutBuf at once goes out from where it is, without
            // the copy: the same check, write, CRC and events. When it is refused, OutBuf is
            // left as the copy would have left it.
            try {
                Deliver(Source, OutBufSize);
            } catch (...) {
                std::memcpy(OutBuf.get(), Source, OutBufSize);
                OutPtr = OutBuf.get() + OutBufSize;
                OutCount = OutBufSize;
                throw;
            }
            Source += OutBufSize;
            Count -= OutBufSize;
            continue;
        }
        const uint32_t n = std::min<uint32_t>(Count, OutBufSize - OutCount);
        std::memcpy(OutPtr, Source, n);
        OutPtr += n;
        OutCount = static_cast<uint16_t>(OutCount + n);
        Source += n;
        Count -= n;
        if (OutCount == OutBufSize) FlushOutput();
    }
}

void TUnZipContext::ExtractStored() {
    // The data goes straight from the archive into OutBuf; InBuf, CompLeft and the bit reader
    // are left alone.
    int32_t& remaining = Owner.FCurrentEntry.CompressedSize;
    OutCount = static_cast<uint16_t>(std::clamp(remaining, 0, OutBufSize));
    while (remaining > 0) {
        if (Owner.DoProcessMessages()) platform::ProcessMessages();
        const int32_t n = std::min(remaining, OutBufSize);
        remaining -= n;
        ReadChunk(OutBuf.get(), n);
        if (Owner.FCurrentEntry.Encrypted()) Owner.DecryptBuffer(OutBuf.get(), OutCount);
        FlushOutput();
        OutCount = static_cast<uint16_t>(std::clamp(remaining, 0, OutBufSize));
    }
}
