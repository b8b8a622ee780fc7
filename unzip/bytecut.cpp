/*
 * These types present a byte-cut set as one read-only TStream. The constructor opens every piece
 * and records in FStarts where each one begins in the whole. Read maps the current position to a
 * piece by binary search and reads across piece boundaries, while Seek only moves the position.
 * ByteCutPieces finds the pieces from the name of the first, OpenArchiveStream chooses between the
 * set and a plain file, and ArchiveStreamDate recovers the modification time from whichever stream
 * was made.
 */
#include "unzip/bytecut.h"

#include "platform/filesystem.h"
#include "support/bufferstream.h"

#include <algorithm>
#include <cstdio>

// For example, pieces of 100, 100 and 40 bytes give FStarts 0, 100, 200 and FSize 240.
TByteCutStream::TByteCutStream(const std::vector<std::string>& Pieces) {
    for (const std::string& name : Pieces) {
        FPieces.push_back(std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite));
        FStarts.push_back(FSize);
        FSize += FPieces.back()->Size();
    }
}

int32_t TByteCutStream::Read(void* Buffer, int32_t Count) {
    auto* out = static_cast<char*>(Buffer);
    int32_t total = 0;
    while (total < Count && FPosition < FSize) {
        // The piece that holds FPosition: the last one starting at or before it.
        const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), FPosition);
        const size_t piece = static_cast<size_t>(it - FStarts.begin()) - 1;
        TFileStream& file = *FPieces[piece];
        const int64_t offset = FPosition - FStarts[piece];
        const int64_t pieceSize =
            (piece + 1 < FStarts.size() ? FStarts[piece + 1] : FSize) - FStarts[piece];
        // want never passes the end of the piece, so each pass reads from one piece: 100 bytes at
        // 150 take 50 from piece 1, then 50 from piece 2.
        const int32_t want =
            static_cast<int32_t>(std::min<int64_t>(Count - total, pieceSize - offset));
        // Each pass seeks, so the file's own position from an earlier read does not matter.
        if (file.Seek(offset, soFromBeginning) != offset) break;
        const int32_t got = file.Read(out + total, want);
        total += got;
        FPosition += got;
        if (got < want) break; // a piece shrank under us; report what we have
    }
    return total;
}

int32_t TByteCutStream::Write(const void* /*Buffer*/, int32_t /*Count*/) {
    return 0;
}

int64_t TByteCutStream::Seek(int64_t Offset, int Origin) {
    int64_t target = Offset;
    if (Origin == soFromCurrent)
        target = FPosition + Offset;
    else if (Origin == soFromEnd)
        target = FSize + Offset;
    else if (Origin != soFromBeginning)
        return -1;
    // A target past FSize is accepted, and Read then returns 0.
    if (target < 0) return -1; // the position stays where it was
    FPosition = target;
    return FPosition;
}

int64_t TByteCutStream::ModTimeNs() const {
    // The maximum starts at 0, which is also the result for a set with no pieces.
    int64_t latest = 0;
    for (const auto& piece : FPieces)
        latest = std::max(latest, platform::FileModTimeNs(piece->Handle()));
    return latest;
}

std::vector<std::string> ByteCutPieces(const std::string& ZipName) {
    const std::string suffix = ".001";
    if (ZipName.size() <= suffix.size() ||
        ZipName.compare(ZipName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    const std::string stem = ZipName.substr(0, ZipName.size() - suffix.size());
    std::vector<std::string> pieces;
    // Pieces are taken in order up to the first missing number, at most up to .999, so a gap ends
    // the set.
    for (int n = 1; n <= 999; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03d", n);
        if (!platform::FileExists(stem + ext)) break;
        pieces.push_back(stem + ext);
    }
    // A lone .001 file is opened as a plain file.
    if (pieces.size() < 2) return {};
    return pieces;
}

namespace {

// A buffered stream that owns the byte-cut stream beneath it.
class TBufferedByteCutStream : private std::unique_ptr<TByteCutStream>, public TS_BufferStream {
public:
    // The unique_ptr base is declared first, so it is built before TS_BufferStream receives the
    // stream it owns, and it is destroyed after the buffer.
    TBufferedByteCutStream(std::unique_ptr<TByteCutStream> Pieces, int32_t BlockSize)
        : std::unique_ptr<TByteCutStream>(std::move(Pieces)), TS_BufferStream(**this, BlockSize) {}
    int64_t ModTimeNs() const { return (*this)->ModTimeNs(); }
};

} // namespace

std::unique_ptr<TS_BufferStream> OpenArchiveStream(const std::string& ZipName, uint16_t Mode,
                                                   bool FlushOnClose, int32_t BlockSize) {
    const std::vector<std::string> pieces = ByteCutPieces(ZipName);
    if (!pieces.empty())
        return std::make_unique<TBufferedByteCutStream>(std::make_unique<TByteCutStream>(pieces),
                                                        BlockSize);
    return std::make_unique<TLFNFileStream>(ZipName, Mode, FlushOnClose, BlockSize);
}

// Any other stream type yields 0, and OpenZipFile compares that value with the stored
// FArchiveDate.
int64_t ArchiveStreamDate(TS_BufferStream& Stream) {
    if (auto* file = dynamic_cast<TLFNFileStream*>(&Stream))
        return platform::FileModTimeNs(file->Handle());
    if (auto* cut = dynamic_cast<TBufferedByteCutStream*>(&Stream)) return cut->ModTimeNs();
    return 0;
}
