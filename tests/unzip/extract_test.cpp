// The extraction run and the per-entry step: the events of a run in their order (recorded and
// compared as tables), selection, skipping and the run's totals, overwrite modes, read-only
// targets, target paths that try to leave the destination, links planted in it, files that do
// not end verified (bad CRC, premature end, failed part switch, handler errors, a full disk),
// methods without a decoder, entries around the buffer sizes, and the files' times and modes.
#include "testutil.h"

#include "platform/filesystem.h"
#include "platform/host.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/messages.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

using namespace testutil;
using Lines = std::vector<std::string>;

// --- Crafted archives ---------------------------------------------------------------------

// One entry of a crafted archive. Data is what the archive stores, whatever the method; the
// CRC and the sizes default to those of Data and can be set apart from it.
struct Member {
    // The path exactly as the headers store it. Tests put drive letters, leading slashes,
    // backslashes and ".." here unaltered, to see where the extractor places them.
    std::string Name;
    std::string Data;
    // Method 0 is stored, so Data is then the file's contents. Any other number leaves Data as
    // bytes the extractor must decode or refuse.
    uint16_t Method = 0;
    // Bit 0 of the general purpose flags marks an encrypted entry; the AES case sets it.
    uint16_t Flags = 0;
    uint32_t DosDateTime = 0x5A2B6000; // 2025-01-11 12:00:00
    // Left empty, the CRC of Data is written. Set, it is written as given, which is how a CRC
    // mismatch is produced without changing Data.
    std::optional<uint32_t> Crc;
    // Written as both the compressed and the uncompressed size in both headers. A value larger
    // than Data makes the reader run past the end of the archive.
    std::optional<uint32_t> Size;             // claimed as both sizes
    // The high byte is the host system (3 is Unix) and the low byte the version times ten (0x1E is
    // 30).
    uint16_t VersionMadeBy = 0x031E;          // Unix, 3.0
    // For Unix-made entries the high 16 bits hold st_mode; the low bits hold DOS attributes.
    uint32_t ExternalAttributes = 0x81A40000; // regular file, rw-r--r--
};

// A directory entry has empty Data, so it adds nothing to the byte totals. Its name is expected to
// end in '/'.
Member Dir(const std::string& Name) {
    Member m;
    m.Name = Name;
    // 0x41ED in the high half is a directory with mode 0755; 0x10 in the low half is the DOS
    // directory attribute.
    m.ExternalAttributes = 0x41ED0010; // directory, rwxr-xr-x
    return m;
}

// A stored entry with the default time, computed CRC and Unix mode 0644.
Member File(const std::string& Name, const std::string& Data) {
    Member m;
    m.Name = Name;
    m.Data = Data;
    return m;
}

// Writes each local header followed by its name and data, then the central directory, then the end
// record. There are no extra fields or comments, and everything lives on one disk at 32-bit
// offsets.
std::string BuildZip(const std::vector<Member>& Members) {
    std::string bytes, central;
    for (const Member& m : Members) {
        // Computed once and written into both headers, so the two agree unless the member
        // overrides them.
        const uint32_t crc = m.Crc.value_or(Crc32(m.Data));
        const uint32_t size = m.Size.value_or(static_cast<uint32_t>(m.Data.size()));
        // The offset is taken before the local header is written; the central record stores it so
        // the reader can find that header.
        const auto offset = static_cast<uint32_t>(bytes.size());
        Put32(bytes, 0x04034B50);
        // Version needed to extract: 2.0.
        Put16(bytes, 20);
        Put16(bytes, m.Flags);
        Put16(bytes, m.Method);
        Put32(bytes, m.DosDateTime);
        Put32(bytes, crc);
        Put32(bytes, size);
        Put32(bytes, size);
        Put16(bytes, static_cast<uint32_t>(m.Name.size()));
        Put16(bytes, 0);
        // The extra field length is 0, so the stored bytes start right after the name.
        bytes += m.Name + m.Data;
        Put32(central, 0x02014B50);
        Put16(central, m.VersionMadeBy);
        Put16(central, 20);
        Put16(central, m.Flags);
        Put16(central, m.Method);
        Put32(central, m.DosDateTime);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(m.Name.size()));
        Put16(central, 0); // extra field
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, m.ExternalAttributes);
        Put32(central, offset);
        central += m.Name;
    }
    // The total length of all local records, which is where the central directory starts.
    const auto centralOffset = static_cast<uint32_t>(bytes.size());
    return bytes + central +
           EndRecord(static_cast<uint16_t>(Members.size()), static_cast<uint32_t>(central.size()),
                     centralOffset);
}

// Bytes that no compressor can shrink, the same for every run.
std::string RandomBytes(size_t N, uint32_t Seed) {
    // The same N and Seed always give the same bytes. This lets the split-archive test regenerate
    // a.bin to compare against.
    std::string out(N, '\0');
    for (char& c : out) {
        // A linear congruential step that wraps modulo 2^32. Only the top byte is kept, because
        // the low bits of such a generator repeat with short periods.
        Seed = Seed * 1103515245u + 12345u;
        c = static_cast<char>(Seed >> 24);
    }
    return out;
}

// Eight lowercase hex digits, zero padded (0x1F gives "0000001f"), so CRC lines compare as text.
std::string Hex(uint32_t V) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", V);
    return buf;
}

// --- Recording a run --------------------------------------------------------------------

const char* ReasonName(TSkipReason R) {
    // Maps each of the three TSkipReason values to its enumerator name. Any other value falls
    // through to "?".
    switch (R) {
    case TSkipReason::PasswordRejected:
        return "PasswordRejected";
    case TSkipReason::ExistingKept:
        return "ExistingKept";
    case TSkipReason::CannotCreate:
        return "CannotCreate";
    }
    return "?";
}

// Records every event of a run as one line, with target paths relative to the destination
// ("<d>/a.txt"), and gives the answers a test sets up.
struct Recorder {
    // The prefix that Rel replaces by "<d>".
    std::string Dest;
    Lines Log;
    bool Totals = false; // StartUnZip and EndUnZip lines show FilesToDo and FTotalBytes
    bool Percents = false;
    // Entry indexes for which OnStartUnZip answers Skip.
    std::set<int32_t> SkipIndexes;
    // Applied only after the StartUnZip line is logged, so the log shows the target before the
    // rename and EndUnZip shows it after.
    std::map<int32_t, std::string> Rename; // index -> new FName
    // The answer the prompt handler gives for every entry.
    bool OverwriteAnswer = false;
    // Passed back through OnStartUnZipInfo's Stop. The StopNow case shows this ends the run before
    // any entry starts.
    bool StopNow = false;

