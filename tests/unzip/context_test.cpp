// The extraction context's input and output layer: chunked reading with its premature end and
// split-archive continuation, decryption per chunk, the bit readers, and the output buffer
// with its size check, CRC and progress events.
#include "testutil.h"

#include "platform/host.h"
#include "platform/stream.h"
#include "support/bufferstream.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/crc32.h"
#include "unzip/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bytes that differ from position to position, so that a chunk out of place shows.
std::string Pattern(size_t N) {
    std::string s(N, '\0');
    uint32_t x = 0x1234567u;
    for (size_t i = 0; i < N; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 23);
    }
    return s;
}

// An output stream that takes one byte less than it is given, as a full disk would.
class TShortWriteStream : public TMemoryStream {
public:
    int32_t Write(const void* Buffer, int32_t Count) override {
        return TMemoryStream::Write(Buffer, Count > 0 ? Count - 1 : 0);
    }
};

// A component with one entry in its working copy, a context on it, the entry's data in an
// in-memory archive stream and the events recorded.
struct TRig {
    TZipExtractor Zip;
    std::unique_ptr<TUnZipContext> Ctx;
    TMemoryStream Archive;
    TMemoryStream Output;
    std::vector<int> FilePercents;
    std::vector<int> TotalPercents;

    TRig(const std::string& ArchiveBytes, int32_t CompressedSize, int32_t UncompressedSize,
         int Flags = 0)
        : Archive(ArchiveBytes) {
        Zip.SetDoProcessMessages(false);
        Zip.FCurrentEntry.Flags = static_cast<int16_t>(Flags);
        Zip.FCurrentEntry.CompressedSize = CompressedSize;
        Zip.FCurrentEntry.UncompressedSize = UncompressedSize;
        Zip.OnFilePercentDone = [this](TZipExtractor&, int32_t P) { FilePercents.push_back(P); };
        Ctx = std::make_unique<TUnZipContext>(Zip);
        Ctx->ArchiveStream = &Archive;
        Ctx->OutStream = &Output;
        Ctx->ResetForEntry();
    }
    void RecordTotals() {
        Zip.OnTotalPercentDone = [this](TZipExtractor&, int32_t P) { TotalPercents.push_back(P); };
    }
    uint32_t Crc() const { return ~Zip.FRunningCRC; }
    // Every byte ReadByte delivers until it reports the end.
    std::string ReadAll() {
        std::string got;
        uint16_t b = 0;
        while (Ctx->ReadByte(b) == 8)
            got += static_cast<char>(b);
        return got;
    }
};

struct TMessageCounter {
    int Calls = 0;
    std::function<void()> Saved;
    TMessageCounter() : Saved(platform::Host().ProcessMessages) {
        platform::Host().ProcessMessages = [this] { ++Calls; };
    }
    ~TMessageCounter() { platform::Host().ProcessMessages = Saved; }
};

} // namespace

