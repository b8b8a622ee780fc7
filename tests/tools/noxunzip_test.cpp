// noxunzip end to end, run as a user runs it: exit statuses, what it says on standard error,
// what it leaves on disk (nothing outside the target, nothing damaged, nothing at all after
// t), passwords, overwrite modes, selection, and damaged archives that must end in an orderly
// way. Questions on a terminal are answered through a pseudo-terminal.
#include "tooltest.h"

#include <algorithm>
#include <pty.h>
#include <set>
#include <spawn.h>
#include <thread>

using namespace tooltest;
using testutil::CraftEntry;
using testutil::CraftZip;
using testutil::MustRun;

namespace {

// Plain substring test, used for every check on the tool's output and messages.
bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// A small tree zipped by Info-ZIP zip: text and noise, deflated and stored, in directories.
class Noxunzip : public ::testing::Test {
protected:
    // Builds a fresh src tree under Work for each test and zips it, leaving Target uncreated.
    // Several tests later zip parts of the same src with other options, so its layout is shared by
    // the whole file.
    void SetUp() override {
        const fs::path src = Work.Path() / "src";
        fs::create_directories(src / "docs");
        fs::create_directories(src / "bin");
        // Names with '/' mapped to contents. The same map gives the expected trees and the data
        // whose sizes and CRCs the listing must show.
        Files = {
            {"docs/readme.txt", "Read me.\n"},
            {"docs/Guide.TXT", Filler(20000, 1, true)},
            {"bin/tool.bin", Filler(50000, 2, false)},
            {"top.txt", Filler(3000, 3, true)},
        };
        for (const auto& [name, data] : Files)
            WriteFile((src / name).string(), data);
        Archive = Work / "sample.zip";
        // zip runs inside src, so the stored names are relative, such as docs/readme.txt. Even at
        // -9 the short readme ends up stored, as the list test checks.
        MustRun("zip -qr -9 " + Quote(Archive) + " docs bin top.txt", src.string());
        // Target is only named here. Tests that need it to exist beforehand create it.
        Target = Work / "target";
    }

    // The tree that extracting every file of the sample gives.
    Tree SampleTree() const {
        // Directories carry the "<dir>" marker that trees from ReadTree are compared against. Only
        // docs and bin are directories, and top.txt sits at the root.
        Tree t = {{"docs", "<dir>"}, {"bin", "<dir>"}};
        for (const auto& [name, data] : Files)
            t[name] = data;
        return t;
    }

