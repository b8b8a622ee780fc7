/*
 * Tests the block-buffered stream TS_BufferStream, first over a memory stream that logs every read
 * and write it receives, then through the file stream TLFNFileStream against real files, /dev/full
 * and a 64 KiB tmpfs. The memory-stream tests cover the logical position, seek origins, PutBack,
 * and the hand-over between read-ahead and pending writes. They also check that the base stream is
 * only asked for whole blocks. A randomized test compares the buffered stream step by step with an
 * unbuffered memory stream. The file tests check that bytes a device refuses show up as short
 * Write counts, false from Flush and WriteFailed.
 */
#include "support/bufferstream.h"

#include "platform/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A memory stream that records the size of every read and write asked of it, so tests can see
// what reached the base stream and in which pieces.
class CountingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Logs the requested count before delegating, so Reads holds what was asked for, not what came
    // back.
    int32_t Read(void* Buffer, int32_t Count) override {
        Reads.push_back(Count);
        return TMemoryStream::Read(Buffer, Count);
    }
    int32_t Write(const void* Buffer, int32_t Count) override {
        Writes.push_back(Count);
        return TMemoryStream::Write(Buffer, Count);
    }
    // Appended in call order; tests compare the vectors whole to see the block sizes that reached
    // the base.
    std::vector<int32_t> Reads, Writes;
};

// Each byte's digit is its offset modulo 10, so any substring shows where it came from; e.g.
// Digits(12) is "012345678901".
std::string Digits(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('0' + i % 10);
    return s;
}

std::string ReadAll(TStream& s, int32_t count) {
    std::string out(static_cast<size_t>(count), '\0');
    // Shrinks to the count Read returned, so a read that hits the end yields a shorter string
    // instead of trailing zero bytes.
    out.resize(static_cast<size_t>(s.Read(out.data(), count)));
    return out;
}

// Returns Write's count unchanged so callers can see a partial write; the size is narrowed to
// int32_t.
int32_t WriteAll(TStream& s, const std::string& data) {
    return s.Write(data.data(), static_cast<int32_t>(data.size()));
}

std::string FileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    // Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(f), {}};
}