    // rfind(Dest, 0) == 0 is a prefix test. With Dest "/t/dest", "/t/dest/a.txt" becomes
    // "<d>/a.txt"; paths elsewhere are left whole.
    std::string Rel(const std::string& Path) const {
        return Path.rfind(Dest, 0) == 0 ? "<d>" + Path.substr(Dest.size()) : Path;
    }
    // Reads the run's context, so it is only called from handlers during a run; after the run
    // FContext is null.
    std::string TotalsOf(TZipExtractor& Z) const {
        if (!Totals) return {};
        return " [todo " + std::to_string(Z.FContext->FilesToDo) + ", bytes " +
               std::to_string(Z.FTotalBytes) + "]";
    }

    // Replaces each handler it sets. A test that wants a different handler assigns it after
    // Prepare, which calls this.
    void Attach(TZipExtractor& Zip) {
        Zip.OnStartUnZipInfo = [this](TZipExtractor&, int32_t NumFiles, int64_t TotalBytes,
                                      bool& Stop) {
            Log.push_back("StartUnZipInfo " + std::to_string(NumFiles) + " " +
                          std::to_string(TotalBytes));
            // Stop is written on every call, so a test that leaves StopNow false lets the run go
            // on.
            Stop = StopNow;
        };
        Zip.OnStartUnZip = [this](TZipExtractor& Z, int32_t Index, std::string& FName, bool& Skip) {
            Log.push_back("StartUnZip " + std::to_string(Index) + " " + Rel(FName) + TotalsOf(Z));
            if (Rename.count(Index) != 0) FName = Rename[Index];
            Skip = SkipIndexes.count(Index) != 0;
        };
        Zip.OnEndUnZip = [this](TZipExtractor& Z, int32_t Index, const std::string& FName) {
            Log.push_back("EndUnZip " + std::to_string(Index) + " " + Rel(FName) + TotalsOf(Z));
        };
        Zip.OnPromptForOverwrite = [this](TZipExtractor&, bool& OverWriteIt, int32_t Index,
                                          std::string& FName) {
            Log.push_back("Prompt " + std::to_string(Index) + " " + Rel(FName));
            OverWriteIt = OverwriteAnswer;
        };
        Zip.OnSkippingFile = [this](TZipExtractor&, TSkipReason Reason, const std::string& FName,
                                    int32_t Index, bool&) {
            Log.push_back(std::string("Skipping ") + ReasonName(Reason) + " " + Rel(FName) + " " +
                          std::to_string(Index));
        };
        // The CRCs arrive as int32_t and are reinterpreted as unsigned so Hex prints them like
        // Hex(Crc32(...)).
        Zip.OnBadCRC = [this](TZipExtractor&, int32_t Calc, int32_t Stored, int32_t Index) {
            Log.push_back("BadCRC " + Hex(static_cast<uint32_t>(Calc)) + " " +
                          Hex(static_cast<uint32_t>(Stored)) + " " + std::to_string(Index));
        };
        // Count matches what UnZip returns when it returns. The error tests show this line is
        // still logged when UnZip throws.
        Zip.OnUnZipComplete = [this](TZipExtractor&, int32_t Count) {
            Log.push_back("UnZipComplete " + std::to_string(Count));
        };
        // Off by default, so logs contain no progress lines unless a test asks for them.
        if (Percents) {
            Zip.OnFilePercentDone = [this](TZipExtractor&, int32_t P) {
                Log.push_back("FilePercent " + std::to_string(P));
            };
        }
    }
};

// The class and message of an exception, or the number UnZip returned.
template <class F>
std::string Outcome(F Action) {
    // Catches only Exception and its subclasses; anything else propagates and fails the test.
    try {
        return "returned " + std::to_string(Action());
    } catch (const Exception& e) {
        // A class at namespace scope is mangled as its length followed by its name.
        const std::string mangled = typeid(e).name();
        // Strips the length prefix: "16EFatalUnzipError" becomes "EFatalUnzipError".
        return mangled.substr(mangled.find_first_not_of("0123456789")) + ": " + e.Message();
    }
}

// Message boxes shown through the host hooks, as "caption | text | buttons".
struct BoxRecorder {
    Lines Boxes;
    // The reply to every box unless the test sets Answer first.
    int Answer = platform::mrOk;
    BoxRecorder() {
        // Captures this, so the hook is tied to this object's lifetime. The destructor clears it,
        // and copying is deleted so no copy can leave the hook pointing at a dead recorder.
        platform::Host().MessageBox = [this](const std::string& Caption, const std::string& Text,
                                             int Buttons, platform::MsgIcon) {
            // Buttons is logged as its number so expected lines can be compared as text.
            Boxes.push_back(Caption + " | " + Text + " | " + std::to_string(Buttons));
            return Answer;
        };
    }
    ~BoxRecorder() { platform::Host().MessageBox = nullptr; }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
};

// Gives each test fresh host hooks and a temporary directory with an empty "dest" inside it.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting here and in TearDown keeps a hook installed by one test from reaching the
        // next, including hooks left by a test that failed midway.
        platform::Host() = platform::HostHooks{};
        // Dest lies inside Temp, so HostileNamesLandInsideTheDestination can scan Temp for
        // anything written outside Dest.
        Dest = Temp / "dest";
        fs::create_directories(Dest);
        Rec.Dest = Dest;
    }
    void TearDown() override { platform::Host() = platform::HostHooks{}; }

    // A component set up for Archive (written as a file first) with the recorder attached.
    void Prepare(TZipExtractor& Zip, const std::string& Archive,
                 const std::string& Name = "t.zip") {
        // The archive goes into Temp, beside Dest rather than inside it, so it never shows up
        // among extracted files.
        WriteFile(Temp / Name, Archive);
        Zip.SetZipName(Temp / Name);
        Zip.SetDestDir(Dest);
        // Defaults for most tests: every entry, no message pumping, overwrite without asking.
        // Tests change them after Prepare.
        Zip.SetDoAll(true);
        Zip.SetDoProcessMessages(false);
        Zip.SetOverwriteMode(TUZOverwriteMode::Always);
        Rec.Attach(Zip);
    }

    TempDir Temp;
    std::string Dest;
    Recorder Rec;
};

