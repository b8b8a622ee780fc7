// The extraction component's front: defaults, the writers of ZipName, DestDir and RootDir with
// their dialogs (through the host hooks), Assign, opening, closing and forgetting the archive,
// the default next-disk handler, and split and byte-cut sets extracted end to end and compared
// with what Info-ZIP unzip extracts from the joined archive.
#include "testutil.h"

#include "platform/host.h"
#include "support/bufferstream.h"
#include "unzip/component.h"
#include "unzip/messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

using namespace testutil;

// The class and message of the exception that Action raises; empty when it raises none.
template <class F>
std::string Outcome(F Action) {
    // Only exceptions derived from Exception are caught; any other type leaves the test, so an
    // empty result always means that Action returned normally.
    try {
        Action();
        return {};
    } catch (const Exception& e) {
        // A class at namespace scope is mangled as its length followed by its name.
        const std::string mangled = typeid(e).name();
        // For example, a mangled name of "11EFOpenError" has its leading digits skipped from
        // position 2, leaving "EFOpenError", which is joined to the message with ": ".
        return mangled.substr(mangled.find_first_not_of("0123456789")) + ": " + e.Message();
    }
}

// Every test starts and ends without host hooks, so a recorded dialog never leaks into another.
class Component : public ::testing::Test {
protected:
    // Resetting to a default HostHooks drops every hook. The test lambdas capture locals by
    // reference, so a hook left from an earlier test would point into a stack frame that no longer
    // exists.
    void SetUp() override { platform::Host() = platform::HostHooks{}; }
    void TearDown() override { platform::Host() = platform::HostHooks{}; }
};

// The entry's data spells out its name, so archives built with different names differ in both
// their directory and their contents.
std::string SmallZip(const std::string& Name = "a.txt") {
    CraftEntry e;
    e.Name = Name;
    e.Data = "data of " + Name;
    return CraftZip({e}).Bytes;
}

// Marks the directory held now; entries read anew are never selected.
void MarkDirectory(TZipExtractor& Zip) {
    // Get(0) requires a directory that has been read and holds at least one entry. The flag lets a
    // test tell the list it holds from one read again.
    static_cast<TZipHeaderInfo*>(Zip.FEntryList->Get(0))->Selected = true;
}
// The null check comes first, so a component with no directory gives false instead of indexing an
// empty list.
bool SameDirectory(TZipExtractor& Zip) {
    return Zip.FEntryList && static_cast<TZipHeaderInfo*>(Zip.FEntryList->Get(0))->Selected;
}

// The same checks in one place pin both the public defaults and the internal state a fresh
// component starts from.
TEST_F(Component, DefaultsAfterConstruction) {
    TZipExtractor zip;
    EXPECT_EQ(zip.ZipName(), "");
    EXPECT_EQ(zip.DestDir(), "");
    EXPECT_EQ(zip.RootDir(), "");
    EXPECT_EQ(zip.SortMode(), ByNone);
    EXPECT_FALSE(zip.RecreateDirs());
    EXPECT_EQ(zip.OverwriteMode(), TUZOverwriteMode::Prompt);
    EXPECT_TRUE(zip.FilesList().empty());
    EXPECT_FALSE(zip.DoAll());
    EXPECT_EQ(zip.IncompleteZipMode(), izAssumeMulti);
    EXPECT_FALSE(zip.KeepZipOpen());
    EXPECT_TRUE(zip.DoProcessMessages());
    EXPECT_TRUE(zip.RetainAttributes());
    EXPECT_FALSE(zip.ReplaceReadOnly());
    EXPECT_FALSE(zip.FlushFilesOnClose());
    EXPECT_TRUE(zip.VerifyDiskLabels());
    EXPECT_EQ(zip.SpanMode(), spSingle);
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.FEntryList, nullptr);
    EXPECT_EQ(zip.FSortedList, nullptr);
    EXPECT_EQ(zip.FZipStream, nullptr);
    // The working buffer starts at 131072 bytes, which is 128 KiB.
    EXPECT_EQ(zip.FBufferSize, 131072);
    EXPECT_EQ(zip.FArchiveDate, 0);
    EXPECT_FALSE(zip.FDirRebuilt);
    EXPECT_EQ(zip.FCurrentDisk, 0);
    EXPECT_EQ(zip.FDiskCount, 1);
    EXPECT_EQ(zip.FPassword, "");
    EXPECT_EQ(zip.FEndRecord.TotalEntries, 0);
    EXPECT_EQ(zip.FCurrentEntry.CompressionMethod, 8) << "a cleared entry record";
    // Only OnGetNextDisk has a handler from the start; the other events stay unassigned until a
    // caller sets them.
    EXPECT_TRUE(static_cast<bool>(zip.OnGetNextDisk)) << "the default handler is installed";
    EXPECT_FALSE(static_cast<bool>(zip.OnStartUnZip));
    EXPECT_FALSE(static_cast<bool>(zip.OnInCompleteZip));
    // With no directory read, asking for entry 0 raises the list's range error rather than
    // returning an empty name.
    EXPECT_EQ(Outcome([&] { zip.EntryFileName(0); }), "EListError: Index 0 is out of range");
}