class TempDir {
public:
    // mkdtemp rewrites the trailing XXXXXX in place and creates the directory, hence the mutable
    // string; a failure throws, so no test runs without its directory.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "bufferstream.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = tmpl;
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing; a directory that cannot be
        // removed is simply left behind.
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// ---------------------------------------------------------------------------------------------
// Reading, seeking and switching between reading and writing over a memory stream.

TEST(BufferStream, ReadingAtTheEndReturnsNothingAndLeavesTheStreamIdle) {
    struct Case {
        const char* why;
        std::string data;
        int32_t firstRead;
    } cases[] = {{"empty base stream", "", 4},
                 {"data shorter than one block", "abc", 3},
                 {"data of exactly two blocks", Digits(16), 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CountingStream base(c.data);
        TS_BufferStream s(base, 8);
        // firstRead covers all of the data, or more in the empty case, so the next one-byte read
        // starts exactly at the end.
        EXPECT_EQ(ReadAll(s, c.firstRead), c.data);
        char byte;
        EXPECT_EQ(s.Read(&byte, 1), 0);
        EXPECT_EQ(s.BufferMode(), bmIdle);
        EXPECT_EQ(s.Position(), static_cast<int64_t>(c.data.size()));
    }
}

TEST(BufferStream, SeekToTheCurrentPositionKeepsTheBufferAndOthersDropIt) {
    CountingStream base(Digits(100));
    TS_BufferStream s(base, 16);
    int fills = 0;
    s.OnFill = [&](TS_BufferStream& sender) {
        EXPECT_EQ(&sender, &s);
        ++fills;
    };
    // This first read pulls a whole 16-byte block from the base and fires OnFill once.
    ASSERT_EQ(ReadAll(s, 4), "0123");
    ASSERT_EQ(fills, 1);
    // Every way of naming the current position leaves the read-ahead alone.
    EXPECT_EQ(s.Seek(0, soFromCurrent), 4);
    EXPECT_EQ(s.Seek(4, soFromBeginning), 4);
    EXPECT_EQ(s.Position(), 4);
    // Logical position 4 minus base position 16 gives -12, the read-ahead still unread.
    EXPECT_EQ(s.BufferOffset(), -12);
    EXPECT_EQ(ReadAll(s, 4), "4567");
    EXPECT_EQ(fills, 1) << "a seek to the current position refilled the buffer";
    EXPECT_EQ(base.Reads.size(), 1u);

    // Asking for the size goes to the end and back, which drops the buffer.
    EXPECT_EQ(s.Size(), 100);
    // After Size the next read, at position 8, needs a fresh block, which is the second fill.
    EXPECT_EQ(s.BufferMode(), bmIdle);
    EXPECT_EQ(ReadAll(s, 4), "8901");
    EXPECT_EQ(fills, 2);
}

TEST(BufferStream, SeekTargetsFollowTheOriginAndPendingBytesCountAtTheEnd) {
    CountingStream base(Digits(100));
    TS_BufferStream s(base, 16);
    // The rows run in order on one stream; each reads two bytes after its seek, so the buffer
    // holds read-ahead data whenever the next seek starts.
    struct Case {
        const char* why;
        int64_t offset;
        int origin;
        int64_t result;
        int64_t position;
        const char* next;
    } cases[] = {
        {"negative offset from the end", -10, soFromEnd, 90, 90, "01"},
        {"positive offset from the end means the same", 10, soFromEnd, 90, 90, "01"},
        {"from the beginning", 7, soFromBeginning, 7, 7, "78"},
        {"backwards from the current position", -3, soFromCurrent, 6, 6, "67"},
        {"before the start: refused, the stream stays put", -20, soFromCurrent, -1, 8, "89"},
        {"past the end", 150, soFromBeginning, 150, 150, ""},
        {"a position past the end does not lengthen the stream", 0, soFromEnd, 100, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row starts from the position the previous row left, two bytes past its seek.
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(s.Position(), c.position);
        EXPECT_EQ(ReadAll(s, 2), c.next);
    }
    // Bytes written past the end but still in the buffer are part of the stream's size.
    ASSERT_EQ(WriteAll(s, "abcde"), 5);
    // The five bytes fit in the 16-byte block, so nothing has reached the base yet.
    EXPECT_TRUE(base.Writes.empty());
    // The stream holds 100 bytes in the base plus 5 pending, so 105 - 2 = 103; as a repositioning
    // seek it flushes the pending bytes, which the next check sees in the base.
    EXPECT_EQ(s.Seek(-2, soFromEnd), 103);
    EXPECT_EQ(base.Data(), Digits(100) + "abcde");
}

TEST(BufferStream, SizeCountsBytesThatHaveNotReachedTheBaseStream) {
    CountingStream base;
    {
        // The inner scope destroys the buffered stream before the last check, so that check sees
        // what its destructor wrote.
        TS_BufferStream s(base, 16);
        ASSERT_EQ(WriteAll(s, "hello"), 5);
        EXPECT_EQ(s.Size(), 5);
        EXPECT_EQ(s.Position(), 5);
        EXPECT_EQ(s.BufferMode(), bmWriting);
        EXPECT_TRUE(base.Data().empty()) << "asking for the size flushed the buffer";
        EXPECT_TRUE(s.HasWritten());
    }
    EXPECT_EQ(base.Data(), "hello") << "the destructor did not flush";
}

TEST(BufferStream, SwitchingBetweenReadingAndWritingGoesThroughTheLogicalPosition) {
    {
        SCOPED_TRACE("write after reading part of a block");
        CountingStream base(Digits(20));
        TS_BufferStream s(base, 8);
        ASSERT_EQ(ReadAll(s, 3), "012");
        // The write lands at logical position 3 although the base had read ahead to 8; Writes
        // holding only {2} shows the five unread read-ahead bytes were dropped, not written back.
        ASSERT_EQ(WriteAll(s, "xy"), 2);
        EXPECT_EQ(s.Position(), 5);
        ASSERT_TRUE(s.Flush());
        EXPECT_EQ(base.Writes, std::vector<int32_t>{2}) << "read-ahead bytes were written back";
        EXPECT_EQ(base.Data(), "012xy" + Digits(20).substr(5));
        EXPECT_EQ(ReadAll(s, 3), "567");
    }
    {
        SCOPED_TRACE("read after write");
        CountingStream base(Digits(10));
        TS_BufferStream s(base, 8);
        ASSERT_EQ(WriteAll(s, "ab"), 2);
        // The pending "ab" go out at positions 0 and 1 before the read, which then starts at
        // logical position 2.
        EXPECT_EQ(ReadAll(s, 3), "234");
        EXPECT_EQ(base.Data(), "ab23456789");
    }
}

TEST(BufferStream, PutBackNeedsAByteDeliveredFromTheCurrentBlock) {
    // Ten digits through a block of four. Each row reads, puts 'z' back as often as it can,
    // checks that one more PutBack overflows, and reads four bytes.
    struct Case {
        const char* why;
        int32_t read;
        bool seekFirst; // a repositioning seek to the start after the read
        int putBacks;   // how many succeed
        const char* next;
    } cases[] = {{"before any read", 0, false, 0, "0123"},
                 {"after a repositioning seek", 2, true, 0, "0123"},
                 {"after reading to the end", 11, false, 0, ""},
                 {"after one byte", 1, false, 1, "z123"},
                 {"after three bytes of a block", 3, false, 3, "zzz3"},
                 {"one byte into a refilled block", 5, false, 1, "z567"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CountingStream base(Digits(10));
        TS_BufferStream s(base, 4);
        ASSERT_EQ(ReadAll(s, c.read), Digits(10).substr(0, static_cast<size_t>(c.read)));
        // A seek to 0 from position 2 is not to the current position, so it drops the buffer and
        // leaves nothing to put back.
        if (c.seekFirst) s.Seek(0, soFromBeginning);
        // PutBack reaches back only over bytes already handed out of the current block; after 5
        // reads with blocks of four, the block holds 4 to 7 with one byte delivered, so one
        // put-back fits.
        for (int i = 0; i < c.putBacks; ++i)
            s.PutBack('z');
        try {
            s.PutBack('z');
            ADD_FAILURE() << "no exception";
        } catch (const EStreamError& e) {
            EXPECT_STREQ(e.what(), "Putback overflow");
        }
        // Put-back bytes are read first, in place of those they replaced: three reads and three
        // put-backs give "zzz3".
        EXPECT_EQ(ReadAll(s, 4), c.next);
    }
}

TEST(BufferStream, AnOriginOutsideZeroToTwoIsRefusedWithItsNumber) {
    CountingStream base(Digits(10));
    TS_BufferStream s(base, 4);
    // Values just above and just below the accepted range both raise Exception with the origin
    // formatted into the message.
    for (int origin : {3, -1}) {
        SCOPED_TRACE(origin);
        try {
            s.Seek(0, origin);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Format("Invalid seek origin (%d)", origin));
        }
    }
}

TEST(BufferStream, TheBaseStreamSeesOnlyWholeBlocks) {
    const std::string data = Digits(10'000);
    {
        SCOPED_TRACE("records of 30 and 46 bytes read to the end");
        CountingStream base(data);
        TS_BufferStream s(base, 4096);
        std::string got;
        for (int32_t i = 0;; ++i) {
            // Alternating 30 and 46 bytes makes requests straddle block boundaries; an empty piece
            // marks the end.
            const std::string piece = ReadAll(s, i % 2 ? 46 : 30);
            if (piece.empty()) break;
            got += piece;
        }
        EXPECT_EQ(got, data);
        // Every base read asks for a full 4096, even when fewer bytes remain.
        EXPECT_EQ(base.Reads, std::vector<int32_t>(base.Reads.size(), 4096));
        // Three blocks, the last one short, then one empty read for each of the two reads
        // that reached the end (the one that got the last 14 bytes and the one that got none).
        EXPECT_EQ(base.Reads.size(), 5u);
    }
    {
        SCOPED_TRACE("pieces of 7 bytes written");
        CountingStream base;
        TS_BufferStream s(base, 4096);
        int flushes = 0;
        s.OnFlush = [&](TS_BufferStream&) { ++flushes; };
        for (size_t at = 0; at < data.size(); at += 7) {
            const std::string piece = data.substr(at, 7);
            ASSERT_EQ(WriteAll(s, piece), static_cast<int32_t>(piece.size()));
        }
        ASSERT_TRUE(s.Flush());
        EXPECT_EQ(base.Data(), data);
        // 10,000 = 2 × 4096 + 1808: the full blocks go out as they fill and the remainder at the
        // explicit Flush, each firing OnFlush once.
        EXPECT_EQ(base.Writes, (std::vector<int32_t>{4096, 4096, 1808}));
        EXPECT_EQ(flushes, 3);
    }
}

// The buffered stream must be indistinguishable from its unbuffered base under any mix of
// operations; a plain memory stream serves as the model. Seeks from the end use offsets of
// zero or below, where both agree on the meaning.
TEST(BufferStream, BehavesLikeTheUnbufferedStreamUnderRandomOperations) {
    // The fixed seed gives the same operation sequence on every run, so a reported step number can
    // be replayed.
    std::mt19937 rng(20240615);
    // Counts up to 89 cross boundaries of blocks of 1, 5 and 64 bytes at different points.
    for (int32_t blockSize : {1, 5, 64}) {
        SCOPED_TRACE(blockSize);
        TMemoryStream model(Digits(300));
        CountingStream base(Digits(300));
        // Held in a unique_ptr so it can be destroyed before the final comparison, flushing any
        // pending bytes.
        auto s = std::make_unique<TS_BufferStream>(base, blockSize);
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            const int32_t count = static_cast<int32_t>(rng() % 90);
            switch (rng() % 4) {
            case 0:
                ASSERT_EQ(ReadAll(*s, count), ReadAll(model, count));
                break;
            case 1: {
                const std::string piece(static_cast<size_t>(count),
                                        static_cast<char>('A' + step % 26));
                ASSERT_EQ(WriteAll(*s, piece), WriteAll(model, piece));
                break;
            }
            case 2: {
                const int origin = static_cast<int>(rng() % 3);
                // Offsets from the beginning reach 399, past the 300-byte start, and
                // current-relative ones run from -50 to 49, so seeks before the start and past the
                // end both occur.
                const int64_t offset = origin == soFromBeginning ? rng() % 400
                                       : origin == soFromCurrent ? int64_t(rng() % 100) - 50
                                                                 : -int64_t(rng() % 60);
                ASSERT_EQ(s->Seek(offset, origin), model.Seek(offset, origin));
                break;
            }
            default:
                ASSERT_EQ(s->Size(), model.Size());
                // Seek(0, soFromCurrent) returns the model's position without moving it.
                ASSERT_EQ(s->Position(), model.Seek(0, soFromCurrent));
            }
        }
        // Destroying the buffered stream flushes it, so base must then equal the model byte for
        // byte.
        s.reset();
        EXPECT_EQ(base.Data(), model.Data());
    }
}

// ---------------------------------------------------------------------------------------------
// Files.

TEST(LFNFileStream, RoundTripsThroughAFileAndPassesOpenErrorsThrough) {
    TempDir dir;
    const fs::path name = dir.Path() / "out.bin";
    const std::string data = Digits(300'000);
    {
        // 300,000 bytes through 131,072-byte blocks give two full-block writes and a remainder
        // left for the destructor.
        TLFNFileStream out(name.string(), fmCreate, false, 131072);
        EXPECT_GE(out.Handle(), 0);
        // The buffered stream exposes the handle and object of the file stream it wraps.
        EXPECT_EQ(out.Handle(), out.FileStream().Handle());
        EXPECT_EQ(&out.BaseStream(), &out.FileStream());
        ASSERT_EQ(WriteAll(out, data), static_cast<int32_t>(data.size()));
        EXPECT_EQ(out.Size(), static_cast<int64_t>(data.size()));
    }
    EXPECT_EQ(FileBytes(name), data) << "the destructor did not flush before closing";
    {
        TLFNFileStream in(name.string(), fmOpenRead | fmShareDenyWrite, false, 131072);
        // Five bytes remain after this seek, so the request for 10 comes back short.
        in.Seek(-5, soFromEnd);
        EXPECT_EQ(ReadAll(in, 10), data.substr(data.size() - 5));
    }

    // Open failures come out of the constructor: a missing file for reading raises EFOpenError,
    // creating in a nonexistent directory raises EFCreateError.
    EXPECT_THROW(TLFNFileStream((dir.Path() / "missing").string(), fmOpenRead, false, 16),
                 EFOpenError);
    EXPECT_THROW(TLFNFileStream((dir.Path() / "no" / "dir").string(), fmCreate, false, 16),
                 EFCreateError);
}

TEST(LFNFileStream, FlushesToTheDeviceOnlyWhenAskedAndOpenedForWriting) {
    TempDir dir;
    const std::string name = (dir.Path() / "f").string();
    // Creates the file so the modes that open an existing file succeed.
    std::ofstream(name) << "x";
    struct Case {
        uint16_t mode;
        bool flushOnClose;
        bool expected;
    } cases[] = {{fmCreate, true, true},
                 {fmCreate, false, false},
                 {fmOpenWrite, true, true},
                 {fmOpenReadWrite, true, true},
                 {fmOpenRead, true, false},
                 {fmOpenRead | fmShareDenyWrite, true, false},
                 {fmOpenWrite | fmShareDenyNone, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flush " << c.flushOnClose);
        // FlushOnFree follows flushOnClose only for modes that allow writing; the fmOpenRead rows
        // stay false even when asked.
        TLFNFileStream s(name, c.mode, c.flushOnClose, 16);
        EXPECT_EQ(s.FlushOnFree(), c.expected);
        EXPECT_FALSE(s.HasWritten());
    }
}

// ---------------------------------------------------------------------------------------------
// A full disk. Writes that cannot reach the file must never be reported as done.

TEST(LFNFileStream, AFullDeviceIsReportedByWriteFlushAndWriteFailed) {
    // /dev/full fails every write for lack of space, giving a full device without filling a disk.
    ASSERT_EQ(::access("/dev/full", W_OK), 0) << "/dev/full is needed for this test";
    const std::string block(131072, 'b');
    {
        SCOPED_TRACE("a healthy file, for contrast");
        TempDir dir;
        TLFNFileStream s((dir.Path() / "ok").string(), fmCreate, true, 131072);
        EXPECT_EQ(WriteAll(s, block + "tail"), 131076);
        EXPECT_TRUE(s.Flush());
        EXPECT_FALSE(s.WriteFailed());
    }
    {
        SCOPED_TRACE("pending bytes fail at the final flush");
        TLFNFileStream s("/dev/full", fmOpenWrite, false, 131072);
        EXPECT_EQ(WriteAll(s, "0123456789"), 10); // still in the buffer
        EXPECT_FALSE(s.WriteFailed());
        EXPECT_FALSE(s.Flush());
        EXPECT_TRUE(s.WriteFailed());
        EXPECT_FALSE(s.Flush()) << "the failure was forgotten";
    }
    {
        SCOPED_TRACE("a write that fills the block reports what reached the device");
        TLFNFileStream s("/dev/full", fmOpenWrite, false, 131072);
        // With one byte pending, this write fills the 131,072-byte block and sends it; nothing
        // reaches the device, and Write counts only bytes that got there.
        EXPECT_EQ(WriteAll(s, "x"), 1);
        EXPECT_EQ(WriteAll(s, block), 0);
        EXPECT_TRUE(s.WriteFailed());
        EXPECT_FALSE(s.Flush());
    }
    {
        SCOPED_TRACE("the flush before a read fails");
        TLFNFileStream s("/dev/full", fmOpenReadWrite, false, 131072);
        EXPECT_EQ(WriteAll(s, "0123456789"), 10);
        EXPECT_EQ(ReadAll(s, 4).size(), 4u); // /dev/full reads as zeros
        EXPECT_TRUE(s.WriteFailed());
        EXPECT_FALSE(s.Flush());
    }
    {
        SCOPED_TRACE("the flush before a repositioning seek fails");
        TLFNFileStream s("/dev/full", fmOpenWrite, false, 131072);
        EXPECT_EQ(WriteAll(s, "0123456789"), 10);
        // Seeking to 0 from position 10 repositions, so it flushes first; the failed flush
        // surfaces as Exception with the message "Seek error".
        try {
            s.Seek(0, soFromBeginning);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Seek error");
        }
        // WriteFailed stays set after the exception, so Flush still reports false.
        EXPECT_FALSE(s.Flush());
    }
}

// A small file system that really runs out of space part-way through a block: the count that
// Write returns must match what is in the file, the bytes of earlier calls included.
class SmallFileSystem : public testing::Test {
protected:
    void SetUp() override {
        // Mounting needs root, so the test is skipped rather than failed where it cannot run; the
        // tmpfs is mounted over the TempDir's directory.
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a 64 KiB tmpfs needs root";
        if (::mount("tmpfs", FDir.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        FMounted = true;
    }
    // Unmounts only what SetUp mounted; TearDown runs before FDir's destructor removes the
    // directory.
    void TearDown() override {
        if (FMounted) {
            EXPECT_EQ(::umount(FDir.Path().c_str()), 0) << std::strerror(errno);
        }
    }
    fs::path File() const { return FDir.Path() / "out.bin"; }

private:
    TempDir FDir;
    bool FMounted = false;
};

TEST_F(SmallFileSystem, WriteCountsOnlyBytesThatReachedTheFile) {
    const std::string first(40'000, 'a'), second(100'000, 'b');
    int64_t size;
    {
        TLFNFileStream s(File().string(), fmCreate, false, 131072);
        // 40,000 bytes fit in the first block, so nothing has reached the file yet.
        ASSERT_EQ(WriteAll(s, first), 40'000);
        // The block fills at 131,072 bytes and the file system takes only part of it.
        const int32_t written = WriteAll(s, second);
        size = static_cast<int64_t>(fs::file_size(File()));
        ASSERT_GT(size, 40'000);
        ASSERT_LT(size, 131'072);
        // written counts only bytes of second that reached the file: the file size minus the
        // 40,000 of first, which went out in the same block write.
        EXPECT_EQ(written, size - 40'000);
        EXPECT_EQ(s.Position(), size);
        EXPECT_TRUE(s.WriteFailed());
        EXPECT_FALSE(s.Flush());
    }
    const std::string bytes = FileBytes(File());
    // The file holds exactly the first size bytes of everything written, in order.
    EXPECT_EQ(bytes, (first + second).substr(0, static_cast<size_t>(size)));
}

TEST_F(SmallFileSystem, FlushReportsPendingBytesThatDidNotFit) {
    TLFNFileStream s(File().string(), fmCreate, true, 131072);
    EXPECT_EQ(WriteAll(s, std::string(100'000, 'c')), 100'000); // all of it still buffered
    EXPECT_EQ(fs::file_size(File()), 0u);
    // The explicit Flush sends the 100,000 pending bytes to a 64 KiB file system, which takes only
    // part of them.
    EXPECT_FALSE(s.Flush());
    EXPECT_TRUE(s.WriteFailed());
    EXPECT_LT(fs::file_size(File()), 100'000u);
}

} // namespace