    // Each test gets its own temporary directory, so archives and targets never carry over between
    // tests.
    TempDir Work{"noxe2e"};
    std::map<std::string, std::string> Files;
    std::string Archive;
    std::string Target;
};

// Sets the compression method of entry Index of a crafted archive, in its local header and
// its central record.
void SetMethod(testutil::CraftedZip& Zip, size_t Index, uint16_t Method) {
    // Writes Method little-endian, low byte first, as ZIP header fields are stored.
    auto put16 = [&](size_t At) {
        Zip.Bytes[At] = static_cast<char>(Method & 0xFF);
        Zip.Bytes[At + 1] = static_cast<char>(Method >> 8);
    };
    // In a local header the method field sits 8 bytes after the signature.
    put16(Zip.LocalOffsets[Index] + 8);
    // Starts at the first central record and hops from signature to signature Index times.
    // Searching from central + 4 skips the signature the search stands on, so Index 2 makes two
    // hops.
    size_t central = Zip.CentralOffset;
    for (size_t i = 0; i < Index; ++i)
        central = Zip.Bytes.find("PK\1\2", central + 4);
    // In a central record the method field sits 10 bytes after the signature. That is two bytes
    // later than in the local header, because the version-made-by field comes first.
    put16(central + 10);
}

// Drives noxunzip on a pseudo-terminal: each time Cue appears in its output once more, the
// next of Answers is typed. Returns the whole terminal output and the exit status.
struct TtyRun {
    // Stays -1 unless the child exited normally, which includes a child killed at the deadline.
    int Status = -1;
    std::string Output;
};

// The child gets the pseudo-terminal as its standard input, output and error. The parent reads
// everything it writes through master and types into it the same way.
TtyRun RunOnTerminal(const std::vector<std::string>& Args, const std::string& Dir,
                     const std::string& Cue, std::vector<std::string> Answers) {
    TtyRun r;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // When forkpty fails, the result is returned with Status -1 and empty output, so the caller's
    // checks fail.
    if (pid < 0) return r;
    if (pid == 0) {
        // Exit codes 126 and 127 tell a failed chdir from a failed exec. Only _exit is used after
        // the fork, so the child never runs the test process's exit handlers.
        if (::chdir(Dir.c_str()) != 0) ::_exit(126);
        ::unsetenv("NOXUNZIP_PASSWORD");
        std::vector<char*> argv{const_cast<char*>(NoxunzipPath.c_str())};
        for (const std::string& a : Args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(NoxunzipPath.c_str(), argv.data());
        ::_exit(127);
    }
    // The loop gives up after 30 seconds, and it also ends as soon as reading the master fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t answered = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        // Waits at most 200 ms at a time, so the deadline is checked even while the child is
        // silent.
        if (::poll(&fd, 1, 200) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break; // the child has gone and closed the terminal
        r.Output.append(buf, static_cast<size_t>(n));
        // Counts cues in the whole output so far rather than in this read, so a cue split across
        // two reads is still counted once it is complete.
        size_t cues = 0;
        for (size_t at = r.Output.find(Cue); at != std::string::npos;
             at = r.Output.find(Cue, at + 1))
            ++cues;
        // Types one answer per cue seen and never more answers than the list holds. Cues beyond
        // the list are left unanswered.
        while (answered < cues && answered < Answers.size()) {
            const std::string line = Answers[answered++] + "\n";
            EXPECT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

// A bare --help, and one after a command and an archive, must both print usage to standard output
// with status 0. Each fragment names a command, an option or a list of accepted values.
TEST_F(Noxunzip, HelpShowsTheWholeContract) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"x", "any.zip", "--help"}}) {
        const ToolResult r = RunTool(args);
        EXPECT_EQ(r.Status, 0) << Show(r);
        EXPECT_EQ(r.Err, "");
        for (const char* part :
             {"l|list", "t|test", "x|extract", "-d DIR", "--overwrite=MODE", "--junk-paths",
              "--root=DIR", "--sort=MODE", "--incomplete=MODE", "--password-file=FILE",
              "NOXUNZIP_PASSWORD", "-q, --quiet", "prompt | always | never | newer | older",
              "name | filename | directory | date | compressed | uncompressed | rate | none",
              "multi | bad | notazip"})
            EXPECT_TRUE(Contains(r.Out, part)) << part;
    }
}

TEST_F(Noxunzip, WrongUsageEndsWithStatus3AndSaysWhy) {
    struct Row {
        std::vector<std::string> Args;
        const char* Says;
    };
    const Row rows[] = {
        {{}, "no command"},
        {{"y", Archive}, "unknown command 'y'"},
        {{"x"}, "no archive"},
        {{"x", Archive, "--bogus"}, "unknown option --bogus"},
        {{"x", Archive, "--overwrite=sometimes"}, "invalid value 'sometimes' for --overwrite"},
        {{"x", Archive, "--overwrite"}, "--overwrite needs a value"},
        {{"l", Archive, "--sort=size"}, "invalid value 'size' for --sort"},
        {{"t", Archive, "--incomplete=maybe"}, "invalid value 'maybe' for --incomplete"},
        {{"x", Archive, "-d"}, "-d needs a directory"},
        {{"l", Archive, "docs/*"}, "list takes no patterns"},
        {{"t", Archive, "-d", Target}, "-d applies to extract only"},
        {{"l", Archive, "--junk-paths"}, "--junk-paths applies to extract only"},
        {{"x", Archive, "--password-file=" + (Work / "absent")}, "cannot read the password file"},
    };
    // Every row runs in Work, so relative names resolve there. Each row must end with status 3,
    // give its reason and point to noxunzip --help, all on standard error, with standard output
    // empty.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Says);
        const ToolResult r = RunTool(row.Args, Work.Path().string());
        EXPECT_EQ(r.Status, 3) << Show(r);
        EXPECT_TRUE(Contains(r.Err, row.Says)) << Show(r);
        EXPECT_TRUE(Contains(r.Err, "noxunzip --help")) << Show(r);
        EXPECT_EQ(r.Out, "");
    }
    // No wrong usage may get far enough to create the extraction target.
    EXPECT_FALSE(fs::exists(Target));
}