// --- The run and its selection ------------------------------------------------------------

TEST_F(Extraction, DirectoryEntriesCountInTheResultButNotInTheFilesToDo) {
    // Indexes 0 and 3 are directories. StartUnZipInfo reports 3 files and 3+2+1 = 6 bytes, while
    // UnZip returns 5 because directories count in the result. With RecreateDirs off all files
    // land flat in Dest and "docs" is never made.
    const std::string archive =
        BuildZip({Dir("docs/"), File("docs/a.txt", "aaa"), File("b.txt", "bb"), Dir("docs/sub/"),
                  File("docs/sub/c.txt", "c")});
    struct {
        bool RecreateDirs;
        Lines Want;
        std::vector<std::string> Files, Absent;
    } cases[] = {
        {false,
         {"StartUnZipInfo 3 6", "StartUnZip 1 <d>/a.txt", "EndUnZip 1 <d>/a.txt",
          "StartUnZip 2 <d>/b.txt", "EndUnZip 2 <d>/b.txt", "StartUnZip 4 <d>/c.txt",
          "EndUnZip 4 <d>/c.txt", "UnZipComplete 5"},
         {"a.txt", "b.txt", "c.txt"},
         {"docs"}},
        {true,
         {"StartUnZipInfo 3 6", "StartUnZip 1 <d>/docs/a.txt", "EndUnZip 1 <d>/docs/a.txt",
          "StartUnZip 2 <d>/b.txt", "EndUnZip 2 <d>/b.txt", "StartUnZip 4 <d>/docs/sub/c.txt",
          "EndUnZip 4 <d>/docs/sub/c.txt", "UnZipComplete 5"},
         {"docs/a.txt", "b.txt", "docs/sub/c.txt"},
         {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.RecreateDirs ? "RecreateDirs on" : "RecreateDirs off");
        // Clears the previous case's files so they cannot satisfy this case's checks.
        fs::remove_all(Dest);
        Rec.Log.clear();
        TZipExtractor zip;
        Prepare(zip, archive);
        zip.SetRecreateDirs(c.RecreateDirs);
        EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 5");
        EXPECT_EQ(Rec.Log, c.Want);
        for (const std::string& f : c.Files)
            EXPECT_TRUE(fs::is_regular_file(Dest + "/" + f)) << f;
        for (const std::string& f : c.Absent)
            EXPECT_FALSE(fs::exists(Dest + "/" + f)) << f;
    }
}

// The upper-case, backslash pattern selects docs/read.txt alone. So matching ignores letter case
// and treats '\' as '/', and the directory part has to match. In "several lines" an entry is
// selected if any line matches, and "*" takes all three (1+2+3 = 6 bytes).
TEST_F(Extraction, SelectionByPatternAndStopNow) {
    const std::string archive = BuildZip(
        {File("docs/read.txt", "1"), File("docs/read.doc", "22"), File("other/read.txt", "333")});
    struct {
        const char* What;
        bool DoAll;
        std::vector<std::string> FilesList;
        bool StopNow;
        Lines Want;
    } cases[] = {
        {"nothing selected", false, {}, false, {"StartUnZipInfo 0 0", "UnZipComplete 0"}},
        {"pattern in another letter case",
         false,
         {"DOCS\\*.TXT"},
         false,
         {"StartUnZipInfo 1 1", "StartUnZip 0 <d>/docs/read.txt", "EndUnZip 0 <d>/docs/read.txt",
          "UnZipComplete 1"}},
        {"several lines",
         false,
         {"nothing", "*.doc", "*"},
         false,
         {"StartUnZipInfo 3 6", "StartUnZip 0 <d>/docs/read.txt", "EndUnZip 0 <d>/docs/read.txt",
          "StartUnZip 1 <d>/docs/read.doc", "EndUnZip 1 <d>/docs/read.doc",
          "StartUnZip 2 <d>/other/read.txt", "EndUnZip 2 <d>/other/read.txt", "UnZipComplete 3"}},
        {"StopNow", true, {}, true, {"StartUnZipInfo 3 6", "UnZipComplete 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Dest);
        Rec.Log.clear();
        Rec.StopNow = c.StopNow;
        TZipExtractor zip;
        Prepare(zip, archive);
        zip.SetRecreateDirs(true);
        zip.SetDoAll(c.DoAll);
        zip.SetFilesList(c.FilesList);
        const std::string outcome = Outcome([&] { return zip.UnZip(); });
        EXPECT_EQ(Rec.Log, c.Want);
        // The expected result comes from the last log line: "UnZipComplete 3" gives "returned 3".
        EXPECT_EQ(outcome,
                  "returned " + c.Want.back().substr(std::string("UnZipComplete ").size()));
        EXPECT_TRUE(zip.FilesList().empty()) << "a selection by name is used up by the run";
        EXPECT_EQ(zip.KeepZipOpen(), false);
    }
}

// a is skipped by the handler and b is kept because it exists and the mode is Never. When b starts
// the totals still read 3 files and 60 bytes (10+20+30). After b is kept they read 2 and 60-20 =
// 40, so only the kept file came off them. UnZip returns 1, for c alone.
TEST_F(Extraction, SkipLeavesTheTotalsAndAKeptFileLeavesThem) {
    TZipExtractor zip;
    Prepare(zip, BuildZip({File("a.txt", std::string(10, 'a')), File("b.txt", std::string(20, 'b')),
                           File("c.txt", std::string(30, 'c'))}));
    WriteFile(Dest + "/b.txt", "mine");
    zip.SetOverwriteMode(TUZOverwriteMode::Never);
    Rec.Totals = true;
    Rec.SkipIndexes = {0};
    EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 1");
    EXPECT_EQ(Rec.Log, (Lines{"StartUnZipInfo 3 60", "StartUnZip 0 <d>/a.txt [todo 3, bytes 60]",
                              "StartUnZip 1 <d>/b.txt [todo 3, bytes 60]",
                              "Skipping ExistingKept <d>/b.txt 1",
                              "StartUnZip 2 <d>/c.txt [todo 2, bytes 40]",
                              "EndUnZip 2 <d>/c.txt [todo 2, bytes 40]", "UnZipComplete 1"}));
    EXPECT_FALSE(fs::exists(Dest + "/a.txt"));
    EXPECT_EQ(ReadFile(Dest + "/b.txt"), "mine");
}

// Entry 0 is redirected into a subdirectory that does not exist yet, and it is created. Entry 1 is
// redirected onto an existing file, and the Never check then applies to the new name. Neither
// original name is written. The 12 bytes are 6+6.
TEST_F(Extraction, ANameChangedByTheHandlerIsWrittenAndCheckedForOverwrite) {
    TZipExtractor zip;
    Prepare(zip, BuildZip({File("a.txt", "from a"), File("b.txt", "from b")}));
    WriteFile(Dest + "/existing.txt", "mine");
    zip.SetOverwriteMode(TUZOverwriteMode::Never);
    Rec.Rename = {{0, Dest + "/new/x.txt"}, {1, Dest + "/existing.txt"}};
    EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 1");
    EXPECT_EQ(Rec.Log, (Lines{"StartUnZipInfo 2 12", "StartUnZip 0 <d>/a.txt",
                              "EndUnZip 0 <d>/new/x.txt", "StartUnZip 1 <d>/b.txt",
                              "Skipping ExistingKept <d>/existing.txt 1", "UnZipComplete 1"}));
    EXPECT_EQ(ReadFile(Dest + "/new/x.txt"), "from a");
    EXPECT_EQ(ReadFile(Dest + "/existing.txt"), "mine");
    EXPECT_FALSE(fs::exists(Dest + "/a.txt"));
    EXPECT_FALSE(fs::exists(Dest + "/b.txt"));
}

// --- Overwriting ---------------------------------------------------------------------------

TEST_F(Extraction, IfNewerAndIfOlderCompareTheTimesAndKeepEqualOnes) {
    const uint32_t entryTime = 0x5A2B6000; // 11 January 2025, 12:00
    // The low five bits of the DOS date are the day, so 0x5A2A and 0x5A2C are the 10th and 12th,
    // one day either side of the entry.
    const uint32_t dayBefore = 0x5A2A6000, dayAfter = 0x5A2C6000;
    struct {
        TUZOverwriteMode Mode;
        uint32_t Existing;
        bool Replaced;
    } cases[] = {
        {TUZOverwriteMode::ifNewer, dayBefore, true},
        {TUZOverwriteMode::ifNewer, entryTime, false},
        {TUZOverwriteMode::ifNewer, dayAfter, false},
        {TUZOverwriteMode::ifOlder, dayBefore, false},
        {TUZOverwriteMode::ifOlder, entryTime, false},
        {TUZOverwriteMode::ifOlder, dayAfter, true},
        {TUZOverwriteMode::Never, dayBefore, false},
        {TUZOverwriteMode::Always, dayAfter, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.Mode)) + ", existing " +
                     Hex(c.Existing));
        Rec.Log.clear();
        WriteFile(Dest + "/a.txt", "mine");
        // Sets the existing file's time through the DOS format, so the "equal" cases compare
        // exactly equal at DOS two-second resolution.
        ASSERT_TRUE(platform::SetFileDosDateTime(Dest + "/a.txt", c.Existing));
        TZipExtractor zip;
        Prepare(zip, BuildZip({File("a.txt", "theirs")}));
        zip.SetOverwriteMode(c.Mode);
        // The result is ignored; the decision is read from the file's contents and the log.
        zip.UnZip();
        EXPECT_EQ(ReadFile(Dest + "/a.txt"), c.Replaced ? "theirs" : "mine");
        // The third line follows StartUnZipInfo and StartUnZip, so it is either the entry's end or
        // its skip.
        EXPECT_EQ(Rec.Log[2],
                  c.Replaced ? "EndUnZip 0 <d>/a.txt" : "Skipping ExistingKept <d>/a.txt 0");
    }
}

// With a handler, it alone decides and no box appears. With none, a box asks the user and its
// answer decides. The box names the bare file name, not its directory.
TEST_F(Extraction, PromptAsksTheHandlerOrElseTheUser) {
    struct {
        const char* What;
        bool Handler;
        bool Yes;
        Lines WantLog;
        Lines WantBoxes;
    } cases[] = {
        {"handler says yes",
         true,
         true,
         {"StartUnZipInfo 1 6", "StartUnZip 0 <d>/docs/read me.txt",
          "Prompt 0 <d>/docs/read me.txt", "EndUnZip 0 <d>/docs/read me.txt", "UnZipComplete 1"},
         {}},
        {"handler says no",
         true,
         false,
         {"StartUnZipInfo 1 6", "StartUnZip 0 <d>/docs/read me.txt",
          "Prompt 0 <d>/docs/read me.txt", "Skipping ExistingKept <d>/docs/read me.txt 0",
          "UnZipComplete 0"},
         {}},
        {"user says yes",
         false,
         true,
         {"StartUnZipInfo 1 6", "StartUnZip 0 <d>/docs/read me.txt",
          "EndUnZip 0 <d>/docs/read me.txt", "UnZipComplete 1"},
         {"File Exists Alert | Replace existing file read me.txt? | 12"}},
        {"user says no",
         false,
         false,
         {"StartUnZipInfo 1 6", "StartUnZip 0 <d>/docs/read me.txt",
          "Skipping ExistingKept <d>/docs/read me.txt 0", "UnZipComplete 0"},
         {"File Exists Alert | Replace existing file read me.txt? | 12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Rec.Log.clear();
        BoxRecorder boxes;
        boxes.Answer = c.Yes ? platform::mrYes : platform::mrNo;
        fs::create_directories(Dest + "/docs");
        WriteFile(Dest + "/docs/read me.txt", "mine");
        TZipExtractor zip;
        Prepare(zip, BuildZip({File("docs/read me.txt", "theirs")}));
        zip.SetRecreateDirs(true);
        zip.SetOverwriteMode(TUZOverwriteMode::Prompt);
        Rec.OverwriteAnswer = c.Yes;
        // Removes the recorder's handler, which is why the user cases log no Prompt line.
        if (!c.Handler) zip.OnPromptForOverwrite = nullptr;
        zip.UnZip();
        EXPECT_EQ(Rec.Log, c.WantLog);
        EXPECT_EQ(boxes.Boxes, c.WantBoxes);
        EXPECT_EQ(ReadFile(Dest + "/docs/read me.txt"), c.Yes ? "theirs" : "mine");
    }
}

// Root may write to any file whatever its mode, so the read-only cases run in a child process
// that gives up root (becoming nobody) when the tests run as root. The child replaces a
// read-only file in a directory of its own and exits 0 when the events and the file are as
// expected; otherwise it prints the events it saw and exits 1.
[[noreturn]] void ReplaceReadOnlyFileAsUser(const std::string& Archive, const std::string& Dest,
                                            bool Replace) {
    // The group is dropped first, because once the uid is no longer root the process cannot change
    // its gid. Exit code 3 tells a failure to drop apart from a mismatch, which exits with 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    fs::create_directories(Dest);
    WriteFile(Dest + "/a.txt", "mine");
    // Read-only even for its owner, the child that created it.
    fs::permissions(Dest + "/a.txt", fs::perms::owner_read | fs::perms::group_read);
    Recorder rec;
    rec.Dest = Dest;
    TZipExtractor zip;
    zip.SetZipName(Archive);
    zip.SetDestDir(Dest);
    zip.SetDoAll(true);
    zip.SetOverwriteMode(TUZOverwriteMode::Always);
    zip.SetReplaceReadOnly(Replace);
    rec.Attach(zip);
    zip.UnZip();
    // Without ReplaceReadOnly the entry is skipped as CannotCreate and the count is 0.
    const Lines want = Replace ? Lines{"StartUnZipInfo 1 6", "StartUnZip 0 <d>/a.txt",
                                       "EndUnZip 0 <d>/a.txt", "UnZipComplete 1"}
                               : Lines{"StartUnZipInfo 1 6", "StartUnZip 0 <d>/a.txt",
                                       "Skipping CannotCreate <d>/a.txt 0", "UnZipComplete 0"};
    const bool ok = rec.Log == want && ReadFile(Dest + "/a.txt") == (Replace ? "theirs" : "mine");
    if (!ok)
        for (const std::string& l : rec.Log)
            std::fprintf(stderr, "%s\n", l.c_str());
    // std::_Exit ends the child without running exit handlers or static destructors belonging to
    // the test process it was forked from.
    std::_Exit(ok ? 0 : 1);
}

TEST_F(Extraction, ReadOnlyTargetIsReplacedOnlyWithReplaceReadOnly) {
    const std::string archive = Temp / "ro.zip";
    WriteFile(archive, BuildZip({File("a.txt", "theirs")}));
    // The child may run as nobody, so it needs write access here to create its "on" and "off"
    // directories.
    fs::permissions(Temp.Path(), fs::perms::all); // the child works in it
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "ReplaceReadOnly on" : "ReplaceReadOnly off");
        // EXPECT_EXIT runs the function in a child process. The empty pattern accepts any stderr,
        // which holds the event lines only on a mismatch.
        EXPECT_EXIT(ReplaceReadOnlyFileAsUser(archive, Temp / (replace ? "on" : "off"), replace),
                    ::testing::ExitedWithCode(0), "");
    }
}

// --- Where files go ------------------------------------------------------------------------

TEST_F(Extraction, TargetDirectoriesStayBelowTheDestination) {
    // Computed directly from the entry's directory, without extracting. Directory uses '\'
    // separators. RootDir is stripped case-insensitively only as whole leading components ("data"
    // comes off "Data\sub\" but not "database\"). Drive letters, UNC backslashes, "." and ".."
    // components are dropped, not resolved: "a\..\..\b\" gives "a/b/". With RecreateDirs off the
    // directory is ignored. Every result ends in '/', and an empty DestDir gives a path from "/".
    struct {
        std::string DestDir, RootDir, Directory;
        bool RecreateDirs;
        std::string Want;
    } cases[] = {
        {"/dest", "", "a\\b\\", false, "/dest/"},
        {"/dest", "", "", true, "/dest/"},
        {"/dest", "", "a\\b\\", true, "/dest/a/b/"},
        {"/dest", "data", "Data\\sub\\", true, "/dest/sub/"},
        {"/dest", "data", "database\\", true, "/dest/database/"},
        {"/dest", "data\\sub", "DATA\\SUB\\", true, "/dest/"},
        {"/dest", "", "C:\\tools\\", true, "/dest/tools/"},
        {"/dest", "", "..\\..\\tools\\", true, "/dest/tools/"},
        {"/dest", "", "c:..\\x\\", true, "/dest/x/"},
        {"/dest", "", "\\\\server\\share\\", true, "/dest/server/share/"},
        {"/dest", "", "a\\..\\..\\b\\", true, "/dest/a/b/"},
        {"/dest", "", ".\\a\\.\\\\b\\", true, "/dest/a/b/"},
        {"/dest", "", "..\\", true, "/dest/"},
        {"", "", "a\\", true, "/a/"},
        {"", "", "", true, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.DestDir + "' '" + c.RootDir + "' '" + c.Directory + "'");
        TZipExtractor zip;
        zip.SetDestDir(c.DestDir);
        zip.SetRootDir(c.RootDir);
        zip.SetRecreateDirs(c.RecreateDirs);
        // Sets the current entry directly, as the run would before computing its target.
        zip.FCurrentEntry.SetDirectory(c.Directory);
        zip.FCurrentEntry.SetFileName("f.txt");
        EXPECT_EQ(zip.EntryTargetDir(), c.Want);
    }
}

// Seven entries of one byte each. The five with a usable file name land under Dest, with drive
// letters, leading slashes and ".." components dropped ("x/../../../d.txt" becomes "x/d.txt").
// "sub/.." and "./." end in a component that is no file name, so they are skipped as CannotCreate
// and left out of the count.
TEST_F(Extraction, HostileNamesLandInsideTheDestination) {
    TZipExtractor zip;
    Prepare(zip, BuildZip({File("C:/tools/a.txt", "a"), File("../../tools/b.txt", "b"),
                           File("/abs/c.txt", "c"), File("x/../../../d.txt", "d"),
                           File("..\\..\\e.txt", "e"), File("sub/..", "f"), File("./.", "g")}));
    zip.SetRecreateDirs(true);
    EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 5");
    EXPECT_EQ(
        Rec.Log,
        (Lines{"StartUnZipInfo 7 7", "StartUnZip 0 <d>/tools/a.txt", "EndUnZip 0 <d>/tools/a.txt",
               "StartUnZip 1 <d>/tools/b.txt", "EndUnZip 1 <d>/tools/b.txt",
               "StartUnZip 2 <d>/abs/c.txt", "EndUnZip 2 <d>/abs/c.txt", "StartUnZip 3 <d>/x/d.txt",
               "EndUnZip 3 <d>/x/d.txt", "StartUnZip 4 <d>/e.txt", "EndUnZip 4 <d>/e.txt",
               "StartUnZip 5 <d>/sub/..", "Skipping CannotCreate <d>/sub/.. 5",
               "StartUnZip 6 <d>/.", "Skipping CannotCreate <d>/. 6", "UnZipComplete 5"}));
    // Nothing but the archive was written outside the destination.
    for (const auto& e : fs::recursive_directory_iterator(Temp.Path())) {
        const std::string p = e.path().string();
        // Everything found under Temp must start with Dest or be the archive itself.
        EXPECT_TRUE(p.rfind(Dest, 0) == 0 || p == Temp / "t.zip") << p;
    }
}

// Dest/a.txt is a link to a read-only file outside Dest. The run refuses to write through it in
// either ReplaceReadOnly mode: the outside file keeps its contents and mode, and the link stays in
// place.
TEST_F(Extraction, ALinkInTheDestinationIsNotFollowed) {
    const std::string outside = Temp / "outside.txt";
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "ReplaceReadOnly on" : "ReplaceReadOnly off");
        Rec.Log.clear();
        // Removed first because WriteFile cannot rewrite the read-only file and create_symlink
        // fails on an existing name. Both are left over from the previous iteration.
        fs::remove(outside);
        WriteFile(outside, "precious");
        fs::permissions(outside, fs::perms::owner_read);
        fs::remove(Dest + "/a.txt");
        fs::create_symlink(outside, Dest + "/a.txt");
        TZipExtractor zip;
        Prepare(zip, BuildZip({File("a.txt", "theirs")}));
        zip.SetReplaceReadOnly(replace);
        EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 0");
        EXPECT_EQ(Rec.Log, (Lines{"StartUnZipInfo 1 6", "StartUnZip 0 <d>/a.txt",
                                  "Skipping CannotCreate <d>/a.txt 0", "UnZipComplete 0"}));
        EXPECT_EQ(ReadFile(outside), "precious");
        EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read);
        EXPECT_TRUE(fs::is_symlink(Dest + "/a.txt"));
    }
}