TEST(Context, StoredEntriesReportProgressPerBuffer) {
    struct Row {
        const char* What;
        int32_t Size;
        std::vector<int> Expected;
    };
    const Row rows[] = {
        {"an empty entry raises nothing", 0, {}},
        {"one full buffer", 32768, {100}},
        {"one byte more: 32768 of 32769 rounds to 100", 32769, {100, 100}},
        {"halves round to the even neighbour", 262144, {12, 25, 38, 50, 62, 75, 88, 100}},
        {"a short last buffer", 40000, {82, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        const std::string data = Pattern(static_cast<size_t>(row.Size));
        TRig rig(data, row.Size, row.Size);
        rig.Ctx->ExtractStored();
        EXPECT_EQ(rig.FilePercents, row.Expected);
        EXPECT_EQ(rig.Output.Data(), data);
        EXPECT_EQ(rig.Crc(), testutil::Crc32(data));
        EXPECT_EQ(rig.Ctx->BytesOut, row.Size);
        EXPECT_EQ(rig.Zip.FTotalDone, 0) << "advanced only while OnTotalPercentDone is assigned";
    }
}

TEST(Context, TotalPercentFollowsTheRun) {
    // The entry is half of the run; the totals continue from what earlier entries wrote.
    const std::string data = Pattern(262144);
    TRig rig(data, 262144, 262144);
    rig.RecordTotals();
    rig.Zip.FTotalBytes = 524288;
    rig.Ctx->ExtractStored();
    EXPECT_EQ(rig.TotalPercents, (std::vector<int>{6, 12, 19, 25, 31, 38, 44, 50}));
    EXPECT_EQ(rig.Zip.FTotalDone, 262144);
}

TEST(Context, OutputBeyondTheEntrySizeIsRefused) {
    struct Row {
        const char* What;
        int32_t Compressed;
        int32_t Uncompressed;
        size_t Written; // bytes that reached the file before the refusal
    };
    const Row rows[] = {
        {"the first buffer is already too big", 100, 50, 0},
        {"the second buffer would pass the size", 40000, 35000, 32768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        const std::string data = Pattern(static_cast<size_t>(row.Compressed));
        TRig rig(data, row.Compressed, row.Uncompressed);
        try {
            rig.Ctx->ExtractStored();
            ADD_FAILURE() << "no exception";
        } catch (const EBiggerThanUncompressed& e) {
            EXPECT_STREQ(e.what(), "File is larger than uncompressed size!");
        }
        EXPECT_EQ(rig.Output.Data(), data.substr(0, row.Written));
        EXPECT_EQ(rig.FilePercents.size(), row.Written / 32768);
        // The refused buffer stays where it was.
        EXPECT_EQ(rig.Ctx->OutCount, row.Compressed - static_cast<int32_t>(row.Written));
    }
}

TEST(Context, ShortWriteIsReported) {
    const std::string data = Pattern(1000);
    TRig rig(data, 1000, 1000);
    TShortWriteStream out;
    rig.Ctx->OutStream = &out;
    try {
        rig.Ctx->ExtractStored();
        ADD_FAILURE() << "no exception";
    } catch (const ECantWriteUCF& e) {
        EXPECT_STREQ(e.what(), "Cant write uncompressed file");
    }
    EXPECT_TRUE(rig.FilePercents.empty());
    EXPECT_EQ(rig.Zip.FRunningCRC, 0xFFFFFFFFu) << "bytes not written are not checksummed";
}

TEST(Context, OutByteAndFlushWindowFlushFullBuffers) {
    TRig rig("", 0, 100000);
    for (int i = 0; i < 32769; ++i)
        rig.Ctx->OutByte(static_cast<uint8_t>(i));
    EXPECT_EQ(rig.Output.Data().size(), 32768u);
    EXPECT_EQ(rig.Ctx->OutCount, 1);
    // The window goes in behind the waiting byte: one buffer fills, the rest waits.
    std::memset(rig.Ctx->WorkArea.get(), 'w', WindowSize);
    rig.Ctx->FlushWindow(WindowSize);
    EXPECT_EQ(rig.Output.Data().size(), 65536u);
    EXPECT_EQ(rig.Ctx->OutCount, 1);
    rig.Ctx->FlushOutput();
    EXPECT_EQ(rig.Output.Data().size(), 65537u);
    EXPECT_TRUE(rig.Output.Data().substr(32768) == std::string(1, '\0') + std::string(32768, 'w'))
        << "the byte that waited, then the window";
    EXPECT_EQ(rig.FilePercents, (std::vector<int>{33, 66, 66}));
}

TEST(Context, ReadingPastTheEndOfTheData) {
    // Three bytes in the archive, two of them the entry's.
    TRig rig("AB!", 2, 2);
    uint16_t b = 0;
    EXPECT_EQ(rig.Ctx->ReadByte(b), 8);
    EXPECT_EQ(b, 'A');
    EXPECT_EQ(rig.Ctx->ReadByte(b), 8);
    EXPECT_EQ(b, 'B');
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rig.Ctx->ReadByte(b), 0);
        EXPECT_EQ(b, 'B') << "B stays unchanged";
        EXPECT_EQ(rig.Ctx->CompLeft, -i);
    }

    // NeedBits goes on feeding the last byte it fetched.
    TRig again("AB!", 2, 2);
    uint32_t bits = 0;
    uint16_t count = 0;
    again.Ctx->NeedBits(16, bits, count);
    EXPECT_EQ(bits, 0x4241u);
    bits = 0;
    count = 0;
    again.Ctx->NeedBits(16, bits, count);
    EXPECT_EQ(bits, 0x4242u);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(again.Ctx->CompLeft, -2);
}

TEST(Context, SharedBitBuffer) {
    TRig rig("\x5A\xC3", 2, 2);
    uint16_t x = 0;
    rig.Ctx->ReadBits(4, x);
    EXPECT_EQ(x, 0xA);
    EXPECT_EQ(rig.Ctx->ZipEOF, 0);
    EXPECT_EQ(rig.Ctx->BitCount, 12) << "both bytes arrive at the first fill";
    rig.Ctx->ReadBits(8, x);
    EXPECT_EQ(x, 0x35);
    rig.Ctx->ReadBits(8, x);
    EXPECT_EQ(x, 0xC) << "the last 4 bits, then nothing";
    EXPECT_EQ(rig.Ctx->ZipEOF, -1);
    EXPECT_EQ(rig.Ctx->BitCount, static_cast<uint16_t>(-4)) << "the count wraps at the end";
    rig.Ctx->ReadBits(16, x);
    EXPECT_EQ(x, 0) << "a wrapped count yields zero bits";
}

TEST(Context, ChunksAndMessageProcessing) {
    // 70,000 bytes come in three chunks, each announced by one round of message processing.
    const std::string data = Pattern(70000);
    for (bool process : {true, false}) {
        SCOPED_TRACE(process ? "DoProcessMessages on" : "DoProcessMessages off");
        TMessageCounter counter;
        TRig rig(data + "tail", 70000, 70000);
        rig.Zip.SetDoProcessMessages(process);
        EXPECT_EQ(rig.ReadAll(), data);
        EXPECT_EQ(rig.Zip.FCurrentEntry.CompressedSize, 0);
        EXPECT_EQ(counter.Calls, process ? 3 : 0);

        TMessageCounter storedCounter;
        TRig stored(data, 70000, 70000);
        stored.Zip.SetDoProcessMessages(process);
        stored.Ctx->ExtractStored();
        EXPECT_EQ(storedCounter.Calls, process ? 3 : 0);
    }
}

TEST(Context, PrematureEndOfTheArchive) {
    const std::string data = Pattern(40000);
    struct Row {
        const char* What;
        bool Stored;       // ExtractStored, else ReadByte
        uint16_t ThisDisk; // 0: not split
        bool Handler;      // OnGetNextDisk assigned
        int32_t Disks;     // parts in the set
        int32_t Current;   // the part being read, from 0
    };
    const Row rows[] = {
        {"byte reader, archive not split", false, 0, true, 1, 0},
        {"stored copy, archive not split", true, 0, true, 1, 0},
        {"split archive without a next-disk handler", false, 1, false, 2, 0},
        {"data running past the last part of a split set", true, 1, true, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // The archive holds 30,000 of the entry's 40,000 bytes.
        TRig rig(data.substr(0, 30000), 40000, 40000);
        rig.Zip.FEndRecord.ThisDisk = row.ThisDisk;
        rig.Zip.FDiskCount = row.Disks;
        rig.Zip.FCurrentDisk = row.Current;
        int asked = 0;
        if (row.Handler)
            rig.Zip.OnGetNextDisk = [&](TZipExtractor&, int32_t, std::string&) { ++asked; };
        else
            rig.Zip.OnGetNextDisk = nullptr;
        try {
            if (row.Stored)
                rig.Ctx->ExtractStored();
            else
                rig.ReadAll();
            ADD_FAILURE() << "no exception";
        } catch (const EFatalUnzipError& e) {
            EXPECT_STREQ(e.what(), "Premature end of file reached");
        }
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(rig.Output.Data().empty());
    }
}

TEST(Context, SplitArchiveContinuesOnTheNextPart) {
    // An entry of 50,000 bytes: 20,000 on the first part, the rest on the second, which goes
    // on with other bytes. Encrypted, so the chunk that joins the parts must come out whole.
    testutil::TempDir dir;
    const std::string plain = Pattern(50000);
    testutil::TestCipher cipher("secret");
    const std::string secret = cipher.Encrypt(plain);
    const std::string part2 = dir / "part2.zip";
    testutil::WriteFile(part2, secret.substr(20000) + "next entry");

    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored copy" : "byte reader");
        TRig rig(secret.substr(0, 20000), 50000, 50000, 1);
        rig.Zip.InitKeys("secret");
        rig.Zip.FEndRecord.ThisDisk = 1;
        rig.Zip.FDiskCount = 2;
        rig.Zip.FCurrentDisk = 0;
        std::vector<int> asked;
        rig.Zip.OnGetNextDisk = [&](TZipExtractor&, int32_t N, std::string& Name) {
            asked.push_back(N);
            Name = part2;
        };
        if (stored) {
            rig.Ctx->ExtractStored();
            EXPECT_EQ(rig.Output.Data(), plain);
            EXPECT_EQ(rig.Crc(), testutil::Crc32(plain));
        } else {
            EXPECT_EQ(rig.ReadAll(), plain);
        }
        EXPECT_EQ(asked, std::vector<int>{2});
        EXPECT_EQ(rig.Zip.FCurrentDisk, 1);
        EXPECT_EQ(rig.Ctx->ArchiveStream, static_cast<TStream*>(rig.Zip.FZipStream.get()));
        // The next part's stream stands right behind the entry's data.
        char next[10];
        EXPECT_EQ(rig.Ctx->ArchiveStream->Read(next, 10), 10);
        EXPECT_EQ(std::string(next, 10), "next entry");
    }
}

TEST(Context, Crc32AtEveryLengthAndAlignment) {
    // Against the bit-by-bit CRC: every length to 300 at every alignment within 16 bytes (the
    // wide paths take 16 and 64 bytes at a time), from a preset and from a running register.
    const std::string data = Pattern(400);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n <= 300; ++n) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(n));
            ASSERT_EQ(~UpdateCRC32(0xFFFFFFFF, bytes + offset, n),
                      testutil::Crc32(data.substr(offset, n)));
            const size_t half = n / 3;
            const uint32_t split = UpdateCRC32(UpdateCRC32(0xFFFFFFFF, bytes + offset, half),
                                               bytes + offset + half, n - half);
            ASSERT_EQ(~split, testutil::Crc32(data.substr(offset, n)));
        }
    }
    EXPECT_EQ(CRCTable[0x80], 0xEDB88320u);
}