// ---------------------------------------------------------------------------------------------
// ZipName

TEST_F(Component, ANewZipNameForgetsTheOldArchive) {
    TempDir dir;
    WriteFile(dir / "a.zip", SmallZip());
    WriteFile(dir / "b.zip", SmallZip("b.txt"));
    TZipExtractor zip;
    // KeepZipOpen is set before opening, so CloseZipFile leaves the stream open and the later
    // rename can be seen closing it.
    zip.SetKeepZipOpen(true);
    zip.SetZipName(dir / "a.zip");
    EXPECT_EQ(zip.Count(), 0) << "setting the name reads nothing";
    EXPECT_EQ(zip.FZipStream, nullptr);
    zip.OpenZipFile();
    ASSERT_EQ(zip.Count(), 1);
    zip.CloseZipFile();
    EXPECT_NE(zip.FZipStream, nullptr) << "KeepZipOpen keeps it open";

    // A different name must drop the stream, the sorted list, the archive date and the end record;
    // otherwise the next open could treat b.zip as the already read a.zip.
    zip.SetZipName(dir / "b.zip");
    EXPECT_EQ(zip.ZipName(), dir / "b.zip");
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.FSortedList, nullptr);
    EXPECT_EQ(zip.FZipStream, nullptr) << "closed even with KeepZipOpen on";
    EXPECT_EQ(zip.FArchiveDate, 0);
    EXPECT_EQ(zip.FEndRecord.TotalEntries, 0);
    zip.OpenZipFile();
    EXPECT_EQ(zip.EntryFileName(0), "b.txt");
}

TEST_F(Component, ZipNameInAnotherLetterCaseKeepsTheDirectoryUnlessItIsAnotherFile) {
    TempDir dir;
    WriteFile(dir / "Backup.zip", SmallZip("first.txt"));
    TZipExtractor zip;
    zip.SetZipName(dir / "Backup.zip");
    zip.OpenZipFile();
    zip.CloseZipFile();
    // The mark is set after closing, so it shows whether the directory survives the rename that
    // follows.
    MarkDirectory(zip);

    // Only one of the two names exists: they are taken for the same archive.
    zip.SetZipName(dir / "BACKUP.ZIP");
    EXPECT_EQ(zip.ZipName(), dir / "Backup.zip") << "nothing changes";
    EXPECT_TRUE(SameDirectory(zip));

    // On a case-sensitive file system both names can be files of their own; the second is
    // another archive and must not be answered with the first one's directory.
    WriteFile(dir / "BACKUP.ZIP", SmallZip("second.txt"));
    // Once BACKUP.ZIP exists as a file of its own, the rename is accepted and the held directory
    // is dropped, so Count is 0 until the archive is opened again.
    zip.SetZipName(dir / "BACKUP.ZIP");
    EXPECT_EQ(zip.ZipName(), dir / "BACKUP.ZIP");
    EXPECT_EQ(zip.Count(), 0);
    zip.OpenZipFile();
    EXPECT_EQ(zip.EntryFileName(0), "second.txt");
    zip.CloseZipFile();
}