// The 100000 random bytes do not compress, so "zip -s 64k" spreads a.bin over several parts.
// Events come in archive order, b, a, c (3+100000+3 = 100006 bytes). The ByName sort holds
// afterwards, putting a.bin at index 0.
TEST_F(Extraction, SplitArchiveIsVisitedInArchiveOrderAndSortedBackAfterwards) {
    WriteFile(Temp / "b.txt", "bbb");
    WriteFile(Temp / "a.bin", RandomBytes(100000, 5));
    WriteFile(Temp / "c.txt", "ccc");
    MustRun("zip -q -s 64k split.zip b.txt a.bin c.txt", Temp.Path());
    ASSERT_TRUE(fs::exists(Temp / "split.z01"));
    TZipExtractor zip;
    zip.SetZipName(Temp / "split.zip");
    zip.SetDestDir(Dest);
    zip.SetDoAll(true);
    zip.SetDoProcessMessages(false);
    zip.SetOverwriteMode(TUZOverwriteMode::Always);
    zip.SetSortMode(ByName);
    Rec.Attach(zip);
    EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 3");
    EXPECT_EQ(Rec.Log,
              (Lines{"StartUnZipInfo 3 100006", "StartUnZip 0 <d>/b.txt", "EndUnZip 0 <d>/b.txt",
                     "StartUnZip 1 <d>/a.bin", "EndUnZip 1 <d>/a.bin", "StartUnZip 2 <d>/c.txt",
                     "EndUnZip 2 <d>/c.txt", "UnZipComplete 3"}));
    EXPECT_EQ(zip.SortMode(), ByName);
    EXPECT_EQ(zip.EntryFileName(0), "a.bin");
    EXPECT_EQ(ReadFile(Dest + "/a.bin"), RandomBytes(100000, 5));
}

