// Conformance of noxunzip with Info-ZIP unzip: archives made at test time by Info-ZIP zip,
// 7-Zip and Python's zipfile, and crafted ones with the oddities real archives carry, are
// extracted by both; the trees must be identical byte for byte. Entry sizes sit on both sides
// of every buffer of the engine: the 32 KiB output window and input chunk, the 128 KiB stream
// buffer, and twice that.
#include "tooltest.h"

using namespace tooltest;
using testutil::CraftEntry;
using testutil::CraftZip;
using testutil::MustRun;
using testutil::MustRunPython;

namespace {

constexpr size_t EntrySizes[] = {0, 1, 32767, 32768, 32769, 131071, 131072, 131073, 262144};

// The tree every made archive holds: entries of every boundary size, as text (long matches,
// dynamic blocks) and as noise (stored blocks, literal runs), in nested directories, with an
// empty directory. Names are ASCII: names outside ASCII are covered by the Python archives,
// which flag them as UTF-8 (Info-ZIP zip on Linux stores them unflagged).
class Conformance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Source = std::make_unique<TempDir>("noxconf-src");
        const fs::path root = Source->Path();
        fs::create_directories(root / "sizes");
        fs::create_directories(root / "docs" / "deep" / "er");
        fs::create_directories(root / "empty");
        uint32_t seed = 1;
        for (size_t size : EntrySizes) {
            WriteFile((root / "sizes" / ("text_" + std::to_string(size))).string(),
                      Filler(size, seed++, true));
            WriteFile((root / "sizes" / ("noise_" + std::to_string(size))).string(),
                      Filler(size, seed++, false));
        }
        WriteFile((root / "docs" / "readme.txt").string(), "Read me first.\n");
        WriteFile((root / "docs" / "deep" / "er" / "nested.txt").string(), Filler(5000, 99, true));
    }
    static void TearDownTestSuite() { Source.reset(); }

    // Extracts Archive with noxunzip and with unzip (from Reference, when the archive itself is
    // not one unzip reads), and compares the trees; noxunzip t must pass on it too.
    void ExpectSameAsUnzip(const std::string& Archive, const std::string& Reference = {},
                           const std::vector<std::string>& Options = {}) {
        const std::string mine = Work / "mine";
        const std::string theirs = Work / "theirs";
        fs::remove_all(mine);
        fs::remove_all(theirs);
        UnzipInto(Reference.empty() ? Archive : Reference, theirs);
        ASSERT_EQ(ReadTree(theirs).count("sizes/noise_262144"), 1u) << "unzip gave no tree";

        std::vector<std::string> args = {"x", Archive, "-d", mine, "-q"};
        args.insert(args.end(), Options.begin(), Options.end());
        const ToolResult x = RunTool(args);
        ASSERT_EQ(x.Status, 0) << Show(x);
        EXPECT_EQ(x.Err, "");
        EXPECT_EQ(TreeDiff(ReadTree(theirs), ReadTree(mine)), "");

        std::vector<std::string> targs = {"t", Archive, "-q"};
        targs.insert(targs.end(), Options.begin(), Options.end());
        const ToolResult t = RunTool(targs);
        EXPECT_EQ(t.Status, 0) << Show(t);
    }

    static std::unique_ptr<TempDir> Source;
    TempDir Work{"noxconf"};
};

std::unique_ptr<TempDir> Conformance::Source;

// Writes the source tree with zipfile, every other file stored, with explicit directory
// entries and UTF-8 names; with "unseekable" it writes through a stream that cannot seek, so
// that every entry gets a data descriptor.
const char* const PythonWriter = R"(
import io, os, sys, zipfile
src, out, mode = sys.argv[1], sys.argv[2], sys.argv[3]

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
    def seekable(self): return False
    def tell(self): raise OSError("unseekable")

target = open(out, "wb")
z = zipfile.ZipFile(Unseekable(target) if mode == "unseekable" else target, "w")
n = 0
for dirpath, dirnames, filenames in sorted(os.walk(src)):
    dirnames.sort()
    rel = os.path.relpath(dirpath, src)
    if rel != ".":
        z.writestr(zipfile.ZipInfo(rel + "/", (2024, 5, 6, 7, 8, 10)), b"")
    for name in sorted(filenames):
        path = os.path.join(dirpath, name)
        arc = os.path.normpath(os.path.join(rel, name))
        z.write(path, arc, zipfile.ZIP_STORED if n % 2 else zipfile.ZIP_DEFLATED)
        n += 1
