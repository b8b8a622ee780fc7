/*
 * Checks the helpers from support/paths.h one group per test: 64-bit min and max, percentages that
 * round halves to even and stay within 0 to 100, leading and trailing characters, in-place slash
 * conversion and conversions between strings and character buffers. The tests that touch the file
 * system run in a fresh directory that the TempDir fixture makes before each test and removes
 * afterwards. They cover directory creation, file and directory checks and volume labels.
 * Table-driven tests wrap each row in SCOPED_TRACE, so a failure names its case.
 */
#include "support/paths.h"

#include "platform/exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the extremes of int64_t, mixed signs, and equal arguments, where either argument is the
// answer.
TEST(Paths, Min64AndMax64) {
    EXPECT_EQ(Min64(INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(Min64(5, -5), -5);
    EXPECT_EQ(Max64(INT64_MIN, INT64_MAX), INT64_MAX);
    EXPECT_EQ(Max64(5, -5), 5);
    EXPECT_EQ(Min64(7, 7), 7);
}

TEST(Paths, PercentagesRoundHalvesToEvenAndStopAt100) {
    struct Case {
        const char* Why;
        int64_t Total, Done;
        int Expected;
    } Cases[] = {
        {"exact quarter", 200, 50, 25},
        {"12.5 goes down to the even 12", 8, 1, 12},
        {"37.5 goes up to the even 38", 8, 3, 38},
        {"62.5 goes down to 62", 8, 5, 62},
        {"87.5 goes up to 88", 8, 7, 88},
        {"one third", 3, 1, 33},
        {"two thirds", 3, 2, 67},
        {"just below the whole rounds to 100", 32769, 32768, 100},
        {"nothing done", 100, 0, 0},
        {"done beyond the total", 10, 20, 100},
        {"zero total", 0, 5, 0},
        {"negative total", -10, 5, 0},
        {"largest 32-bit operands", INT32_MAX, INT32_MAX, 100},
        {"largest 32-bit done of a small total", 1, INT32_MAX, 100},
    };
    // Each row goes through both functions, but their argument order differs: FilePercent takes
    // the total first, TotalPercent takes what is done first.
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Why);
        // Every row's values fit in int32_t, the INT32_MAX rows included, so the casts hand
        // FilePercent the same numbers as TotalPercent.
        EXPECT_EQ(FilePercent(static_cast<int32_t>(c.Total), static_cast<int32_t>(c.Done)),
                  c.Expected);
        EXPECT_EQ(TotalPercent(c.Done, c.Total), c.Expected);
    }
    // 64-bit totals beyond any 32-bit range, and a Done whose percentage overflows 64 bits.
    EXPECT_EQ(TotalPercent(int64_t{1} << 40, int64_t{1} << 41), 50);
    // 2^40 of 2^43 is exactly 12.5, a half, so it goes to the even 12. The next line adds one to
    // the done count, which lifts it just past the half to 13.
    EXPECT_EQ(TotalPercent(int64_t{1} << 40, int64_t{1} << 43), 12);
    EXPECT_EQ(TotalPercent((int64_t{1} << 40) + 1, int64_t{1} << 43), 13); // just above the half
    // Done times 100 does not fit in 64 bits in these two cases, yet both must give 100.
    EXPECT_EQ(TotalPercent(INT64_MAX, 1), 100);
    EXPECT_EQ(TotalPercent(INT64_MAX, INT64_MAX), 100);
}