TEST_F(Noxunzip, ExtractsTestsAndListsTheSample) {
    // The summary counts the four files. The docs and bin directories are extracted too, but they
    // are not counted.
    const ToolResult x = RunTool({"x", Archive, "-d", Target});
    ASSERT_EQ(x.Status, 0) << Show(x);
    EXPECT_EQ(x.Err, "");
    EXPECT_TRUE(Contains(x.Out, "4 files extracted")) << x.Out;
    EXPECT_EQ(TreeDiff(SampleTree(), ReadTree(Target)), "");

    // The default target is the current directory.
    const std::string here = Work / "here";
    fs::create_directories(here);
    // Without -d the tree lands in the directory the tool runs in, and -q leaves standard output
    // empty.
    const ToolResult x2 = RunTool({"x", Archive, "-q"}, here);
    ASSERT_EQ(x2.Status, 0) << Show(x2);
    EXPECT_EQ(x2.Out, "");
    EXPECT_EQ(TreeDiff(SampleTree(), ReadTree(here)), "");

    const ToolResult t = RunTool({"t", Archive});
    EXPECT_EQ(t.Status, 0) << Show(t);
    EXPECT_TRUE(Contains(t.Out, "OK        docs/Guide.TXT")) << t.Out;
    EXPECT_TRUE(Contains(t.Out, "No errors: 4 files tested")) << t.Out;

    const ToolResult l = RunTool({"l", Archive});
    ASSERT_EQ(l.Status, 0) << Show(l);
    EXPECT_EQ(l.Err, "");
    // Each entry's line: its size, its method by name, its CRC, its name with '/'.
    for (const auto& [name, data] : Files) {
        SCOPED_TRACE(name);
        char crc[16];
        // The listing must show the CRC as eight lowercase hex digits, as %08x prints it.
        std::snprintf(crc, sizeof crc, "%08x", testutil::Crc32(data));
        // Each entry's line ends with a space, the name and a newline, and the search anchors on
        // that ending.
        const size_t line = l.Out.find(" " + name + "\n");
        ASSERT_NE(line, std::string::npos) << l.Out;
        // Takes the line from its start through the space before the name, so the checks below
        // look only at this entry's columns.
        const std::string text =
            l.Out.substr(l.Out.rfind('\n', line) + 1, line - l.Out.rfind('\n', line));
        // The spaces around the size keep it from matching inside a longer number.
        EXPECT_TRUE(Contains(text, " " + std::to_string(data.size()) + " ")) << text;
        EXPECT_TRUE(Contains(text, crc)) << text;
        // zip stores the short readme (deflate cannot shrink it) and deflates the rest, the
        // noise in stored blocks.
        const bool stored = name == "docs/readme.txt";
        EXPECT_TRUE(Contains(text, stored ? "  stored  " : "  deflated  ")) << text;
    }
    EXPECT_TRUE(Contains(l.Out, "4 files")) << l.Out;

    // --sort=name lists by full path, letter case ignored.
    const ToolResult sorted = RunTool({"l", Archive, "--sort=name"});
    const std::vector<std::string> order = {" bin/",           " bin/tool.bin",    " docs/",
                                            " docs/Guide.TXT", " docs/readme.txt", " top.txt"};
    // Each name is searched from where the previous one was found, so a name printed earlier than
    // expected is not found. After a miss, at stays where it was, so the remaining names are still
    // checked.
    size_t at = 0;
    for (const std::string& name : order) {
        const size_t next = sorted.Out.find(name + "\n", at);
        EXPECT_NE(next, std::string::npos) << name << " out of order:\n" << sorted.Out;
        at = next == std::string::npos ? at : next;
    }
}

