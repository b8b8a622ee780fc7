#include "support/bufferstream.h"

#include "platform/exception.h"

#include <algorithm>
#include <cstring>

namespace {

// Seek offsets can come from archive data. Positions are added with wrap-around so that a wild
// offset ends as a position the base stream refuses instead of as undefined behaviour.
int64_t WrapAdd(int64_t A, int64_t B) {
    return static_cast<int64_t>(static_cast<uint64_t>(A) + static_cast<uint64_t>(B));
}

int64_t WrapSubMagnitude(int64_t A, int64_t Offset) {
    const uint64_t magnitude =
        Offset < 0 ? 0 - static_cast<uint64_t>(Offset) : static_cast<uint64_t>(Offset);
    return static_cast<int64_t>(static_cast<uint64_t>(A) - magnitude);
}

} // namespace

TS_BufferStream::TS_BufferStream(TStream& BaseStream, int32_t BlockSize)
    : FBaseStream(&BaseStream), FBlockSize(BlockSize) {
    // A block of no bytes would make every write flush nothing and never advance.
    if (BlockSize < 1) throw EStreamError(Format(SInvalidBlockSize, BlockSize));
    FBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(BlockSize));
    FLimit = FBuffer.get() + BlockSize;
}

TS_BufferStream::~TS_BufferStream() {
    // A destructor cannot report, and must not throw: an OnFlush handler that raises here
    // would end the program. Callers that need the outcome call Flush() beforehand.
    try {
        if (FBufferMode == bmWriting) FlushBuffer();
        if (FFlushOnFree && FHasWritten) {
            if (auto* handle = dynamic_cast<THandleStream*>(FBaseStream)) handle->FlushToDevice();
        }
    } catch (...) {
    }
}

int32_t TS_BufferStream::BufferOffset() const {
    switch (FBufferMode) {
    case bmReading:
        return static_cast<int32_t>(FCursor - FLimit);
    case bmWriting:
        return static_cast<int32_t>(FCursor - FBuffer.get());
    default:
        return 0;
    }
}

bool TS_BufferStream::FillBuffer() {
    const int32_t got = std::max(FBaseStream->Read(FBuffer.get(), FBlockSize), 0);
    FCursor = FBuffer.get();
    FLimit = FCursor + got;
    FBufferMode = got > 0 ? bmReading : bmIdle;
    DoFill();
    return got > 0;
}

bool TS_BufferStream::FlushBuffer() {
    const int32_t pending = FCursor ? static_cast<int32_t>(FCursor - FBuffer.get()) : 0;
    FLastFlushed = pending > 0 ? std::max(FBaseStream->Write(FBuffer.get(), pending), 0) : 0;
    FCursor = FBuffer.get();
    FBufferMode = bmIdle;
    const bool complete = FLastFlushed == pending;
    // The bytes that did not get through are gone; remember it so that Flush() can tell the
    // caller even when the failure happened inside Read or Seek.
    if (!complete) FWriteFailed = true;
    DoFlush();
    return complete;
}

int32_t TS_BufferStream::Read(void* Buffer, int32_t Count) {
    if (FBufferMode == bmWriting) FlushBuffer();
    if (FBufferMode != bmReading) {
        FCursor = FBuffer.get();
        FLimit = FCursor;
    }
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t total = 0;
    while (Count > 0) {
        if (FCursor == FLimit && !FillBuffer()) break;
        const int32_t n = std::min(static_cast<int32_t>(FLimit - FCursor), Count);
        std::memcpy(out, FCursor, static_cast<size_t>(n));
        FCursor += n;
        out += n;
        Count -= n;
        total += n;
    }
    return total;
}

int32_t TS_BufferStream::Write(const void* Buffer, int32_t Count) {
    if (FBufferMode != bmWriting) {
        // Read-ahead bytes are not ours to write back: put the base stream where the reader
        // stopped and start an empty block there.
        if (FBufferMode == bmReading) FBaseStream->Seek(BufferOffset(), soFromCurrent);
        FCursor = FBuffer.get();
        FLimit = FCursor + FBlockSize;
        FBufferMode = bmIdle;
    }
    const auto* in = static_cast<const uint8_t*>(Buffer);
    int32_t total = 0;
    while (Count > 0) {
        const int32_t pendingBefore = static_cast<int32_t>(FCursor - FBuffer.get());
        const int32_t n = std::min(static_cast<int32_t>(FLimit - FCursor), Count);
        std::memcpy(FCursor, in, static_cast<size_t>(n));
        FCursor += n;
        in += n;
        Count -= n;
        if (FCursor == FLimit && !FlushBuffer()) {
            // The block began with bytes of earlier calls; of this call only what follows
            // them and still got into the base stream counts as written.
            total += std::clamp(FLastFlushed - pendingBefore, 0, n);
            break;
        }
        total += n;
    }
    if (FCursor != FBuffer.get()) FBufferMode = bmWriting;
    FHasWritten = true;
    return total;
}

int64_t TS_BufferStream::Seek(int64_t Offset, int Origin) {
    const int64_t current = WrapAdd(FBaseStream->Seek(0, soFromCurrent), BufferOffset());
    int64_t target;
    switch (Origin) {
    case soFromBeginning:
        target = Offset;
        break;
    case soFromCurrent:
        target = WrapAdd(current, Offset);
        break;
    case soFromEnd: {
        // Pending written bytes may reach past the base stream's end; they count. A position
        // past the end with nothing written there does not make the stream any longer.
        const int64_t baseSize = FBaseStream->Size();
        target = WrapSubMagnitude(FBufferMode == bmWriting ? std::max(current, baseSize) : baseSize,
                                  Offset);
        break;
    }
    default:
        throw Exception(Format(SInvalidSeekOrigin, Origin));
    }
    if (target == current) return target;
    if (FBufferMode == bmWriting && !FlushBuffer()) throw Exception(SSeekError);
    const int64_t reached = FBaseStream->Seek(target, soFromBeginning);
    // A refused position leaves the stream where it was; the base stream, which was ahead by
    // the read-ahead bytes about to be dropped, goes back to that place.
    if (reached < 0 && FBufferMode == bmReading) FBaseStream->Seek(current, soFromBeginning);
    FCursor = nullptr;
    FBufferMode = bmIdle;
    return reached;
}

void TS_BufferStream::PutBack(uint8_t Byte) {
    if (FCursor == nullptr || FCursor == FBuffer.get()) throw EStreamError(SPutbackOverflow);
    *--FCursor = Byte;
}

bool TS_BufferStream::Flush() {
    if (FBufferMode == bmWriting) FlushBuffer();
    if (FFlushOnFree && FHasWritten) {
        if (auto* handle = dynamic_cast<THandleStream*>(FBaseStream)) {
            if (!handle->FlushToDevice()) FWriteFailed = true;
        }
    }
    return !FWriteFailed;
}

void TS_BufferStream::DoFill() {
    if (OnFill) OnFill(*this);
}

void TS_BufferStream::DoFlush() {
    if (OnFlush) OnFlush(*this);
}

TLFNFileStream::TLFNFileStream(const std::string& FileName, uint16_t Mode, bool FlushOnClose,
                               int32_t BlockSize)
    : TOwnedFileStream(FileName, Mode), TS_BufferStream(FFileStream, BlockSize) {
    // fmCreate (0xFFFF) has its low bits set too, so it counts as writing.
    FFlushOnFree = FlushOnClose && (Mode & 3) != 0;
}