// --- Entries that do not end verified ----------------------------------------------------

TEST_F(Extraction, BadCrcRaisesOnBadCrcAndDeletesTheFile) {
    // The stored CRC belongs to the unaltered text. Flipping 0x20 in byte 4 turns the 'd' of
    // "data" into 'D', so the calculated CRC differs.
    const std::string good = "the data as it was stored";
    Member bad = File("bad.txt", good);
    bad.Crc = Crc32(good);
    bad.Data[4] ^= 0x20; // one flipped bit in the stored bytes
    TZipExtractor zip;
    Prepare(zip, BuildZip({bad, File("good.txt", good)}));
    Rec.Totals = true;
    // Each text is 25 bytes, so the total is 50. After the failed entry the files to do drop to 1
    // while the byte total stays 50.
    EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 1");
    EXPECT_EQ(Rec.Log, (Lines{"StartUnZipInfo 2 50", "StartUnZip 0 <d>/bad.txt [todo 2, bytes 50]",
                              "BadCRC " + Hex(Crc32(bad.Data)) + " " + Hex(Crc32(good)) + " 0",
                              "StartUnZip 1 <d>/good.txt [todo 1, bytes 50]",
                              "EndUnZip 1 <d>/good.txt [todo 1, bytes 50]", "UnZipComplete 1"}));
    EXPECT_FALSE(fs::exists(Dest + "/bad.txt"));
    EXPECT_EQ(ReadFile(Dest + "/good.txt"), good);
}

