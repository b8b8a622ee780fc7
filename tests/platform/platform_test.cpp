/*
 * Exercises the platform layer: file and memory streams with their open modes, seeks and errors,
 * CP437 conversion, file-system queries and setters, mount lookup, the host's dialog hooks and
 * printf-style formatting. Tests that touch files work in a fresh directory under /tmp that
 * TempDir removes when the test ends.
 */
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/filesystem.h"
#include "platform/host.h"
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkdtemp replaces the six X characters with a unique suffix and creates the directory for the
// owner only; the destructor removes it and all it holds through the shell.
struct TempDir {
    std::string Path;
    TempDir() {
        char templ[] = "/tmp/nox-platform-XXXXXX";
        Path = ::mkdtemp(templ);
    }
    ~TempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
};

// The string is sized from Size() and filled by ReadBuffer, which, unlike Read, raises EReadError
// on a short read, as the memory-stream test shows.
std::string ReadAll(const std::string& name) {
    TFileStream f(name, fmOpenRead);
    std::string s(static_cast<size_t>(f.Size()), '\0');
    f.ReadBuffer(s.data(), static_cast<int32_t>(s.size()));
    return s;
}

TEST(FileStream, ModesGiveTheirAccess) {
    TempDir dir;
    const std::string name = dir.Path + "/f";
    {
        TFileStream f(name, fmCreate);
        EXPECT_EQ(f.Write("hello", 5), 5);
        EXPECT_EQ(f.Seek(0, soFromBeginning), 0);
        char buf[5];
        EXPECT_EQ(f.Read(buf, 5), 5); // created for reading and writing
    }
    {
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(f.Size(), 5);
        EXPECT_EQ(f.Write("x", 1), 0); // read-only access refuses writes
    }
    {
        // fmOpenWrite neither truncates nor moves to the end: "J" overwrites the leading "h" of
        // "hello", giving "Jello".
        TFileStream f(name, fmOpenWrite);
        char c;
        EXPECT_EQ(f.Read(&c, 1), 0); // write-only access refuses reads
        EXPECT_EQ(f.Write("J", 1), 1);
    }
    {
        TFileStream f(name, fmOpenReadWrite | fmShareExclusive);
        // Five bytes, one back from the end: position 4, so "O" replaces the final "o" and the
        // file reads "JellO".
        EXPECT_EQ(f.Seek(-1, soFromEnd), 4);
        EXPECT_EQ(f.Write("O", 1), 1);
    }
    EXPECT_EQ(ReadAll(name), "JellO");
    // fmCreate on an existing file truncates it.
    TFileStream truncated(name, fmCreate);
    EXPECT_EQ(truncated.Size(), 0);
}

