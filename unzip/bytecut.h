// Opening an archive by name: a plain file, or a byte-cut set — one archive cut into pieces
// NAME.001, NAME.002, ... by a file splitter — which is read as the one archive it was cut
// from. Split sets whose parts carry their own disk numbers are not byte-cut sets; they are
// read part by part by the directory reader.
#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TS_BufferStream;

// TByteCutStream reads the pieces of a byte-cut set as one continuous stream. It is read-only.
class TByteCutStream : public TStream {
public:
    // Opens every piece; raises EFOpenError when one cannot be opened.
    explicit TByteCutStream(const std::vector<std::string>& Pieces);
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override { return FSize; }
    // The latest modification time of the pieces, in nanoseconds.
    int64_t ModTimeNs() const;

private:
    std::vector<std::unique_ptr<TFileStream>> FPieces;
    std::vector<int64_t> FStarts; // offset of each piece in the whole
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// The names of the pieces of the byte-cut set that ZipName starts, when ZipName ends in ".001"
// and at least ".002" exists; empty otherwise.
std::vector<std::string> ByteCutPieces(const std::string& ZipName);

// Opens the archive ZipName for reading through a buffer of BlockSize bytes: the pieces of a
// byte-cut set as one stream, any other name as a TLFNFileStream with Mode.
std::unique_ptr<TS_BufferStream> OpenArchiveStream(const std::string& ZipName, uint16_t Mode,
                                                   bool FlushOnClose, int32_t BlockSize);
// The modification time of the file or files behind an archive stream, in nanoseconds.
int64_t ArchiveStreamDate(TS_BufferStream& Stream);