z.writestr("unicode/na\u00efve \u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c.txt", "names flagged UTF-8\n".encode(),
           zipfile.ZIP_DEFLATED)
z.writestr("unicode/\u0436\u0443\u0440\u043d\u0430\u043b/", b"")
z.close()
target.close()
)";

} // namespace

TEST_F(Conformance, ArchivesMadeByPeersExtractLikeUnzip) {
    struct Row {
        const char* What;
        std::string Command; // run in the source directory; writes the archive $OUT
    };
    const Row rows[] = {
        {"zip -0", "zip -qr -0 \"$OUT\" ."},
        {"zip -1", "zip -qr -1 \"$OUT\" ."},
        {"zip -6", "zip -qr -6 \"$OUT\" ."},
        {"zip -9 with an archive comment",
         "printf 'made for the conformance test\\n' | zip -qr -9 -z \"$OUT\" ."},
        {"zip -9 with entry comments",
         "zip -qr -9 \"$OUT\" . && printf 'one\\ntwo\\n' | zip -qc \"$OUT\" docs/readme.txt "
         "sizes/text_1"},
        {"7zz -mx=0", "7zz a -bd -bso0 -tzip -mx=0 \"$OUT\" ."},
        {"7zz -mx=1", "7zz a -bd -bso0 -tzip -mx=1 \"$OUT\" ."},
        {"7zz -mx=5", "7zz a -bd -bso0 -tzip -mx=5 \"$OUT\" ."},
        {"7zz -mx=9", "7zz a -bd -bso0 -tzip -mx=9 \"$OUT\" ."},
        {"python stored and deflated, directory entries, UTF-8 names",
         "/usr/bin/python3 -c " + Quote(PythonWriter) + " . \"$OUT\" seekable"},
        {"python through an unseekable stream (data descriptors)",
         "/usr/bin/python3 -c " + Quote(PythonWriter) + " . \"$OUT\" unseekable"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        const std::string archive = Work / ("made" + std::to_string(n++) + ".zip");
        MustRun("OUT=" + Quote(archive) + " && " + row.Command, Source->Path().string());
        ExpectSameAsUnzip(archive);
    }
}

TEST_F(Conformance, SplitSetsAndStubsExtractLikeUnzip) {
    const std::string src = Source->Path().string();
    {
        SCOPED_TRACE("zip -s: parts .z01, .z02... and the last part under .zip");
        const std::string set = Work / "split.zip";
        MustRun("zip -qr -6 -s 128k " + Quote(set) + " .", src);
        ASSERT_TRUE(fs::exists(Work / "split.z02")) << "the set should have several parts";
        // unzip reads no split set, and zip -s 0 joins sets whose entries span parts wrongly,
        // so the reference is the same tree zipped in one piece by the same zip.
        const std::string joined = Work / "whole.zip";
        MustRun("zip -qr -6 " + Quote(joined) + " .", src);
        ExpectSameAsUnzip(set, joined);
    }
    {
        SCOPED_TRACE("7-Zip volumes: one archive cut into pieces .zip.001, .zip.002...");
        const std::string pieces = Work / "cut.zip";
        MustRun("7zz a -bd -bso0 -tzip -mx=5 -v200k " + Quote(pieces) + " .", src);
        ASSERT_TRUE(fs::exists(Work / "cut.zip.003")) << "the set should have several pieces";
        const std::string whole = Work / "whole7.zip";
        MustRun("cat " + Quote(pieces) + ".0* > " + Quote(whole));
        ExpectSameAsUnzip(pieces + ".001", whole);
    }
    {
        SCOPED_TRACE("a stub in front, offsets adjusted by zip -A");
        const std::string plain = Work / "plain.zip";
        const std::string sfx = Work / "sfx.zip";
        MustRun("zip -qr -6 " + Quote(plain) + " .", src);
        WriteFile(sfx, Filler(7000, 5, false) + ReadFile(plain));
        MustRun("zip -qA " + Quote(sfx));
        ExpectSameAsUnzip(sfx);
    }
}

TEST_F(Conformance, CraftedArchivesExtractLikeUnzip) {
    const std::vector<CraftEntry> entries = {
        Stored("first.txt", "the first entry\n"),
        Stored("dir/second.bin", Filler(40000, 3, false)),
        Stored("dir/sub/third.txt", Filler(1000, 4, true)),
    };
    const testutil::CraftedZip plain = CraftZip(entries, "an archive comment");

    // Two central records naming the same local header: the engine rebuilds its directory
    // from the local headers.
    std::string duplicated = plain.Bytes.substr(0, plain.CentralOffset);
    const std::string firstRecord = testutil::CentralRecord(entries[0], plain.LocalOffsets[0]);
    const std::string central = firstRecord + plain.Central;
    duplicated += central + testutil::EndRecord(4, static_cast<uint32_t>(central.size()),
                                                plain.CentralOffset);

    Tree truth;
    truth["dir"] = truth["dir/sub"] = "<dir>";
    for (const CraftEntry& e : entries)
        truth[e.Name] = e.Data;

    struct Row {
        const char* What;
        std::string Bytes;
        std::vector<std::string> Options;
        bool UnzipReads; // unzip refuses two records of one entry as a possible zip bomb
    };
    const Row rows[] = {
        {"a plain crafted archive", plain.Bytes, {}, true},
        {"a stub in front, offsets not adjusted",
         CraftZip(entries, {}, Filler(5000, 6, false), false).Bytes,
         {},
         true},
        {"more than 64 KiB after the end record, rebuilt from the local headers",
         plain.Bytes + std::string(70000, '\0'),
         {"--incomplete=bad"},
         true},
        {"duplicate central records", duplicated, {}, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        const std::string archive = Work / ("crafted" + std::to_string(n++) + ".zip");
        WriteFile(archive, row.Bytes);
        const std::string mine = Work / "mine";
        fs::remove_all(mine);
        std::vector<std::string> args = {"x", archive, "-d", mine, "-q"};
        args.insert(args.end(), row.Options.begin(), row.Options.end());
        const ToolResult x = RunTool(args);
        ASSERT_EQ(x.Status, 0) << Show(x);
        const Tree tree = ReadTree(mine);
        EXPECT_EQ(TreeDiff(truth, tree), "");
        if (row.UnzipReads) {
            // unzip warns (status 1) about most of these and extracts all the same.
            const std::string theirs = Work / "theirs";
            fs::remove_all(theirs);
            std::string output;
            EXPECT_LE(testutil::Run("unzip -qq -o " + Quote(archive) + " -d " + Quote(theirs), {},
                                    &output),
                      1)
                << output;
            EXPECT_EQ(TreeDiff(ReadTree(theirs), tree), "");
        }
    }
}

TEST_F(Conformance, TraversalNamesStayInsideTheTarget) {
    // Each name tries another way out of the target; unzip strips them the same way.
    const std::vector<CraftEntry> entries = {
        Stored("../evil.txt", "1"),
        Stored("../../evil2.txt", "2"),
        Stored("/noxunzip-evil/evil3.txt", "3"),
        Stored("a/../../evil4.txt", "4"),
        Stored("a/./b/../../../evil5.txt", "5"),
        Stored("ok.txt", "6"),
    };
    const std::string archive = Work / "traversal.zip";
    WriteFile(archive, CraftZip(entries).Bytes);
    // The target is two levels down, so that a name climbing one or two levels would land
    // inside Work, where it can be seen.
    const std::string target = Work / "level1/level2/target";
    const std::string theirs = Work / "theirs";
    std::string output;
    testutil::Run("unzip -qq -o " + Quote(archive) + " -d " + Quote(theirs), {}, &output);

    const ToolResult x = RunTool({"x", archive, "-d", target, "-q"});
    ASSERT_EQ(x.Status, 0) << Show(x);
    const ToolResult t = RunTool({"t", archive, "-q"});
    EXPECT_EQ(t.Status, 0) << Show(t);
    EXPECT_EQ(TreeDiff(ReadTree(theirs), ReadTree(target)), "");
    // Nothing but the target's own directories and unzip's tree outside the target.
    for (const auto& [path, data] : ReadTree(Work.Path().string())) {
        const bool allowed =
            path == "traversal.zip" || path.rfind("theirs", 0) == 0 || path.rfind("level1", 0) == 0;
        EXPECT_TRUE(allowed) << "written outside the target: " << path;
        if (path.rfind("level1", 0) == 0 && path.rfind("level1/level2/target", 0) != 0) {
            EXPECT_EQ(data, "<dir>") << "written outside the target: " << path;
        }
    }
    EXPECT_FALSE(fs::exists("/noxunzip-evil"));
}
