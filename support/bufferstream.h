// Buffered streams: one memory block between a user and another stream, so that the archive
// reader can take single bytes and small records cheaply and the extractor can write output
// in large pieces. TLFNFileStream is the variant that opens and owns its file.
//
// The stream keeps one rule throughout: its logical position is the base stream's position
// plus BufferOffset(). Switching between reading and writing therefore always goes through the
// base stream's position: pending writes are flushed before reading, and read-ahead is dropped
// (the base stream put back to the logical position) before writing.
//
// A buffered write can fail long after the caller handed its bytes over, when the block is
// finally flushed. Such a failure is never lost: Write reports only the bytes that reached the
// base stream or still wait in the buffer, WriteFailed() stays true once any flush fell short,
// and Flush() pushes out what is pending and says whether everything written got through.
// Callers that must know their output is complete (the extractor, for every file it writes)
// call Flush() before closing the stream, because the destructor has nobody to tell.
#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Messages of the buffered streams.
inline constexpr const char* SInvalidSeekOrigin = "Invalid seek origin (%d)";
inline constexpr const char* SSeekError = "Seek error";
inline constexpr const char* SPutbackOverflow = "Putback overflow";
inline constexpr const char* SInvalidBlockSize = "Invalid buffer size (%d)";

enum TBufferMode : uint8_t {
    bmIdle = 0,    // the buffer holds nothing for the current position
    bmReading = 1, // the buffer holds read-ahead data of the base stream
    bmWriting = 2, // the buffer holds bytes not yet written to the base stream
};

class TS_BufferStream;
using TBufferStreamEvent = std::function<void(TS_BufferStream& Sender)>;

// TS_BufferStream buffers BaseStream, which it does not own, through a block of BlockSize
// bytes allocated once for the stream's whole life. Reads and writes of the base stream are
// whole blocks, except the last partial block of a flush and short reads at its end.
class TS_BufferStream : public TStream {
public:
    // Raises EStreamError when BlockSize is below 1: no buffer could make progress.
    TS_BufferStream(TStream& BaseStream, int32_t BlockSize);
    // Flushes pending bytes and, when FlushOnFree() and HasWritten() hold and the base stream
    // is a file handle, asks the operating system to write the file's data to the device. A
    // failure here cannot be reported; call Flush() first to learn about it.
    ~TS_BufferStream() override;
    TS_BufferStream(const TS_BufferStream&) = delete;
    TS_BufferStream& operator=(const TS_BufferStream&) = delete;

    // Read returns the bytes copied; fewer than Count only at the end of the base stream.
    int32_t Read(void* Buffer, int32_t Count) override;
    // Write returns the bytes of this call that reached the base stream or wait in the
    // buffer; fewer than Count means a flush failed and the rest of the data was lost.
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Seek returns the new logical position. Origin 2 counts |Offset| back from the end, which
    // includes bytes still pending in the buffer. A seek to the current position keeps the
    // buffer; any other drops it, raising Exception "Seek error" when pending bytes cannot be
    // written first. When the base stream refuses the position (a negative one, say), Seek
    // returns -1 and the stream stays where it was. Position() and Size() go through Seek,
    // so asking for the size drops read-ahead data.
    int64_t Seek(int64_t Offset, int Origin) override;
    // PutBack steps back over the byte last delivered and stores Byte in its place, so the
    // next Read returns it; raises EStreamError "Putback overflow" when there is no such byte
    // in the buffer (nothing read since the last refill, seek or flush).
    virtual void PutBack(uint8_t Byte);

    // Flush writes pending bytes to the base stream and, when FlushOnFree() and HasWritten()
    // hold, forces a file handle's data to the device. It returns false when any byte written
    // to this stream so far failed to reach the base stream (or the device), true otherwise.
    bool Flush();
    // WriteFailed is true once a flush has fallen short, whichever call caused it (Write,
    // Read, Seek or Flush); it never clears.
    bool WriteFailed() const { return FWriteFailed; }

    TStream& BaseStream() const { return *FBaseStream; }
    int32_t BlockSize() const { return FBlockSize; }
    TBufferMode BufferMode() const { return FBufferMode; }
    bool FlushOnFree() const { return FFlushOnFree; }
    void SetFlushOnFree(bool Value) { FFlushOnFree = Value; }
    bool HasWritten() const { return FHasWritten; }
    // BufferOffset is the logical position minus the base stream's position: zero or negative
    // while reading, the pending byte count while writing, 0 when idle.
    int32_t BufferOffset() const;

    TBufferStreamEvent OnFill;  // raised after each refill of the buffer
    TBufferStreamEvent OnFlush; // raised after each flush of the buffer

protected:
    // FillBuffer reads up to a block from the base stream; true when it obtained bytes.
    virtual bool FillBuffer();
    // FlushBuffer writes the pending bytes to the base stream and empties the buffer; true
    // when all of them were written. Only meaningful while the buffer holds written bytes.
    virtual bool FlushBuffer();
    virtual void DoFill();
    virtual void DoFlush();

    TStream* FBaseStream;
    std::unique_ptr<uint8_t[]> FBuffer;
    uint8_t* FCursor = nullptr; // next byte to deliver or to fill; null: nothing buffered
    uint8_t* FLimit;            // reading: end of the valid data; writing: end of the buffer
    int32_t FBlockSize;
    TBufferMode FBufferMode = bmIdle;
    bool FFlushOnFree = false;
    bool FHasWritten = false;

private:
    bool FWriteFailed = false;
    int32_t FLastFlushed = 0; // bytes the last FlushBuffer got into the base stream
};

namespace support_detail {
// Holds the file of a TLFNFileStream. It is a base class placed before TS_BufferStream so the
// file is opened before the buffer that writes into it exists and is closed only after that
// buffer's final flush.
struct TOwnedFileStream {
    TOwnedFileStream(const std::string& FileName, uint16_t Mode) : FFileStream(FileName, Mode) {}
    TFileStream FFileStream;
};
} // namespace support_detail

// TLFNFileStream is a buffered stream over a file that it opens and owns. A file that cannot
// be created or opened raises the file stream's EFCreateError or EFOpenError.
class TLFNFileStream : private support_detail::TOwnedFileStream, public TS_BufferStream {
public:
    // FlushOnClose takes effect only for a Mode that opens for writing.
    TLFNFileStream(const std::string& FileName, uint16_t Mode, bool FlushOnClose,
                   int32_t BlockSize);

    TFileStream& FileStream() { return FFileStream; }
    // Handle is the operating-system descriptor of the file.
    int Handle() const { return FFileStream.Handle(); }
};
