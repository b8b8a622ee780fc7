// The abstract stream and the file stream over POSIX descriptors.
#pragma once

#include <cstdint>
#include <string>

// Seek origins.
inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

// TStream is anything that can be read, written and positioned by byte offsets.
class TStream {
public:
    virtual ~TStream() = default;
    // Read copies up to Count bytes into Buffer and returns how many it copied; fewer than
    // Count only at the end of the data (or after an input error).
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    // Write takes up to Count bytes and returns how many reached the stream.
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // Seek moves to Offset relative to Origin (0 beginning, 1 current, 2 end) and returns
    // the new position, or -1 when the position cannot be set.
    virtual int64_t Seek(int64_t Offset, int Origin) = 0;

    int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soFromBeginning); }
    // Size goes through Seek: remember the position, seek to the end, seek back.
    virtual int64_t Size();

    // ReadBuffer and WriteBuffer transfer exactly Count bytes or raise EReadError/EWriteError.
    void ReadBuffer(void* Buffer, int32_t Count);
    void WriteBuffer(const void* Buffer, int32_t Count);
};

// THandleStream reads and writes an open file descriptor; it does not own it.
class THandleStream : public TStream {
public:
    explicit THandleStream(int Handle) : FHandle(Handle) {}
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override;
    int Handle() const { return FHandle; }
    // FlushToDevice asks the kernel to write the file's data to the device (fsync).
    bool FlushToDevice();

protected:
    int FHandle;
};

// File modes. fmCreate creates or truncates a file for reading and writing; otherwise the low
// two bits give the access and bits 4-7 the sharing.
inline constexpr uint16_t fmCreate = 0xFFFF;
// fmCreateNoFollow is fmCreate for a name whose last component must not be a symbolic link:
// a link there makes the creation fail (EFCreateError) instead of creating or truncating the
// file it points to. The extractor uses it for every output file, so that a link planted in
// the destination cannot send an entry's data outside it.
inline constexpr uint16_t fmCreateNoFollow = 0xFFFE;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// TFileStream owns a descriptor opened by name. A file that cannot be created raises
// EFCreateError, one that cannot be opened EFOpenError; the object is then not created.
//
// The sharing bits are accepted and have no effect: Linux has no mandatory share modes, and
// the advisory locks that could stand in for them would not stop the programs that matter.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& FileName, uint16_t Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// TMemoryStream keeps its bytes in memory; it grows on writes beyond its end.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string Bytes) : FData(std::move(Bytes)) {}
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    const std::string& Data() const { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};