TEST(Paths, PercentagesOfAFileWrittenIn32KiBlocks) {
    // A 262,144-byte file is written in eight buffers; the halves go to the even neighbour.
    std::vector<int> Reported;
    // Eight steps of 32,768 up to 262,144 inclusive. The first step is 12.5% (12), the third 37.5%
    // (38), and the last exactly 100.
    for (int32_t Done = 32768; Done <= 262144; Done += 32768)
        Reported.push_back(FilePercent(262144, Done));
    EXPECT_EQ(Reported, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
}

// An N beyond the length gives the whole text. Zero or a negative N gives an empty result, and an
// empty text gives an empty result for any N.
TEST(Paths, FirstAndLastChars) {
    struct Case {
        std::string Text;
        int N;
        const char* First;
        const char* Last;
    } Cases[] = {
        {"ab", 3, "ab", "ab"},       {"ab", 2, "ab", "ab"},
        {"ab", 1, "a", "b"},         {"ab", 0, "", ""},
        {"ab", -1, "", ""},          {"", 1, "", ""},
        {"C:\\dir\\", 1, "C", "\\"}, {"PKBACK# 001", 3, "PKB", "001"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Text + " / " + std::to_string(c.N));
        EXPECT_EQ(FirstChars(c.Text, c.N), c.First);
        EXPECT_EQ(LastChars(c.Text, c.N), c.Last);
    }
}

TEST(Paths, ForwardToBackSlashesStopsAtTheFirstNul) {
    // The buffer holds ten characters plus the terminator, 11 bytes. Only the part before the
    // embedded NUL is converted, so "d/e" keeps its slash. The returned pointer is the buffer
    // itself, which shows the conversion is done in place.
    char Buffer[] = "a/b//c\0d/e";
    EXPECT_EQ(ForwardToBackSlashes(Buffer), Buffer);
    EXPECT_EQ(std::string(Buffer, sizeof Buffer), std::string("a\\b\\\\c\0d/e\0", 11));
    char Empty[] = "";
    EXPECT_STREQ(ForwardToBackSlashes(Empty), "");
    // A null pointer comes back as null instead of being dereferenced.
    EXPECT_EQ(ForwardToBackSlashes(nullptr), nullptr);
}

TEST(Paths, StringsAndBuffers) {
    // The text ends with bytes above 0x7F, so the buffer round trip must keep such bytes
    // unchanged.
    const std::string Text = "comment \xE9\x81";
    EXPECT_EQ(StringAsBuffer(Text), Text.c_str()); // a view, not a copy
    // An empty string still gives a valid empty C string, not null.
    EXPECT_STREQ(StringAsBuffer(std::string()), "");

    // The copy is a separate allocation owned by the unique_ptr. It holds the text and its
    // terminating NUL, which is why the memcmp below compares size() + 1 bytes.
    std::unique_ptr<char[]> Copy = StringToNewBuffer(Text);
    ASSERT_NE(Copy, nullptr);
    EXPECT_NE(Copy.get(), Text.c_str());
    EXPECT_EQ(std::memcmp(Copy.get(), Text.c_str(), Text.size() + 1), 0);
    EXPECT_EQ(BufferToString(Copy.get()), Text);

    // An empty string yields no buffer at all. BufferToString maps both null and "" back to an
    // empty string.
    EXPECT_EQ(StringToNewBuffer(std::string()), nullptr);
    EXPECT_EQ(BufferToString(nullptr), "");
    EXPECT_EQ(BufferToString(""), "");
}

// A fresh directory under the temporary directory, removed with everything in it.
class TempDir : public ::testing::Test {
protected:
    // TMPDIR is used when it is set and not empty, otherwise /tmp. mkdtemp replaces the XXXXXX in
    // Pattern in place, so Pattern then names the directory it created.
    void SetUp() override {
        const char* Base = std::getenv("TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/nox-paths-XXXXXX";
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Dir = Pattern;
    }
    void TearDown() override {
        // Dir stays empty when SetUp failed, and then nothing is removed. The path is
        // single-quoted for the shell.
        if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
    }
    std::string Dir;
};

// Check is the path with doubled and trailing separators removed. The rows run in order, so the
// second row builds below the a/b made by the first.
TEST_F(TempDir, MakeDirectoriesCreatesEveryMissingLevel) {
    struct Case {
        const char* Why;
        std::string Path;
        std::string Check;
    } Cases[] = {
        {"three new levels", Dir + "/a/b/c", Dir + "/a/b/c"},
        {"below an existing level, with a trailing slash", Dir + "/a/b/d/", Dir + "/a/b/d"},
        {"doubled separators", Dir + "/x//y///", Dir + "/x/y"},
        {"one-character names", Dir + "/q/r", Dir + "/q/r"},
        {"an existing directory", Dir, Dir},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Why);
        MakeDirectories(c.Path);
        EXPECT_TRUE(IsDirectory(c.Check));
    }
    // The root already exists, so no level needs creating and nothing may be thrown.
    EXPECT_NO_THROW(MakeDirectories("/"));
}

TEST_F(TempDir, MakeDirectoriesCreatesShortRelativePathsInTheWorkingDirectory) {
    char Saved[PATH_MAX];
    ASSERT_NE(::getcwd(Saved, sizeof Saved), nullptr);
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
    // Any drive number gives the working directory.
    EXPECT_EQ(CurrentDirOf(0), Dir);
    EXPECT_EQ(CurrentDirOf(3), Dir); // Linux has one working directory for every "drive"
    MakeDirectories("ab/cd");
    MakeDirectories("e");
    // The relative names only resolve while Dir is the working directory, so the result is taken
    // before the working directory is restored.
    const bool Created = IsDirectory("ab/cd") && IsDirectory("e");
    ASSERT_EQ(::chdir(Saved), 0);
    EXPECT_TRUE(Created);
}

// Only an empty path raises EInOutError with this message.
TEST_F(TempDir, MakeDirectoriesReportsOnlyAnEmptyPath) {
    try {
        MakeDirectories("");
        ADD_FAILURE() << "an empty path must raise";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Unable to create directory");
    }
    // A level that cannot be created (a file stands in its way) is left to the caller to find.
    std::ofstream(Dir + "/file") << "x";
    EXPECT_NO_THROW(MakeDirectories(Dir + "/file/sub"));
    EXPECT_FALSE(IsDirectory(Dir + "/file/sub"));
}

// IsFile is false for directories, for missing paths and for the empty path. IsDirectory is false
// for files and missing paths.
TEST_F(TempDir, IsFileAndIsDirectory) {
    std::ofstream(Dir + "/f") << "x";
    EXPECT_TRUE(IsFile(Dir + "/f"));
    EXPECT_FALSE(IsDirectory(Dir + "/f"));
    EXPECT_TRUE(IsDirectory(Dir));
    EXPECT_FALSE(IsFile(Dir));
    EXPECT_FALSE(IsFile(Dir + "/missing"));
    EXPECT_FALSE(IsDirectory(Dir + "/missing"));
    EXPECT_FALSE(IsFile(""));
}

TEST_F(TempDir, VolumeLabelOfAPathThatIsNotThereIsEmpty) {
    EXPECT_EQ(VolumeLabelOf(Dir + "/missing/"), "");
    // At most 13 characters of up to 4 UTF-8 bytes each gives at most 52 bytes.
    EXPECT_LE(VolumeLabelOf(Dir).size(), 13u * 4); // at most 13 characters of UTF-8
}

} // namespace
