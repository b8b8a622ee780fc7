/*
 * Implements the streams over file descriptors and over an in-memory string. TStream builds Size
 * and the exact-count ReadBuffer and WriteBuffer on the virtual Read, Write and Seek.
 * THandleStream maps these to read, write and lseek, TFileStream opens and owns the descriptor,
 * and TMemoryStream keeps a byte string with a position.
 */
#include "platform/stream.h"

#include "platform/exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TStream::Size() {
    const int64_t pos = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
    // A count of 0 never calls Read. Any short transfer, including reaching the end of the data,
    // raises.
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(SWriteError);
}

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
    auto* out = static_cast<char*>(Buffer);
    int32_t total = 0;
    // Loops because read may return fewer bytes than asked. An interrupted call is retried, while
    // end of file or an error stops and returns the bytes gathered so far.
    while (total < Count) {
        const ssize_t n = ::read(FHandle, out + total, static_cast<size_t>(Count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
    const auto* in = static_cast<const char*>(Buffer);
    int32_t total = 0;
    while (total < Count) {
        const ssize_t n = ::write(FHandle, in + total, static_cast<size_t>(Count - total));
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress or fails ends the loop, so WriteBuffer sees the short
        // count.
        if (n <= 0) break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

int64_t THandleStream::Seek(int64_t Offset, int Origin) {
    // Any origin other than 0 or 1 is treated as from the end.
    const int whence = Origin == soFromBeginning ? SEEK_SET
                       : Origin == soFromCurrent ? SEEK_CUR
                                                 : SEEK_END;
    return ::lseek(FHandle, static_cast<off_t>(Offset), whence);
}

int64_t THandleStream::Size() {
    struct stat st {};
    // If fstat fails, the seek-based size of TStream is used instead.
    if (::fstat(FHandle, &st) != 0) return TStream::Size();
    return st.st_size;
}

bool THandleStream::FlushToDevice() {
    return ::fsync(FHandle) == 0;
}

static int OpenFlags(uint16_t Mode) {
    // The creation modes are exact values, tested before the access bits. O_CLOEXEC keeps the
    // descriptor out of child processes.
    if (Mode == fmCreate) return O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (Mode == fmCreateNoFollow) return O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    // Only the two access bits are read, so the sharing bits are ignored; the value 3 opens
    // read-only.
    switch (Mode & 3) {
    case fmOpenWrite:
        return O_WRONLY | O_CLOEXEC;
    case fmOpenReadWrite:
        return O_RDWR | O_CLOEXEC;
    default:
        return O_RDONLY | O_CLOEXEC;
    }
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode)
    : THandleStream(-1), FFileName(FileName) {
    FHandle = ::open(FileName.c_str(), OpenFlags(Mode), 0666);
    if (FHandle < 0) {
        const char* reason = std::strerror(errno);
        if (Mode == fmCreate || Mode == fmCreateNoFollow)
            throw EFCreateError(Format(SFCreateError, FileName.c_str(), reason));
        throw EFOpenError(Format(SFOpenError, FileName.c_str(), reason));
    }
    struct stat st {};
    // open can succeed on a directory for reading, so directories are refused here. The descriptor
    // is closed first because a throwing constructor skips the destructor.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(Format(SFOpenError, FileName.c_str(), std::strerror(EISDIR)));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
    const int64_t available = static_cast<int64_t>(FData.size()) - FPosition;
    // With 10 bytes and position 8, a Count of 5 copies 2 bytes; a position at or past the end
    // gives 0.
    if (Count <= 0 || available <= 0) return 0;
    const int32_t n = static_cast<int32_t>(available < Count ? available : Count);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    const auto end = static_cast<size_t>(FPosition) + static_cast<size_t>(Count);
    // Writing after a seek beyond the end fills the gap with zero bytes through resize.
    if (end > FData.size()) FData.resize(end);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = static_cast<int64_t>(end);
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, int Origin) {
    int64_t target = Offset;
    if (Origin == soFromCurrent) target = FPosition + Offset;
    if (Origin == soFromEnd) target = static_cast<int64_t>(FData.size()) + Offset;
    // A negative target is refused and the position kept; a target beyond the end is accepted.
    if (target < 0) return -1;
    FPosition = target;
    return FPosition;
}