// Each case throws out of UnZip after first.txt is done. The recorder still gets UnZipComplete 1,
// big.bin is removed, and the component ends closed with no context.
TEST_F(Extraction, AnEntryEndedByAnErrorLeavesNoFileAndTheRunStillCompletes) {
    const std::string big = RandomBytes(100000, 9);
    struct {
        const char* What;
        std::function<void(TZipExtractor&)> Setup;
        std::string Error;
    } cases[] = {
        {"premature end of the archive",
         [&](TZipExtractor& Zip) {
             Member cut = File("big.bin", big);
             // Claims 200000 bytes where the archive holds 100000, so reading runs off its end.
             cut.Size = 200000; // more than the archive holds
             Prepare(Zip, BuildZip({File("first.txt", "first"), cut}));
         },
         "EFatalUnzipError: Premature end of file reached"},
        {"a handler raises in the middle of the data",
         [&](TZipExtractor& Zip) {
             Prepare(Zip, BuildZip({File("first.txt", "first"), File("big.bin", big)}));
             // Throws only for big.bin, after its file has been created, so the partial file has
             // to be cleaned up.
             Zip.OnFilePercentDone = [](TZipExtractor& Z, int32_t) {
                 if (Z.FCurrentEntry.FileName == "big.bin") throw Exception("stopped");
             };
         },
         "Exception: stopped"},
        // Stored: the deflate decoder absorbs errors inside a block body by design, which ends
        // only the entry (its CRC check then removes the file).
        {"the next part is refused",
         [&](TZipExtractor& Zip) {
             WriteFile(Temp / "first.txt", "first");
             WriteFile(Temp / "big.bin", big);
             // "-0" stores big.bin uncompressed and "-s 64k" splits it across parts, so extraction
             // has to ask for the next part partway through the data.
             MustRun("rm -f s.z* && zip -q -0 -s 64k s.zip first.txt big.bin", Temp.Path());
             Zip.SetZipName(Temp / "s.zip");
             Zip.SetDestDir(Dest);
             Zip.SetDoAll(true);
             Zip.SetOverwriteMode(TUZOverwriteMode::Always);
             Rec.Attach(Zip);
             Zip.OnGetNextDisk = [this](TZipExtractor&, int32_t NextDisk, std::string& FName) {
                 // Gives the first part file for disk 1 and an empty name for any later disk. The
                 // expected outcome shows the empty name is taken as a cancel.
                 FName = NextDisk == 1 ? Temp / "s.z01" : "";
             };
         },
         "EUserCanceled: User canceled loading new disk."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Dest);
        Rec.Log.clear();
        TZipExtractor zip;
        c.Setup(zip);
        EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), c.Error);
        // Guards the back() call below against an empty log.
        ASSERT_FALSE(Rec.Log.empty());
        EXPECT_EQ(Rec.Log.back(), "UnZipComplete 1");
        EXPECT_EQ(ReadFile(Dest + "/first.txt"), "first");
        EXPECT_FALSE(fs::exists(Dest + "/big.bin")) << "a partial file stayed behind";
        EXPECT_EQ(zip.KeepZipOpen(), false);
        EXPECT_EQ(zip.FContext, nullptr);
    }
}