TEST(FileStream, OpenAndCreateErrorsNameTheFile) {
    TempDir dir;
    const std::string missing = dir.Path + "/missing";
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        // The message quotes the name, then appends the system's error text after a full stop.
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_THROW(TFileStream(dir.Path + "/no/such/dir/f", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream(dir.Path, fmOpenRead), EFOpenError); // a directory is no file
}

TEST(FileStream, CreateNoFollowRefusesALinkAndLeavesItsTargetAlone) {
    TempDir dir;
    const std::string target = dir.Path + "/target";
    { TFileStream(target, fmCreate).WriteBuffer("keep", 4); }
    ASSERT_EQ(::symlink(target.c_str(), (dir.Path + "/link").c_str()), 0);
    // The last path component is a symlink, so creation fails rather than truncating the file it
    // points to.
    EXPECT_THROW(TFileStream(dir.Path + "/link", fmCreateNoFollow), EFCreateError);
    EXPECT_EQ(ReadAll(target), "keep");
}

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile) {
    TMemoryStream m;
    m.WriteBuffer("abcdef", 6);
    // Six bytes, two back from the end is position 4, so a read of four returns only the two left.
    EXPECT_EQ(m.Seek(-2, soFromEnd), 4);
    char buf[4] = {};
    EXPECT_EQ(m.Read(buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    // A negative position is refused with -1.
    EXPECT_EQ(m.Seek(-1, soFromBeginning), -1);
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
    EXPECT_EQ(m.Seek(8, soFromBeginning), 8);
    m.WriteBuffer("z", 1); // writing past the end fills the gap with zeros
    EXPECT_EQ(m.Data(), std::string("abcdef\0\0z", 9));
}

TEST(CodePage, Cp437BecomesUtf8AndAsciiKeepsItsLength) {
    struct Case {
        const char* why;
        std::string oem;
        std::string ansi;
    } cases[] = {
        {"ASCII is unchanged", "dir\\file.txt", "dir\\file.txt"},
        {"accented letters", "\x82t\x82", "\xC3\xA9t\xC3\xA9"},                  // été
        {"box drawing", "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"}, // ╔═╗
        {"non-breaking space", "\xFF", "\xC2\xA0"},
        {"control bytes stay bytes in names", std::string("\x01", 1), std::string("\x01", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Non-ASCII bytes grow into multi-byte UTF-8: the three box-drawing bytes become nine.
        EXPECT_EQ(platform::OemToAnsi(c.oem), c.ansi);
    }
    // The viewer draws the glyphs of the low bytes.
    EXPECT_EQ(platform::Cp437ToUnicode(0x01), U'\u263A');
    EXPECT_EQ(platform::Cp437ToUnicode(0x7F), U'\u2302');
    EXPECT_EQ(platform::Cp437ToUnicode('A'), U'A');
    EXPECT_EQ(platform::Cp437ToUnicode(0xDB), U'\u2588');
}

TEST(FileSystem, ExistenceAndDirectories) {
    TempDir dir;
    const std::string file = dir.Path + "/f";
    { TFileStream(file, fmCreate); }
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_FALSE(platform::DirectoryExists(file));
    EXPECT_TRUE(platform::DirectoryExists(dir.Path));
    EXPECT_FALSE(platform::FileExists(dir.Path));
    EXPECT_FALSE(platform::FileExists(""));
    EXPECT_TRUE(platform::CreateDir(dir.Path + "/d"));
    // Creating a directory that already exists reports failure.
    EXPECT_FALSE(platform::CreateDir(dir.Path + "/d"));
    EXPECT_TRUE(platform::RemoveDir(dir.Path + "/d"));
    EXPECT_TRUE(platform::DeleteFile(file));
    EXPECT_FALSE(platform::PathExists(file));
}

TEST(FileSystem, ModesAndDosTimesRoundTrip) {
    TempDir dir;
    const std::string file = dir.Path + "/f";
    { TFileStream(file, fmCreate); }
    // GetFileMode must return 0640 exactly, so the file-type bits of st_mode are not part of the
    // mode.
    ASSERT_TRUE(platform::SetFileMode(file, 0640));
    uint32_t mode = 0;
    ASSERT_TRUE(platform::GetFileMode(file, mode));
    EXPECT_EQ(mode, 0640u);
    // 15 June 2019, 13:45:20; the seconds field holds 10, i.e. 20 seconds halved, an even value
    // that survives the round trip.
    const uint32_t stamp =
        (uint32_t{(2019 - 1980) << 9 | 6 << 5 | 15} << 16) | (13 << 11 | 45 << 5 | 10);
    ASSERT_TRUE(platform::SetFileDosDateTime(file, stamp));
    uint32_t back = 0;
    ASSERT_TRUE(platform::GetFileDosDateTime(file, back));
    EXPECT_EQ(back, stamp);
    EXPECT_FALSE(platform::SetFileDosDateTime(file, 0)); // day 0 is no date
}

TEST(FileSystem, DriveKinds) {
    EXPECT_EQ(platform::DriveKindOf("/no/such/path"), platform::DriveKind::NoRootDir);
    platform::MountInfo m;
    ASSERT_TRUE(platform::MountOf("/proc/self", m));
    EXPECT_EQ(m.FileSystem, "proc");
    // /dev/shm is checked only where it is a tmpfs mount, since not every system has one.
    if (platform::MountOf("/dev/shm", m) && m.FileSystem == "tmpfs") {
        EXPECT_EQ(platform::DriveKindOf("/dev/shm"), platform::DriveKind::RamDisk);
    }
    EXPECT_FALSE(platform::MountOf("/no/such/path", m));
    EXPECT_EQ(platform::VolumeLabelOf("/no/such/path"), "");
}

TEST(Host, WithoutHooksQuestionsGetTheirDefaultAnswer) {
    // Assigning an empty set clears every hook; with none installed, each box answers its most
    // cautious button (Ok, No, Cancel) and the dialogs report no choice.
    platform::Host() = {};
    EXPECT_EQ(platform::ShowMessageBox("c", "t", platform::mbOK, platform::MsgIcon::Error),
              platform::mrOk);
    EXPECT_EQ(platform::ShowMessageBox("c", "t", platform::mbYesNo, platform::MsgIcon::Question),
              platform::mrNo);
    EXPECT_EQ(platform::ShowMessageBox("", "t", platform::mbOKCancel, platform::MsgIcon::None),
              platform::mrCancel);
    std::string name, dir = "/";
    EXPECT_FALSE(platform::ShowOpenFileDialog("t", "f", "/", name));
    EXPECT_FALSE(platform::ShowSelectDirectory(dir, true, true, true));
    platform::ProcessMessages(); // nothing to do, nothing to fail
}

TEST(Host, InstalledHooksAreCalled) {
    std::string seen;
    platform::Host().MessageBox = [&](const std::string& caption, const std::string& text, int,
                                      platform::MsgIcon) {
        seen = caption + "|" + text;
        return platform::mrYes;
    };
    EXPECT_EQ(platform::ShowMessageBox("File Exists Alert", "Replace?", platform::mbYesNo,
                                       platform::MsgIcon::Question),
              platform::mrYes);
    EXPECT_EQ(seen, "File Exists Alert|Replace?");
    // The hook captures seen by reference, so it is cleared before seen goes out of scope and
    // before other tests run.
    platform::Host() = {};
}

TEST(Format, FormatsLikePrintf) {
    EXPECT_EQ(Format("Index %d is out of range", -1), "Index -1 is out of range");
    // Precision 3 pads the integer with zeros: 2 becomes "002".
    EXPECT_EQ(Format(".%3.3d", 2), ".002");
    EXPECT_EQ(Format("%s", ""), "");
}

} // namespace