TEST_F(Noxunzip, TestLeavesNothingBehind) {
    // t works in a private directory under TMPDIR; after good, failing and aborted runs alike
    // that directory is empty again, and nothing appeared in the current directory.
    const std::string tmp = Work / "tmp";
    const std::string cwd = Work / "cwd";
    fs::create_directories(tmp);
    fs::create_directories(cwd);
    std::string damaged = ReadFile(Archive);
    // readme.txt is stored, so its text lies in the archive as is. Flipping one bit there changes
    // only its data, which gives a bad CRC without touching any header.
    const size_t data = damaged.find("Read me.");
    ASSERT_NE(data, std::string::npos) << "readme.txt should be stored";
    damaged[data] ^= 0x20;
    const std::string bad = Work / "badcrc.zip";
    WriteFile(bad, damaged);
    const std::string cut = Work / "cut.zip";
    // Cut inside the last entry's data: the directory is rebuilt from the local headers and
    // the run ends early.
    WriteFile(cut, ReadFile(Archive).substr(0, ReadFile(Archive).size() / 2));

    struct Row {
        const char* What;
        std::vector<std::string> Args;
        int Status;
    };
    // Statuses as the tool uses them: 0 when everything is good, 1 when some entries failed, 2
    // when the archive could not be read through.
    const Row rows[] = {
        {"good", {"t", Archive}, 0},
        {"bad CRC", {"t", bad}, 1},
        {"cut short", {"t", cut, "--incomplete=bad"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // TMPDIR points t's private directory at tmp, and the run's working directory is cwd.
        // Anything left behind therefore shows up in one of the two.
        const ToolResult r = RunTool(row.Args, cwd, {"TMPDIR=" + tmp});
        EXPECT_EQ(r.Status, row.Status) << Show(r);
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_TRUE(fs::is_empty(cwd));
    }
}

TEST_F(Noxunzip, FailedEntriesGiveStatus1AndAreNamed) {
    // Every entry that fails is named with its reason; the good ones are extracted all the
    // same, and no failed entry leaves a file.
    std::vector<CraftEntry> entries = {
        Stored("good.txt", "fine\n"),
        Stored("crc.txt", "flipped\n"),
        Stored("d64.bin", "not decoded\n"),
        Stored("bz2.bin", "not decoded\n"),
        Stored("lzma.bin", "not decoded\n"),
        Stored("aes.bin", "not decoded\n"),
        Stored("blocked/x.txt", "a directory stands in the way\n"),
    };
    testutil::CraftedZip zip = CraftZip(entries);
    // LocalOffsets[1] + 30 + the name length lies past the 30-byte fixed part of the local header
    // and the name. The test takes that byte as crc.txt's first stored byte, and flipping one bit
    // of it leaves the recorded CRC wrong.
    zip.Bytes[zip.LocalOffsets[1] + 30 + entries[1].Name.size()] ^= 0x01;
    // Entries 2 to 5 get methods 9, 12, 14 and 99, which the tool must name deflate64, bzip2, LZMA
    // and AES. Their stored bytes stay unchanged.
    SetMethod(zip, 2, 9);
    SetMethod(zip, 3, 12);
    SetMethod(zip, 4, 14);
    SetMethod(zip, 5, 99);
    const std::string archive = Work / "failures.zip";
    WriteFile(archive, zip.Bytes);
    // A directory at blocked/x.txt keeps the entry of that name from being created as a file.
    fs::create_directories(Target + "/blocked/x.txt");

    const ToolResult r = RunTool({"x", archive, "-d", Target, "-q"});
    EXPECT_EQ(r.Status, 1) << Show(r);
    for (const char* says :
         {"crc.txt: bad CRC", "d64.bin: unsupported compression method 9 (deflate64)",
          "bz2.bin: unsupported compression method 12 (bzip2)",
          "lzma.bin: unsupported compression method 14 (LZMA)",
          "aes.bin: unsupported compression method 99 (AES)", "blocked/x.txt: cannot create file"})
        EXPECT_TRUE(Contains(r.Err, says)) << says << "\n" << Show(r);
    // One line per failure, and no "bad CRC" on top of an unsupported method.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 6) << r.Err;
    // good.txt is the only file extracted. blocked and blocked/x.txt are the directories made
    // before the run.
    EXPECT_EQ(TreeDiff({{"good.txt", "fine\n"}, {"blocked", "<dir>"}, {"blocked/x.txt", "<dir>"}},
                       ReadTree(Target)),
              "");

    // Selecting good.txt alone leaves the failing entries out, so t ends with status 0.
    const ToolResult t = RunTool({"t", archive, "good.txt"});
    EXPECT_EQ(t.Status, 0) << Show(t);
}

TEST_F(Noxunzip, UnreadableArchivesGiveStatus2WithAClearMessage) {
    const std::string text = Work / "notes.txt";
    WriteFile(text, "just some text, no archive\n");
    const std::string bigTail = Work / "tail.zip";
    // 70,000 trailing bytes push the end record more than 64 KiB from the end of the file.
    WriteFile(bigTail, ReadFile(Archive) + std::string(70000, 'x'));
    // A split set whose first part is gone.
    const std::string src = Work / "src";
    const std::string set = Work / "set.zip";
    // src holds about 73,000 bytes, zipped stored in parts of 64 KiB, giving set.z01 and a last
    // part under set.zip. Removing set.z01 leaves the first part missing.
    MustRun("zip -qr -0 -s 64k " + Quote(set) + " .", src);
    ASSERT_TRUE(fs::remove(Work / "set.z01")) << "the set should have two parts";
    // The last entry's data runs past the end of the file while the directory is intact.
    std::vector<CraftEntry> entries = {Stored("first.txt", "first\n"),
                                       Stored("last.bin", Filler(100000, 7, false))};
    testutil::CraftedZip cut = CraftZip(entries);
    const std::string endCut = Work / "endcut.zip";
    // The name last.bin has 8 characters, so the cut falls after the 30-byte header, the name and
    // 50,000 of the 100,000 data bytes. The central directory and an end record pointing at its
    // new offset follow, so the directory itself reads cleanly.
    WriteFile(endCut, cut.Bytes.substr(0, cut.LocalOffsets[1] + 30 + 8 + 50000) + cut.Central +
                          testutil::EndRecord(2, static_cast<uint32_t>(cut.Central.size()),
                                              cut.LocalOffsets[1] + 30 + 8 + 50000));
    // The central directory is where the end record says, but holds garbage.
    std::string garbled = ReadFile(Archive);
    // The first 40 bytes from the first central record on, its signature included, become 'G'.
    const size_t central = garbled.find("PK\1\2");
    for (size_t i = central; i < central + 40; ++i)
        garbled[i] = 'G';
    // Without local headers to rebuild from, the directory is lost.
    garbled.replace(0, 4, "XXXX");
    // The search starts from the beginning each time, and every hit is replaced, so the loop ends
    // once no local header signature is left.
    for (size_t at = garbled.find("PK\3\4"); at != std::string::npos; at = garbled.find("PK\3\4"))
        garbled.replace(at, 4, "XXXX");
    const std::string damagedDir = Work / "garbled.zip";
    WriteFile(damagedDir, garbled);

    struct Row {
        const char* What;
        std::vector<std::string> Args;
        std::vector<const char*> Says;
    };
    const Row rows[] = {
        {"no such file", {"x", Work / "absent.zip", "-d", Target}, {"absent.zip", "No such file"}},
        {"a directory", {"t", Work.Path().string()}, {Work.Path().c_str()}},
        {"no end record", {"l", text}, {"Incomplete Zip File", "--incomplete=bad"}},
        {"not a zip file", {"t", text, "--incomplete=notazip"}, {"not a ZIP file"}},
        {"nothing found by the scan", {"t", text, "--incomplete=bad"}, {"Not a valid zip file!"}},
        {"end record hidden by 70,000 bytes",
         {"x", bigTail, "-d", Target},
         {"Incomplete Zip File"}},
        {"missing part", {"x", set, "-d", Target}, {"Part 1 of the archive is missing"}},
        {"data cut short",
         {"x", endCut, "-d", Target},
         {"Premature end of file reached", "last.bin"}},
        {"garbled directory", {"t", damagedDir}, {"damaged archive directory"}},
    };
    // Each row starts with no Target, so any file found afterwards came from that row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        fs::remove_all(Target);
        const ToolResult r = RunTool(row.Args);
        EXPECT_EQ(r.Status, 2) << Show(r);
        for (const char* says : row.Says)
            EXPECT_TRUE(Contains(r.Err, says)) << says << "\n" << Show(r);
        EXPECT_TRUE(r.Err.rfind("noxunzip: ", 0) == 0) << r.Err;
        // Whatever was extracted before the end is whole; the entry cut short left nothing.
        for (const auto& [path, data] : ReadTree(Target))
            EXPECT_TRUE(data == "<dir>" || path == "first.txt") << path;
    }
}

TEST_F(Noxunzip, PasswordsComeFromTheFileTheEnvironmentOrNowhere) {
    const std::string src = Work / "src";
    const std::string archive = Work / "locked.zip";
    // zip -P encrypts docs and top.txt with the password. bin is left out, so the archive holds
    // three files.
    MustRun("zip -q -P 'c0rrect horse' -r " + Quote(archive) + " docs top.txt", src);
    const std::string good = Work / "good.pw";
    const std::string crlf = Work / "crlf.pw";
    const std::string wrong = Work / "wrong.pw";
    // Only the first line counts. Reading the second line, or keeping the carriage return in
    // crlf.pw, would make the password wrong.
    WriteFile(good, "c0rrect horse\nsecond line is not read\n");
    WriteFile(crlf, "c0rrect horse\r\n");
    WriteFile(wrong, "b4ttery staple\n");

    struct Row {
        const char* What;
        std::vector<std::string> Options;
        std::vector<std::string> Env;
        int Status;
        const char* Says; // on standard error, for each of the 3 entries
    };
    const Row rows[] = {
        {"no password anywhere", {}, {}, 1, ": encrypted, and no password was given"},
        {"right password in the file", {"--password-file=" + good}, {}, 0, ""},
        {"file with a CRLF line end", {"--password-file=" + crlf}, {}, 0, ""},
        {"wrong password in the file", {"--password-file=" + wrong}, {}, 1, ": password rejected"},
        {"right password in the environment", {}, {"NOXUNZIP_PASSWORD=c0rrect horse"}, 0, ""},
        {"wrong password in the environment",
         {},
         {"NOXUNZIP_PASSWORD=b4ttery staple"},
         1,
         ": password rejected"},
        {"the file comes before the environment",
         {"--password-file=" + good},
         {"NOXUNZIP_PASSWORD=b4ttery staple"},
         0,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        fs::remove_all(Target);
        std::vector<std::string> args = {"x", archive, "-d", Target, "-q"};
        args.insert(args.end(), row.Options.begin(), row.Options.end());
        const ToolResult r = RunTool(args, {}, row.Env);
        EXPECT_EQ(r.Status, row.Status) << Show(r);
        // Neither password may appear in any output, whether it was right or wrong.
        EXPECT_FALSE(Contains(r.Out + r.Err, "c0rrect") || Contains(r.Out + r.Err, "b4ttery"))
            << "a password was printed\n"
            << Show(r);
        if (row.Status == 0) {
            // The sample tree without bin, the part this archive leaves out.
            Tree expected = SampleTree();
            expected.erase("bin");
            expected.erase("bin/tool.bin");
            EXPECT_EQ(TreeDiff(expected, ReadTree(Target)), "");
        } else {
            // Each of the three entries must be named, followed by the row's reason.
            for (const char* name : {"docs/readme.txt", "docs/Guide.TXT", "top.txt"})
                EXPECT_TRUE(Contains(r.Err, std::string(name) + row.Says)) << name << "\n"
                                                                           << Show(r);
            // A missing or rejected password leaves nothing but directories.
            for (const auto& [path, data] : ReadTree(Target))
                EXPECT_EQ(data, "<dir>") << path << " was left behind";
        }
    }
}

TEST_F(Noxunzip, OverwriteModesDecideAboutExistingFiles) {
    // The existing readme.txt is older than its entry, the existing top.txt newer.
    fs::create_directories(Target + "/docs");
    const std::string readme = Target + "/docs/readme.txt";
    const std::string top = Target + "/top.txt";
    // The entry times come from the src files' modification times when zip ran. readme.txt and
    // top.txt were written moments apart, so 48 hours either way makes the existing files clearly
    // older or newer than both entries. That margin is far beyond the rounding of ZIP's stored
    // times.
    const auto entryTime = fs::last_write_time(Work.Path() / "src" / "top.txt");
    struct Row {
        const char* What;
        std::vector<std::string> Options;
        bool ReadmeReplaced;
        bool TopReplaced;
    };
    const Row rows[] = {
        {"default without a terminal: never", {}, false, false},
        {"prompt without a terminal answers no", {"--overwrite=prompt"}, false, false},
        {"never", {"--overwrite=never"}, false, false},
        {"always", {"--overwrite=always"}, true, true},
        {"newer: only where the entry is newer", {"--overwrite=newer"}, true, false},
        {"older: only where the entry is older", {"--overwrite=older"}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // Rewritten every row, since a previous row may have replaced them. Their times are set
        // after writing, because writing resets them.
        WriteFile(readme, "mine\n");
        WriteFile(top, "mine too\n");
        fs::last_write_time(readme, entryTime - std::chrono::hours(48));
        fs::last_write_time(top, entryTime + std::chrono::hours(48));
        std::vector<std::string> args = {"x", Archive, "-d", Target};
        args.insert(args.end(), row.Options.begin(), row.Options.end());
        const ToolResult r = RunTool(args);
        // Files kept because they exist are no failures.
        EXPECT_EQ(r.Status, 0) << Show(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(ReadFile(readme), row.ReadmeReplaced ? Files["docs/readme.txt"] : "mine\n");
        EXPECT_EQ(ReadFile(top), row.TopReplaced ? Files["top.txt"] : "mine too\n");
        // A kept top.txt is reported on standard output with its full path. A replaced one is not
        // reported as kept.
        EXPECT_EQ(Contains(r.Out, "kept      " + top), !row.TopReplaced) << r.Out;
        // bin/tool.bin is extracted in the first row and exists in every later row. Its contents
        // are the entry's either way.
        EXPECT_EQ(ReadFile(Target + "/bin/tool.bin"), Files["bin/tool.bin"]);
    }
}

TEST_F(Noxunzip, PatternsRootAndJunkPathsShapeTheTree) {
    struct Row {
        const char* What;
        std::vector<std::string> Args;
        Tree Expected;
    };
    // In the set pattern, only docs/Guide.TXT has a name inside a directory that starts with a
    // letter from a to h, upper case included. --root=docs strips docs/ from the names, so
    // readme.txt lands at the top of the target.
    const Row rows[] = {
        {"patterns use '/' and ignore case",
         {"DOCS/*.txt", "top.*"},
         {{"docs", "<dir>"},
          {"docs/readme.txt", Files["docs/readme.txt"]},
          {"docs/Guide.TXT", Files["docs/Guide.TXT"]},
          {"top.txt", Files["top.txt"]}}},
        {"a set pattern",
         {"*/<a-h>*"},
         {{"docs", "<dir>"}, {"docs/Guide.TXT", Files["docs/Guide.TXT"]}}},
        {"--junk-paths",
         {"--junk-paths", "docs/*"},
         {{"readme.txt", Files["docs/readme.txt"]}, {"Guide.TXT", Files["docs/Guide.TXT"]}}},
        {"--root removes a leading directory",
         {"--root=docs", "docs/r*"},
         {{"readme.txt", Files["docs/readme.txt"]}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        fs::remove_all(Target);
        // Patterns and extra options follow -d and -q.
        std::vector<std::string> args = {"x", Archive, "-d", Target, "-q"};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        const ToolResult r = RunTool(args);
        EXPECT_EQ(r.Status, 0) << Show(r);
        EXPECT_EQ(TreeDiff(row.Expected, ReadTree(Target)), "");
    }
    // A pattern that matches no entry is no failure: status 0, with a message on standard error.
    const ToolResult none = RunTool({"x", Archive, "-d", Target, "nothing*"});
    EXPECT_EQ(none.Status, 0) << Show(none);
    EXPECT_TRUE(Contains(none.Err, "matches the patterns")) << Show(none);
}

TEST_F(Noxunzip, DamagedArchivesEndInOrderAndLeaveNoDamagedFile) {
    // Every cut and every flipped byte must end with a documented status within the time
    // limit, nothing outside the target, and no file whose contents are not an entry's. The
    // directory is rebuilt from the local headers where the end record is lost, so that the
    // damage reaches the decoders too.
    const std::string small = Work / "small.zip";
    // Only the three text files, made from src. Every cut and flip below runs the tool once on a
    // copy of this archive.
    MustRun("zip -q -9 " + Quote(small) + " docs/readme.txt docs/Guide.TXT top.txt", Work / "src");
    const std::string original = ReadFile(small);
    // Any extracted file must equal one of the sample's contents. tool.bin's contents are in the
    // set too, though this archive lacks that file.
    std::set<std::string> contents;
    for (const auto& [name, data] : Files)
        contents.insert(data);
    const std::string damaged = Work / "damaged.zip";
    const std::string where = Work / "run";

    // Each damaged copy is extracted in a fresh directory to a relative target, so a file written
    // beside the target is found.
    auto check = [&](const std::string& Bytes, const std::string& What) {
        SCOPED_TRACE(What);
        WriteFile(damaged, Bytes);
        fs::remove_all(where);
        fs::create_directories(where);
        const ToolResult r =
            RunTool({"x", damaged, "-d", "target", "-q", "--incomplete=bad"}, where, {}, 20);
        ASSERT_TRUE(r.Orderly()) << Show(r);
        // Status 3 means wrong usage, which a damaged archive must never be reported as.
        EXPECT_NE(r.Status, 3) << Show(r);
        // Any failure needs a message on standard error.
        if (r.Status != 0) {
            EXPECT_NE(r.Err, "") << Show(r);
        }
        for (const auto& [path, data] : ReadTree(where)) {
            EXPECT_TRUE(path.rfind("target", 0) == 0) << "outside the target: " << path;
            EXPECT_TRUE(data == "<dir>" || contents.count(data) == 1)
                << path << " left damaged (" << data.size() << " bytes)";
        }
    };
    // Cuts at 0, 19, 38 and so on, all shorter than the archive. The empty file is the first case.
    for (size_t length = 0; length < original.size(); length += 19)
        check(original.substr(0, length), "cut at " + std::to_string(length));
    // Every 13th byte from the first is XORed with 0x5A, one damaged copy per byte.
    for (size_t at = 0; at < original.size(); at += 13) {
        std::string flipped = original;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        check(flipped, "byte " + std::to_string(at) + " flipped");
    }
}

TEST_F(Noxunzip, OnATerminalAskForThePasswordAndShowProgress) {
    const std::string src = Work / "src";
    const std::string archive = Work / "locked.zip";
    // Only docs is encrypted here: two files under the same password.
    MustRun("zip -q -P s3cret -r " + Quote(archive) + " docs", src);
    // A wrong password is asked again; the right one then serves both entries.
    const TtyRun r = RunOnTerminal({"x", archive, "-d", Target}, Work.Path().string(),
                                   "Password for ", {"wr0ng", "s3cret"});
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_FALSE(Contains(r.Output, "wr0ng") || Contains(r.Output, "s3cret"))
        << "a typed password was echoed:\n"
        << r.Output;
    // The progress display must reach 100%.
    EXPECT_TRUE(Contains(r.Output, "100% [")) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "2 files extracted")) << r.Output;
    EXPECT_EQ(ReadFile(Target + "/docs/Guide.TXT"), Files["docs/Guide.TXT"]);

    // Overwrite questions: yes for the first file, none for the rest.
    const TtyRun o =
        RunOnTerminal({"x", Archive, "-d", Target}, Work.Path().string(), "Replace ", {"y", "N"});
    EXPECT_EQ(o.Status, 0) << o.Output;
    size_t asked = 0;
    for (size_t at = o.Output.find("Replace "); at != std::string::npos;
         at = o.Output.find("Replace ", at + 1))
        ++asked;
    EXPECT_EQ(asked, 2u) << o.Output;
}

TEST_F(Noxunzip, CtrlCEndsTheRunWithoutLeavingAPartialFile) {
    // One entry of 1 GiB of zeros, deflated: a long run from a small archive. The stream is
    // one fully flushed block of 1 MiB repeated (a full flush makes it independent of what
    // came before), then an empty final block.
    const std::string archive = Work / "zeros.zip";
    // The script writes the archive by hand: a local header, the same flushed block 1024 times, an
    // empty final block, one central record and an end record. The CRC and both sizes are computed
    // over the 1 GiB of zeros.
    testutil::MustRunPython(R"(
import struct, sys, zlib
chunk = 1 << 20
count = 1024
c = zlib.compressobj(9, zlib.DEFLATED, -15)
block = c.compress(bytes(chunk)) + c.flush(zlib.Z_FULL_FLUSH)
end = zlib.compressobj(9, zlib.DEFLATED, -15).flush()
crc = 0
for i in range(count):
    crc = zlib.crc32(bytes(chunk), crc)
size = chunk * count
comp = len(block) * count + len(end)
name = b"zeros.bin"
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x5A21, crc, comp, size, len(name), 0)
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x5A21, crc, comp, size,
                      len(name), 0, 0, 0, 0, 0, 0)
with open(sys.argv[1], "wb") as f:
    f.write(local + name + block * count + end)
    offset = f.tell()
    f.write(central + name)
    f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central) + len(name), offset, 0))
)",
                            {archive});
    const std::string tmp = Work / "tmp";
    fs::create_directories(tmp);

    struct Row {
        const char* What;
        std::vector<std::string> Args;
        std::string Watch; // where the entry's file appears while it is written
    };
    // Extraction writes the file under Target. t writes it under TMPDIR, which is tmp for both
    // rows.
    const Row rows[] = {
        {"extract", {"x", archive, "-d", Target}, Target},
        {"test", {"t", archive}, tmp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        std::vector<std::string> args = {NoxunzipPath};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The environment holds only TMPDIR, so no password or other setting reaches the child
        // from the test process.
        std::string tmpdir = "TMPDIR=" + tmp;
        char* envp[] = {tmpdir.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input and output go to /dev/null, so the run sees no terminal. Standard error
        // is inherited.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, NoxunzipPath.c_str(), &actions, nullptr, argv.data(), envp),
                  0);
        posix_spawn_file_actions_destroy(&actions);

        // Wait until the output file is being written, then press Ctrl-C.
        bool writing = false;
        // Polls every 10 ms for at most 3000 rounds, about 30 seconds.
        for (int i = 0; i < 3000 && !writing; ++i) {
            std::error_code ec;
            // The error_code form lets the walk fail quietly while the watched directory does not
            // exist yet, and the next round tries again.
            for (auto it = fs::recursive_directory_iterator(row.Watch, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                writing = writing || it->path().filename() == "zeros.bin";
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(writing) << "the entry's file never appeared";
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The process must die from SIGINT itself rather than exit with a status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
            << "status " << status << ": the run should end as Ctrl-C ends a program";
        for (const auto& [path, data] : ReadTree(row.Watch))
            EXPECT_EQ(data, "<dir>") << path << " was left behind";
        // tmp must be empty after both rows, so extraction may not leave anything there either.
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}