TEST_F(Component, ZipNameEndingInQuestionMarkAsksForTheFile) {
    TempDir dir;
    WriteFile(dir / "old.zip", SmallZip());
    // InitialDir is what the dialog should start in: the directory part of the value when that
    // directory exists, otherwise "/". A bare "?" also starts at "/".
    struct Case {
        const char* Why;
        std::string Value;
        std::string InitialDir;
        bool Cancel;
    } cases[] = {
        {"an existing directory followed by ?", dir / "?", dir.Path().string(), false},
        {"a directory that does not exist", dir / "missing/?", "/", false},
        {"? alone", "?", "/", false},
        {"cancelled", dir / "?", dir.Path().string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<std::string> calls;
        // The hook fills in picked.zip even when it cancels, so the cancel case proves that the
        // component ignores the name whenever the dialog returns false.
        platform::Host().OpenFileDialog = [&](const std::string& Title, const std::string& Filter,
                                              const std::string& InitialDir,
                                              std::string& FileName) {
            calls.push_back(Title + "|" + Filter + "|" + InitialDir);
            FileName = dir / "picked.zip";
            return !c.Cancel;
        };
        TZipExtractor zip;
        zip.SetZipName(dir / "old.zip");
        // Opening and closing old.zip leaves a one-entry directory, so the test can see whether it
        // is kept or dropped.
        zip.OpenZipFile();
        zip.CloseZipFile();
        const std::string outcome = Outcome([&] { zip.SetZipName(c.Value); });
        ASSERT_EQ(calls.size(), 1u);
        // The filter is made of description and pattern pairs, each followed by "|", and the
        // initial directory comes after the last one.
        EXPECT_EQ(calls[0], std::string("Open a Zip File|Zip Files (*.ZIP)|*.zip|SFX Files "
                                        "(*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files "
                                        "(*.*)|*.*|") +
                                c.InitialDir);
        // A cancel raises EUserCanceled and leaves both the name and its directory as they were.
        // An accepted pick takes the new name and forgets the old directory.
        if (c.Cancel) {
            EXPECT_EQ(outcome, "EUserCanceled: User canceled setting zip file name.");
            EXPECT_EQ(zip.ZipName(), dir / "old.zip");
            EXPECT_EQ(zip.Count(), 1) << "the old directory stays";
        } else {
            EXPECT_EQ(outcome, "");
            EXPECT_EQ(zip.ZipName(), dir / "picked.zip");
            EXPECT_EQ(zip.Count(), 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// DestDir and RootDir

TEST_F(Component, DestDirLosesOneTrailingSlashAndRootDirGainsABackslash) {
    // DestDir drops exactly one trailing "/", while RootDir appends a backslash unless the value
    // is empty or already ends in one. For example, "/tmp/out//" gives "/tmp/out/" and
    // "/tmp/out//\\".
    struct Case {
        const char* Why;
        std::string Value, DestDir, RootDir;
    } cases[] = {
        {"plain", "out", "out", "out\\"},
        {"one trailing separator", "/tmp/out/", "/tmp/out", "/tmp/out/\\"},
        {"only one is removed", "/tmp/out//", "/tmp/out/", "/tmp/out//\\"},
        {"the root becomes empty", "/", "", "/\\"},
        {"empty stays empty", "", "", ""},
        {"a backslash already there", "data\\", "data\\", "data\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TZipExtractor zip;
        zip.SetDestDir(c.Value);
        zip.SetRootDir(c.Value);
        EXPECT_EQ(zip.DestDir(), c.DestDir);
        EXPECT_EQ(zip.RootDir(), c.RootDir);
    }
}

TEST_F(Component, DestDirQuestionMarkAsksForTheDirectory) {
    TempDir dir;
    // The working directory is read before the loop; the dialog should start there when the stored
    // directory no longer exists.
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* Why;
        std::string Stored;
        std::string StartsAt;
        bool Cancel;
    } cases[] = {
        {"starts at the stored directory", dir.Path().string(), dir.Path().string(), false},
        {"a stored directory that is gone: the current one", dir / "gone", cwd, false},
        {"cancelled", dir.Path().string(), dir.Path().string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<std::string> calls;
        // The answer ends in "/", so the non-cancel case also shows the trailing-slash rule
        // applied to a value that comes from the dialog.
        platform::Host().SelectDirectory = [&](std::string& Directory, bool AllowNew,
                                               bool CreateNew, bool AskFirst) {
            EXPECT_TRUE(AllowNew && CreateNew && AskFirst);
            calls.push_back(Directory);
            Directory = dir / "chosen/";
            return !c.Cancel;
        };
        TZipExtractor zip;
        zip.SetDestDir(c.Stored);
        const std::string outcome = Outcome([&] { zip.SetDestDir("?"); });
        EXPECT_EQ(calls, std::vector<std::string>{c.StartsAt});
        if (c.Cancel) {
            EXPECT_EQ(outcome, "EUserCanceled: User canceled Set Desination Directory");
            // On cancel the stored value stays, even the one that names a directory that is gone.
            EXPECT_EQ(zip.DestDir(), c.Stored);
        } else {
            EXPECT_EQ(outcome, "");
            EXPECT_EQ(zip.DestDir(), dir / "chosen");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Opening, closing, forgetting

TEST_F(Component, DirectoryIsReadOnceAndAgainWhenTheArchiveChanges) {
    TempDir dir;
    WriteFile(dir / "x.zip", SmallZip());
    TZipExtractor zip;
    zip.SetZipName(dir / "x.zip");
    EXPECT_EQ(zip.Count(), 0);
    zip.OpenZipFile();
    EXPECT_EQ(zip.Count(), 1);
    // Opening records the archive's modification time, and a later open compares against it to
    // decide whether to read the directory again.
    EXPECT_NE(zip.FArchiveDate, 0);
    zip.CloseZipFile();
    EXPECT_EQ(zip.FZipStream, nullptr);
    MarkDirectory(zip);

    // The same name with an unchanged time keeps the held list, so the mark survives.
    zip.OpenZipFile();
    EXPECT_TRUE(SameDirectory(zip)) << "an unchanged archive is not read again";
    zip.CloseZipFile();

    // Touch only changes the modification time, but that alone makes the next open read a new,
    // unmarked list.
    Touch(dir / "x.zip");
    zip.OpenZipFile();
    EXPECT_FALSE(SameDirectory(zip)) << "a new modification time reads it again";
    EXPECT_EQ(zip.Count(), 1);
    zip.CloseZipFile();

    // A missing archive raises the stream's own error and reads nothing.
    TZipExtractor none;
    none.SetZipName(dir / "none.zip");
    // rfind with position 0 is a starts-with test. Only the class and prefix are compared, because
    // the message that follows depends on the platform.
    EXPECT_EQ(Outcome([&] { none.OpenZipFile(); }).rfind("EFOpenError: ", 0), 0u);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(Component, ClearZipForgetsEverythingButTheSettings) {
    TempDir dir;
    WriteFile(dir / "x.zip", SmallZip());
    TZipExtractor zip;
    zip.SetKeepZipOpen(true);
    zip.SetZipName(dir / "x.zip");
    zip.OpenZipFile();
    // These are changed after opening so that ClearZip can be seen resetting them to spSingle and
    // 1.
    zip.SetSpanMode(spFiles);
    zip.FDiskCount = 3;
    zip.ClearZip();
    EXPECT_EQ(zip.ZipName(), "");
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.FZipStream, nullptr);
    EXPECT_EQ(zip.FSortedList, nullptr);
    EXPECT_EQ(zip.FArchiveDate, 0);
    EXPECT_EQ(zip.FDiskCount, 1);
    EXPECT_EQ(zip.SpanMode(), spSingle);
    // KeepZipOpen counts as a setting, so it survives even though the stream it kept open was
    // closed.
    EXPECT_TRUE(zip.KeepZipOpen());
}

TEST_F(Component, AssignCopiesSettingsAndHandlersButNotFlushFilesOnClose) {
    TempDir dir;
    WriteFile(dir / "a.zip", SmallZip("a.txt"));
    WriteFile(dir / "b.zip", SmallZip("b.txt"));
    // The two archives have the same modification time, as files unpacked from one tarball
    // have: only the name tells them apart.
    fs::last_write_time(dir / "b.zip", fs::last_write_time(dir / "a.zip"));

    int completed = 0;
    TZipExtractor source;
    source.SetZipName(dir / "b.zip");
    source.SetDestDir("/out/");
    source.SetRootDir("root");
    source.SetSortMode(ByDate);
    source.SetRecreateDirs(true);
    source.SetOverwriteMode(TUZOverwriteMode::ifNewer);
    source.SetFilesList({"*.txt", "dir\\*"});
    source.SetDoAll(true);
    source.SetIncompleteZipMode(izAssumeBad);
    source.SetKeepZipOpen(true);
    source.SetDoProcessMessages(false);
    source.SetRetainAttributes(false);
    source.SetReplaceReadOnly(true);
    // FlushFilesOnClose is set on the source only to show that Assign leaves the target's false
    // value alone.
    source.SetFlushFilesOnClose(true);
    source.OnUnZipComplete = [&](TZipExtractor&, int32_t) { ++completed; };

    TZipExtractor zip;
    // The target first reads a.zip's directory, so Assign has to drop that directory along with
    // the old name.
    zip.SetZipName(dir / "a.zip");
    zip.OpenZipFile();
    zip.CloseZipFile();
    zip.Assign(source);
    EXPECT_EQ(zip.ZipName(), dir / "b.zip");
    // The copied values have the form the source's setters gave them: "/out/" became "/out" and
    // "root" became "root\\".
    EXPECT_EQ(zip.DestDir(), "/out");
    EXPECT_EQ(zip.RootDir(), "root\\");
    EXPECT_EQ(zip.SortMode(), ByDate);
    EXPECT_TRUE(zip.RecreateDirs());
    EXPECT_EQ(zip.OverwriteMode(), TUZOverwriteMode::ifNewer);
    EXPECT_EQ(zip.FilesList(), (std::vector<std::string>{"*.txt", "dir\\*"}));
    EXPECT_TRUE(zip.DoAll());
    EXPECT_EQ(zip.IncompleteZipMode(), izAssumeBad);
    EXPECT_TRUE(zip.KeepZipOpen());
    EXPECT_FALSE(zip.DoProcessMessages());
    EXPECT_FALSE(zip.RetainAttributes());
    EXPECT_TRUE(zip.ReplaceReadOnly());
    EXPECT_FALSE(zip.FlushFilesOnClose());
    // Calling the copied handler bumps the source's captured counter, which shows that the handler
    // itself was copied and not replaced.
    ASSERT_TRUE(static_cast<bool>(zip.OnUnZipComplete));
    zip.OnUnZipComplete(zip, 0);
    EXPECT_EQ(completed, 1);
    // The directory of a.zip went with its name.
    EXPECT_EQ(zip.Count(), 0);
    // Both files share a modification time, so reading b.zip here shows that the name takes part
    // in deciding whether the held directory is still valid.
    zip.OpenZipFile();
    EXPECT_EQ(zip.EntryFileName(0), "b.txt");
    zip.CloseZipFile();
}

// ---------------------------------------------------------------------------------------------
// The default next-disk handler

TEST_F(Component, DefaultNextDiskHandlerNamesTheNextPart) {
    // The cases show the rules: a three-digit numbered part wins over the .zNN part, and when
    // neither exists the .zNN form is used only if a .z01 sibling is present. Numbers past 999
    // grow wider, as in .1000, and a dot in a directory is not taken as an extension.
    struct Case {
        const char* Why;
        std::vector<std::string> Files; // existing beside the archive
        std::string Open;               // the part that is open
        int32_t NextDisk;
        uint16_t ThisDisk; // of the end record
        std::string Want;
    } cases[] = {
        {"numbered part", {"backup.002"}, "backup.zip", 2, 2, "backup.002"},
        {"the numbered name comes first",
         {"backup.002", "backup.z02"},
         "backup.zip",
         2,
         2,
         "backup.002"},
        {"split tools' part", {"backup.z01", "backup.z02"}, "backup.zip", 2, 2, "backup.z02"},
        {"upper-case set", {"BACKUP.Z01"}, "BACKUP.ZIP", 1, 1, "BACKUP.Z01"},
        {"the last part under the archive's own name",
         {"backup.zip"},
         "backup.z02",
         3,
         2,
         "backup.zip"},
        {"... also in upper case", {"BACKUP.ZIP"}, "BACKUP.Z02", 3, 2, "BACKUP.ZIP"},
        {"not the last part: the archive's name is no answer",
         {"backup.zip"},
         "backup.z01",
         2,
         2,
         "backup.z02"},
        {"missing, numbered set", {}, "backup.zip", 2, 2, "backup.002"},
        {"missing, split tools' set", {"backup.z01"}, "backup.zip", 2, 2, "backup.z02"},
        {"part 1000", {}, "backup.zip", 1000, 1000, "backup.1000"},
        {"no extension", {}, "backup", 2, 2, "backup.002"},
        {"a dot in the directory only", {}, "dir.d/backup", 2, 2, "dir.d/backup.002"},
    };
    // Each case gets a fresh directory, so parts written for one case cannot answer another. dir.d
    // exists only for the last case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TempDir dir;
        fs::create_directories(dir.Path() / "dir.d");
        for (const std::string& f : c.Files)
            WriteFile(dir / f, "part");
        TZipExtractor zip;
        zip.SetSpanMode(spFiles);
        // The archive's own name is the answer only when NextDisk passes ThisDisk, as 3 against 2
        // in the last-part cases. Setting ThisDisk directly controls that choice without an
        // archive.
        zip.FEndRecord.ThisDisk = c.ThisDisk;
        std::string name = dir / c.Open;
        // The name is passed in and out: the handler reads the open part's name and replaces it
        // with the next part's.
        zip.OnGetNextDisk(zip, c.NextDisk, name);
        EXPECT_EQ(name, dir / c.Want);
    }
}

TEST_F(Component, DefaultNextDiskHandlerAsksForRemovableDisks) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "OK");
        std::vector<std::string> events;
        platform::Host().MessageBox = [&](const std::string& Caption, const std::string& Text,
                                          int Buttons, platform::MsgIcon Icon) {
            events.push_back("box '" + Caption + "' " + Text);
            EXPECT_EQ(Buttons, platform::mbOKCancel);
            EXPECT_EQ(Icon, platform::MsgIcon::None);
            return cancel ? platform::mrCancel : platform::mrOk;
        };
        // The cursor hook records its calls in the same list as the box, so the expected list
        // checks the order of both.
        platform::Host().SetCursor = [&](platform::Cursor C) {
            events.push_back(C == platform::Cursor::Default ? "default cursor" : "hourglass");
        };
        TZipExtractor zip;
        zip.SetSpanMode(spDisks);
        std::string name = "/media/disk/backup.zip";
        zip.OnGetNextDisk(zip, 2, name);
        // The cursor goes back to default before the prompt and to the hourglass after it,
        // whatever the answer.
        EXPECT_EQ(events, (std::vector<std::string>{
                              "default cursor",
                              "box '' Please insert disk 2 of the multi-disk set.", "hourglass"}));
        // The next disk carries the part under the same name.
        EXPECT_EQ(name, cancel ? "" : "/media/disk/backup.zip");
    }
}

// ---------------------------------------------------------------------------------------------
// Extracting split and byte-cut sets

// The tree below Root: relative path to contents ("<dir>" for directories).
std::map<std::string, std::string> Tree(const fs::path& Root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string rel = fs::relative(e.path(), Root).string();
        // Directories map to "<dir>", so an empty directory, or a path that is a file on one side
        // and a directory on the other, makes the trees differ.
        tree[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path().string());
    }
    return tree;
}

TEST_F(Component, SplitAndByteCutSetsExtractAsTheArchiveTheyCameFrom) {
    TempDir dir;
    fs::create_directories(dir.Path() / "top/sub");
    // The high bytes of a linear congruential sequence compress poorly, so this 300,000-byte file
    // alone spans several 64 KiB parts.
    std::string random(300000, '\0');
    uint32_t x = 7;
    for (char& c : random) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    WriteFile(dir / "top/random.bin", random);
    WriteFile(dir / "top/sub/text.txt", std::string(100000, 't') + "\n");
    for (int i = 0; i < 300; ++i)
        WriteFile(dir / ("top/sub/f" + std::to_string(i) + ".txt"), std::to_string(i * i));
    // This builds one archive three ways: whole.zip; split.zip as parts of 64 KiB or less from zip
    // -s; and cut.001 onwards as 50,000-byte pieces of a copy of whole.zip. unzip then extracts
    // whole.zip as the reference.
    MustRun("zip -q -r whole.zip top && zip -q -s 64k -r split.zip top && "
            "cp whole.zip cut.zip && split -b 50000 -d -a 3 --numeric-suffixes=1 cut.zip cut. && "
            "rm cut.zip && mkdir unzipped && unzip -q whole.zip -d unzipped",
            dir.Path());
    // These parts must exist so that both sets cross several part boundaries. Fewer parts would
    // leave the continuation code barely used.
    ASSERT_TRUE(fs::exists(dir / "split.z04"));
    ASSERT_TRUE(fs::exists(dir / "cut.007"));
    const auto want = Tree(dir.Path() / "unzipped");
    // zip -s writes part 1 starting with a split-archive marker; its local header offsets
    // count it, so nothing needs to skip it.
    EXPECT_EQ(ReadFile(dir / "split.z01").substr(0, 4), "PK\x07\x08");

    // Each set is opened by the name a user would pick: split.zip, the .zip part that zip -s
    // writes, and cut.001, the first byte piece.
    for (const char* set : {"split.zip", "cut.001"}) {
        SCOPED_TRACE(set);
        const std::string out = dir / (std::string("out-") + set);
        fs::create_directories(out);
        TZipExtractor zip;
        zip.SetZipName(dir / set);
        zip.SetDestDir(out);
        zip.SetDoAll(true);
        zip.SetRecreateDirs(true);
        zip.SetOverwriteMode(TUZOverwriteMode::Always);
        int crcErrors = 0;
        zip.OnBadCRC = [&](TZipExtractor&, int32_t, int32_t, int32_t) { ++crcErrors; };
        const int32_t done = zip.UnZip();
        EXPECT_EQ(crcErrors, 0);
        // For example, 302 files (random.bin, text.txt and f0 to f299) plus the entries for top/
        // and top/sub/ make 304.
        EXPECT_EQ(done, 302 + 2) << "files and directory entries";
        // Both the contents and the layout must equal what unzip produced from the joined archive.
        EXPECT_EQ(Tree(out), want);
    }
}

TEST_F(Component, UnZipWithDestDirQuestionMarkDoesNothing) {
    // A directory dialog that answers "?" is the one way to store it.
    platform::Host().SelectDirectory = [](std::string& Directory, bool, bool, bool) {
        Directory = "?";
        return true;
    };
    TZipExtractor zip;
    // The dialog's "?" answer is stored as it is, which sets up the one state that UnZip must
    // refuse to act on.
    zip.SetDestDir("?");
    ASSERT_EQ(zip.DestDir(), "?");
    zip.SetZipName("/no/such/archive.zip");
    // The archive path does not exist, yet UnZip returns 0 without an exception, so the
    // destination check comes before any attempt to open the archive.
    EXPECT_EQ(zip.UnZip(), 0) << "the archive is not even opened";
    EXPECT_EQ(zip.FZipStream, nullptr);
}

} // namespace