// A tmpfs of 64 KiB, mounted for the test's lifetime (root only).
class SmallDisk {
public:
    // The directory is created whether or not the mount succeeds. Only a root process attempts the
    // mount.
    explicit SmallDisk(const std::string& Dir) : FDir(Dir) {
        fs::create_directories(Dir);
        FMounted = ::geteuid() == 0 && ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        // FMounted keeps a non-root run from unmounting a directory it never mounted.
        if (FMounted) ::umount(FDir.c_str());
    }
    bool Mounted() const { return FMounted; }

private:
    std::string FDir;
    bool FMounted = false;
};

// Both big sizes exceed the 64 KiB tmpfs. The case names say where the shortfall surfaces: the
// final flush at 100000 bytes, with or without flushing on close, and an earlier write at 200000.
// The announced total is Size plus the 5 bytes of small.txt.
TEST_F(Extraction, DataThatDoesNotReachTheDiskFailsTheEntry) {
    struct {
        const char* What;
        size_t Size;
        bool FlushOnClose;
    } cases[] = {
        {"the final flush falls short", 100000, false},
        {"the final flush falls short, flushing on close", 100000, true},
        {"a write falls short", 200000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string disk = Temp / "disk";
        SmallDisk mount(disk);
        // GTEST_SKIP returns from the test body; mount's destructor still runs.
        if (!mount.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        Rec.Log.clear();
        // Re-pointed so Rel abbreviates paths on the tmpfs. The archive itself stays in Temp and
        // uses none of the 64 KiB.
        Rec.Dest = disk;
        TZipExtractor zip;
        Prepare(zip,
                BuildZip({File("small.txt", "small"), File("big.bin", RandomBytes(c.Size, 3))}));
        // Overrides the Dest that Prepare set.
        zip.SetDestDir(disk);
        zip.SetFlushFilesOnClose(c.FlushOnClose);
        EXPECT_EQ(Outcome([&] { return zip.UnZip(); }),
                  "ECantWriteUCF: Cant write uncompressed file");
        EXPECT_EQ(Rec.Log, (Lines{"StartUnZipInfo 2 " + std::to_string(c.Size + 5),
                                  "StartUnZip 0 <d>/small.txt", "EndUnZip 0 <d>/small.txt",
                                  "StartUnZip 1 <d>/big.bin", "UnZipComplete 1"}));
        EXPECT_EQ(ReadFile(disk + "/small.txt"), "small");
        EXPECT_FALSE(fs::exists(disk + "/big.bin"));
    }
}

// Neither entry can be decoded, so each gets BadCRC with a calculated CRC of 0 and one "Unknown
// Compression Method" box, and the count is 0. The existing b.bin keeps its contents despite
// Always. For the encrypted AES entry no BadPassword line appears, so no password is asked for.
TEST_F(Extraction, MethodsWithoutADecoderLeaveNoFileAndKeepAnExistingOne) {
    struct {
        const char* What;
        uint16_t Method;
        uint16_t Flags;
        std::optional<uint32_t> Crc;
    } cases[] = {
        {"tokenizing (7)", 7, 0, {}}, {"tokenizing with a stored CRC of 0", 7, 0, 0u},
        {"deflate64 (9)", 9, 0, {}},  {"bzip2 (12)", 12, 0, {}},
        {"LZMA (14)", 14, 0, {}},     {"AES, whose CRC field is 0 (99)", 99, 1, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Rec.Log.clear();
        BoxRecorder boxes;
        WriteFile(Dest + "/b.bin", "mine");
        Member a = File("a.bin", "some bytes in a method nobody here decodes");
        a.Method = c.Method;
        a.Flags = c.Flags;
        a.Crc = c.Crc;
        // A copy with the same method, flags, CRC and bytes, aimed at the file that already
        // exists.
        Member b = a;
        b.Name = "b.bin";
        TZipExtractor zip;
        Prepare(zip, BuildZip({a, b}));
        zip.OnBadPassword = [this](TZipExtractor&, int32_t, std::string&) {
            Rec.Log.push_back("BadPassword");
        };
        EXPECT_EQ(Outcome([&] { return zip.UnZip(); }), "returned 0");
        // The stored CRC as the headers hold it: the case's override, otherwise the CRC of the
        // data.
        const std::string badCrc = " " + Hex(c.Crc.value_or(Crc32(a.Data)));
        EXPECT_EQ(Rec.Log, (Lines{"StartUnZipInfo 2 " + std::to_string(2 * a.Data.size()),
                                  "StartUnZip 0 <d>/a.bin", "BadCRC 00000000" + badCrc + " 0",
                                  "StartUnZip 1 <d>/b.bin", "BadCRC 00000000" + badCrc + " 1",
                                  "UnZipComplete 0"}));
        EXPECT_EQ(boxes.Boxes, Lines(2, "Zip Error | Unknown Compression Method | 1"));
        EXPECT_FALSE(fs::exists(Dest + "/a.bin"));
        EXPECT_EQ(ReadFile(Dest + "/b.bin"), "mine");
    }
}

// --- Contents, times and modes -------------------------------------------------------------

TEST_F(Extraction, EntriesAroundTheBufferSizesComeOutByteForByte) {
    // Each side of 32 KiB and 128 KiB, plus 256 KiB, the empty file and a single byte.
    const size_t sizes[] = {0, 1, 32767, 32768, 32769, 131071, 131072, 131073, 262144};
    std::vector<std::string> names;
    for (size_t n : sizes) {
        // Half random, half repeated text, so that deflate has work of both kinds.
        std::string data = RandomBytes(n / 2, static_cast<uint32_t>(n));
        while (data.size() < n)
            data += "the quick brown fox " + std::to_string(data.size()) + "\n";
        data.resize(n);
        names.push_back("f" + std::to_string(n));
        WriteFile(Temp / names.back(), data);
    }
    std::string list;
    for (const std::string& n : names)
        list += " " + n;
    // "-0" stores and "-6" deflates the same files, so both decoders see every size.
    MustRun("zip -q -0 stored.zip" + list + " && zip -q -6 deflated.zip" + list, Temp.Path());
    for (const char* archive : {"stored.zip", "deflated.zip"}) {
        SCOPED_TRACE(archive);
        fs::remove_all(Dest);
        TZipExtractor zip;
        zip.SetZipName(Temp / archive);
        zip.SetDestDir(Dest);
        zip.SetDoAll(true);
        zip.SetOverwriteMode(TUZOverwriteMode::Always);
        // Flushing on close for the deflated archive only, so each setting is run once.
        zip.SetFlushFilesOnClose(std::string(archive) == "deflated.zip");
        int badCrcs = 0;
        zip.OnBadCRC = [&](TZipExtractor&, int32_t, int32_t, int32_t) { ++badCrcs; };
        EXPECT_EQ(zip.UnZip(), static_cast<int32_t>(names.size()));
        EXPECT_EQ(badCrcs, 0);
        for (const std::string& n : names)
            EXPECT_TRUE(ReadFile(Dest + "/" + n) == ReadFile(Temp / n)) << n;
    }
}

TEST_F(Extraction, TimesAndModesFollowTheEntry) {
    // umask can only be read by setting it, so the old value is put straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The mode a new file gets when no mode is applied: with a mask of 022 this is 0644.
    const uint32_t created = 0666 & ~mask;
    struct {
        const char* What;
        uint16_t MadeBy;
        uint32_t External;
        bool Retain;
        uint32_t Mode;
    } cases[] = {
        {"Unix regular file", 0x031E, 0x81A00000, true, 0640},
        {"set-user-id dropped", 0x031E, 0x89ED0000, true, 0755},
        {"sticky bit dropped", 0x031E, 0x83FF0000, true, 0777},
        {"Unix link becomes a plain file", 0x031E, 0xA1FF0000, true, created},
        {"Unix device becomes a plain file", 0x031E, 0x21B60000, true, created},
        {"Unix without a mode, DOS read-only", 0x031E, 0x00000001, true, created & ~0222u},
        {"DOS read-only", 0x0014, 0x00000021, true, created & ~0222u},
        {"DOS archive bit only", 0x0014, 0x00000020, true, created},
        {"DOS entry with mode bits is not Unix", 0x0014, 0x81C00000, true, created},
        {"RetainAttributes off", 0x031E, 0x81800001, false, created},
    };
    // 11 January 2025, 12:34:56 local time.
    const uint32_t dosTime = (45u << 25 | 1u << 21 | 11u << 16) | (12u << 11 | 34u << 5 | 28u);
    // The same moment as dosTime, whose seconds field holds 28, half of 56. tm_year counts from
    // 1900 and tm_mon from 0, and tm_isdst -1 lets mktime decide daylight saving, as local time is
    // meant.
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 0;
    tm.tm_mday = 11;
    tm.tm_hour = 12;
    tm.tm_min = 34;
    tm.tm_sec = 56;
    tm.tm_isdst = -1;
    const std::time_t wantTime = std::mktime(&tm);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Dest);
        Member m = File("f.txt", "link target or contents");
        m.VersionMadeBy = c.MadeBy;
        m.ExternalAttributes = c.External;
        m.DosDateTime = dosTime;
        TZipExtractor zip;
        Prepare(zip, BuildZip({m}));
        zip.SetRetainAttributes(c.Retain);
        EXPECT_EQ(zip.UnZip(), 1);
        struct stat st {};
        // lstat rather than stat, so an entry written as a link would fail the S_ISREG check
        // instead of being followed.
        ASSERT_EQ(::lstat((Dest + "/f.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Only permission and special bits are compared, not the file type bits.
        EXPECT_EQ(st.st_mode & 07777, c.Mode) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_mtime, wantTime);
    }
}

} // namespace
