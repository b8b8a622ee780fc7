// The music: the module the build makes, the sound library's entry points, and the module
// player that writes the library out, starts it and removes it again. Playback goes through
// SDL's "disk" audio driver, which writes what would be heard to a file that the tests read.
#include "components/modplay.h"
#include "platform/dynlib.h"
#include "platform/exception.h"
#include "platform/host.h"
#include "sound/sndlib.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr size_t kBytesPerSecond = kRate * 2 * sizeof(int16_t); // 16-bit stereo

std::string ReadFile(const fs::path& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Loudness {
    double Rms = 0;
    int Peak = 0;
};

// Level of 16-bit samples in Bytes[From, To).
Loudness Measure(const std::string& Bytes, size_t From, size_t To) {
    Loudness result;
    double sum = 0;
    size_t count = 0;
    for (size_t i = From; i + 1 < To && i + 1 < Bytes.size(); i += 2) {
        int16_t v = static_cast<int16_t>(static_cast<uint8_t>(Bytes[i]) |
                                         (static_cast<uint8_t>(Bytes[i + 1]) << 8));
        sum += double(v) * v;
        result.Peak = std::max(result.Peak, std::abs(int(v)));
        ++count;
    }
    if (count != 0) result.Rms = std::sqrt(sum / double(count));
    return result;
}

bool Audible(const Loudness& L) {
    return L.Rms > 300 && L.Peak > 2000;
}

// Waits until the recording Name holds Seconds seconds from its onset on, and returns the
// onset, the offset of its first sound: the device plays silence from the start of the
// background player until the module starts. npos after a generous timeout.
size_t WaitForMusic(const fs::path& Name, size_t Seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t onset = std::string::npos, scanned = 0;
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t size = fs::exists(Name, error) ? fs::file_size(Name, error) : 0;
        if (onset == std::string::npos && size > scanned) {
            // Only what arrived since the last look is read, so a long silence costs little.
            std::ifstream in(Name, std::ios::binary);
            in.seekg(std::streamoff(scanned));
            std::string fresh(size - scanned, '\0');
            in.read(fresh.data(), std::streamsize(fresh.size()));
            size_t first = fresh.find_first_not_of('\0');
            if (first != std::string::npos) onset = (scanned + first) / 4 * 4; // whole frames
            scanned = size;
        }
        if (onset != std::string::npos && size >= onset + Seconds * kBytesPerSecond) return onset;
    }
    return std::string::npos;
}

struct Message {
    std::string Caption, Text;
    platform::MsgIcon Icon;
};

// Each test runs in a fresh directory of its own, which is also the current directory, with
// XDG_RUNTIME_DIR pointing to a private "run" directory inside it and SDL writing its audio
// to "audio.raw" in real time. Tests that play music call Fast() to have it written many
// times faster, with a pause of a millisecond between buffers: without any pause the audio
// thread would hold the device's lock nearly all the time (the host's calls starve), and
// write silence at gigabytes a second.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nox-sound-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Dir = pattern;
        Run = Dir / "run";
        fs::create_directory(Run);
        fs::permissions(Run, fs::perms::owner_all);
        Audio = Dir / "audio.raw";
        OldDir = fs::current_path();
        fs::current_path(Dir);
        ::setenv("XDG_RUNTIME_DIR", Run.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", Audio.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIODELAY");
        platform::Host().MessageBox = [this](const std::string& Caption, const std::string& Text,
                                             int, platform::MsgIcon Icon) {
            Messages.push_back({Caption, Text, Icon});
            return platform::mrOk;
        };
    }

    void TearDown() override {
        platform::Host().MessageBox = nullptr;
        fs::current_path(OldDir);
        std::error_code error;
        fs::remove_all(Dir, error);
    }

    static void Fast() { ::setenv("SDL_DISKAUDIODELAY", "1", 1); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Message& m : Messages)
            texts.push_back(m.Text);
        return texts;
    }

    fs::path Dir, Run, Audio, OldDir;
    std::vector<Message> Messages;
};

// --- The music module --------------------------------------------------------------------

TEST(SongTest, LibxmpLoadsItAndItPlaysAnAudibleLoop) {
    xmp_context xmp = xmp_create_context();
    ASSERT_EQ(xmp_load_module(xmp, NOX_SONG_XM), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    EXPECT_STREQ(info.mod->name, "NOX iNSTALLER");
    EXPECT_GE(info.mod->chn, 4);
    EXPECT_GE(info.mod->ins, 4);
    ASSERT_EQ(xmp_start_player(xmp, kRate, 0), 0);

    // One pass of the song, second by second: every second has sound in it (no gap in the
    // tune), and the pass is long enough to be a tune but ends, so looping means something.
    std::vector<Loudness> seconds;
    std::string second(kBytesPerSecond, '\0');
    while (xmp_play_buffer(xmp, second.data(), int(second.size()), 1) == 0)
        seconds.push_back(Measure(second, 0, second.size()));
    EXPECT_GE(seconds.size(), 15u);
    EXPECT_LE(seconds.size(), 50u);
    // The last second is cut short by the end of the pass.
    for (size_t i = 0; i + 1 < seconds.size(); ++i) {
        SCOPED_TRACE("second " + std::to_string(i));
        EXPECT_TRUE(Audible(seconds[i])) << seconds[i].Rms << " " << seconds[i].Peak;
        EXPECT_LT(seconds[i].Peak, 32767) << "clipped";
    }
    xmp_end_player(xmp);
    xmp_release_module(xmp);
    xmp_free_context(xmp);
}

// --- The sound library -------------------------------------------------------------------

TEST(DynLibTest, LoadsLooksUpAndFreesAndRefusesWhatIsNotALibrary) {
    struct Row {
        const char* What;
        std::string Name;
    };
    for (const Row& row : {Row{"not a library", NOX_SONG_XM}, Row{"missing", "/nonexistent/x.so"},
                           Row{"empty name", ""}}) {
        SCOPED_TRACE(row.What);
        EXPECT_EQ(platform::LoadLibrary(row.Name), nullptr);
        EXPECT_FALSE(platform::LibraryError().empty());
    }
    // No library is not the whole process: the loader's own symbols are not found through it.
    EXPECT_EQ(platform::GetProcAddress(nullptr, "malloc"), nullptr);
    EXPECT_FALSE(platform::FreeLibrary(nullptr));

    platform::TLibHandle library = platform::LoadLibrary(NOX_SOUND_LIBRARY);
    ASSERT_NE(library, nullptr) << platform::LibraryError();
    for (const char* name :
         {"SNDstartup", "SNDinit", "SNDstartBackgroundPlay", "SNDloadModule", "SNDplayModule",
          "SNDcloseChannels", "SNDstopBackgroundPlay", "SNDclose"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(platform::GetProcAddress(library, name), nullptr);
    }
    // Only the eight entry points are exported, not the library's insides or its
    // dependencies' symbols.
    EXPECT_EQ(platform::GetProcAddress(library, "Mix"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(library, "SNDnothing"), nullptr);
    EXPECT_TRUE(platform::FreeLibrary(library));
}

// The library behind its entry points, loaded as the player loads it.
class SoundLibraryTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        Library = platform::LoadLibrary(NOX_SOUND_LIBRARY);
        ASSERT_NE(Library, nullptr) << platform::LibraryError();
        startup = Get<TSNDstartup>("SNDstartup");
        init = Get<TSNDinit>("SNDinit");
        startBackgroundPlay = Get<TSNDstartBackgroundPlay>("SNDstartBackgroundPlay");
        loadModule = Get<TSNDloadModule>("SNDloadModule");
        playModule = Get<TSNDplayModule>("SNDplayModule");
        closeChannels = Get<TSNDcloseChannels>("SNDcloseChannels");
        stopBackgroundPlay = Get<TSNDstopBackgroundPlay>("SNDstopBackgroundPlay");
        close = Get<TSNDclose>("SNDclose");
    }
    void TearDown() override {
        if (Library != nullptr) platform::FreeLibrary(Library);
        SoundTest::TearDown();
    }
    template <typename Proc>
    Proc Get(const char* Name) {
        return reinterpret_cast<Proc>(platform::GetProcAddress(Library, Name));
    }

    // Plays the song through the library, once or looping, until the audio file holds Seconds
    // seconds from the song's start, and stops it the way the player does. The result begins
    // where the song does.
    std::string Render(int32_t Loop, size_t Seconds) {
        EXPECT_EQ(startup(), 1);
        EXPECT_EQ(init(), 1);
        EXPECT_EQ(startBackgroundPlay(100), 1);
        int32_t module = loadModule(NOX_SONG_XM);
        EXPECT_GT(module, 0);
        EXPECT_EQ(playModule(module, Loop), 1);
        size_t onset = WaitForMusic(Audio, Seconds);
        EXPECT_NE(onset, std::string::npos);
        EXPECT_EQ(closeChannels(), 1);
        EXPECT_EQ(stopBackgroundPlay(), 1);
        EXPECT_EQ(close(), 1);
        return onset == std::string::npos ? std::string() : ReadFile(Audio).substr(onset);
    }

    platform::TLibHandle Library = nullptr;
    TSNDstartup startup;
    TSNDinit init;
    TSNDstartBackgroundPlay startBackgroundPlay;
    TSNDloadModule loadModule;
    TSNDplayModule playModule;
    TSNDcloseChannels closeChannels;
    TSNDstopBackgroundPlay stopBackgroundPlay;
    TSNDclose close;
};

TEST_F(SoundLibraryTest, LoopingRepeatsTheSongAndPlayingOnceEndsInSilence) {
    // The song lasts under 50 seconds (SongTest); 56 seconds of output reach past its end.
    const size_t end = 50 * kBytesPerSecond, tail = 56 * kBytesPerSecond;
    Fast();
    std::string looped = Render(1, 56);
    EXPECT_TRUE(Audible(Measure(looped, 0, kBytesPerSecond)));
    EXPECT_TRUE(Audible(Measure(looped, end, tail)));

    fs::remove(Audio);
    std::string once = Render(0, 56);
    EXPECT_TRUE(Audible(Measure(once, 0, kBytesPerSecond)));
    EXPECT_EQ(Measure(once, end, tail).Peak, 0);
}

TEST_F(SoundLibraryTest, CallsOutOfOrderOrWithBadArgumentsFailWithoutHarm) {
    // Before SNDstartup nothing works.
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(startBackgroundPlay(100), 0);
    EXPECT_EQ(loadModule(NOX_SONG_XM), 0);
    EXPECT_EQ(playModule(1, 1), 0);
    EXPECT_EQ(closeChannels(), 0);
    EXPECT_EQ(stopBackgroundPlay(), 0);
    EXPECT_EQ(close(), 0);

    ASSERT_EQ(startup(), 1);
    EXPECT_EQ(startup(), 0) << "started twice";
    EXPECT_EQ(startBackgroundPlay(100), 0) << "before SNDinit";
    int32_t module = loadModule(NOX_SONG_XM);
    EXPECT_GT(module, 0);
    EXPECT_EQ(playModule(module, 1), 0) << "before the background player runs";
    ASSERT_EQ(init(), 1);
    for (int32_t volume : {-1, 201}) {
        SCOPED_TRACE(volume);
        EXPECT_EQ(startBackgroundPlay(volume), 0);
    }
    ASSERT_EQ(startBackgroundPlay(100), 1);
    EXPECT_EQ(startBackgroundPlay(100), 0) << "already running";

    struct Row {
        const char* What;
        const char* File;
    };
    for (const Row& row : {Row{"missing file", "missing.xm"},
                           Row{"not a module", NOX_SOUND_LIBRARY}, Row{"no name", nullptr}}) {
        SCOPED_TRACE(row.What);
        EXPECT_EQ(loadModule(row.File), 0);
    }
    for (int32_t handle : {0, -1, module + 1, 1 << 30}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(playModule(handle, 1), 0);
    }
    EXPECT_EQ(closeChannels(), 1) << "nothing plays yet";
    EXPECT_EQ(close(), 1) << "without the calls before it";
    EXPECT_EQ(playModule(module, 1), 0) << "after SNDclose";
    EXPECT_EQ(startup(), 1) << "again after SNDclose";
    EXPECT_EQ(close(), 1);
}

// --- The module player -------------------------------------------------------------------

// Names in Dir, for checking that nothing was left behind.
std::vector<std::string> Listing(const fs::path& Dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using ModPlayTest = SoundTest;

TEST_F(ModPlayTest, PlayStartsTheEmbeddedSongAndStopRemovesTheLibraryAndItsDirectory) {
    // The music start of the main window: the song out of the resources into "data.tmp".
    SaveResourceToFile(kModuleResource, "data.tmp");
    EXPECT_EQ(ReadFile("data.tmp"), ReadFile(NOX_SONG_XM));

    TModPlay player;
    player.SetModFile("data.tmp");
    player.SetLoopPlay(true);
    Fast();
    player.Play();
    EXPECT_EQ(Texts(), std::vector<std::string>{});
    EXPECT_TRUE(player.Playing());
    ASSERT_TRUE(player.LibraryLoaded());

    // The library sits alone in a fresh directory under XDG_RUNTIME_DIR that only the user
    // may enter, named by the drawn number.
    const fs::path library = player.LibraryPath();
    const int n = player.LibraryNumber();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 998 * 4);
    EXPECT_EQ(library.filename(), std::to_string(n) + ".so");
    EXPECT_EQ(library.parent_path().parent_path(), Run);
    struct stat st {};
    ASSERT_EQ(::stat(library.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(ReadFile(library), ReadFile(NOX_SOUND_LIBRARY));
    EXPECT_EQ(Listing(library.parent_path()), std::vector<std::string>{library.filename()});

    const size_t onset = WaitForMusic(Audio, 2);
    player.Stop();
    ASSERT_NE(onset, std::string::npos);
    EXPECT_TRUE(Audible(Measure(ReadFile(Audio), onset, onset + 2 * kBytesPerSecond)));
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(player.LibraryLoaded());
    EXPECT_EQ(Listing(Run), std::vector<std::string>{});
    player.Stop(); // a second Stop finds nothing to do

    // Playing again starts afresh, and a player that goes away takes its library with it.
    {
        TModPlay again;
        again.SetModFile("data.tmp");
        again.Play();
        again.Play();
        EXPECT_TRUE(again.Playing());
        EXPECT_EQ(Listing(Run).size(), 1u);
    }
    EXPECT_EQ(Listing(Run), std::vector<std::string>{});
}

TEST_F(ModPlayTest, FailedStartLeavesTheProgramRunningWithoutMusic) {
    struct Row {
        const char* What;
        std::function<void(TModPlay&)> Arrange;
        std::vector<std::string> Messages;
        bool Loaded;
        bool Started; // every start call returned true, yet nothing is heard
        bool Raises;  // the library could not be written: EFCreateError, as for any file
    };
    const Row rows[] = {
        {"module file missing",
         [](TModPlay& p) { p.SetModFile("missing.xm"); },
         {"Invalid File Name : missing.xm"},
         true,
         false,
         false},
        {"library does not load",
         [](TModPlay& p) { p.SetLibraryResource(QString::fromUtf8(NOX_SONG_XM)); },
         {"Cannot Access Sound Routines!"},
         false,
         false,
         false},
        {"no such audio driver: SNDinit fails",
         [](TModPlay&) { ::setenv("SDL_AUDIODRIVER", "nonexistent", 1); },
         {},
         true,
         false,
         false},
        {"module file is no module: its handle is passed on unchecked",
         [](TModPlay&) { std::ofstream("data.tmp") << "not a module"; },
         {},
         true,
         true,
         false},
        {"library cannot be written",
         [](TModPlay&) {
             ::setenv("XDG_RUNTIME_DIR", "/nonexistent/run", 1);
             ::setenv("TMPDIR", "/nonexistent/tmp", 1);
         },
         {},
         false,
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        SaveResourceToFile(kModuleResource, "data.tmp");
        Messages.clear();
        {
            TModPlay player;
            player.SetModFile("data.tmp");
            player.SetLoopPlay(true);
            row.Arrange(player);
            if (row.Raises)
                EXPECT_THROW(player.Play(), EFCreateError);
            else
                EXPECT_NO_THROW(player.Play());
            EXPECT_EQ(Texts(), row.Messages);
            EXPECT_EQ(player.LibraryLoaded(), row.Loaded);
            EXPECT_EQ(player.Playing(), row.Started);

            // Whatever sound reaches the device in a while is silence.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::error_code error;
            if (fs::exists(Audio, error)) {
                EXPECT_EQ(Measure(ReadFile(Audio), 0, std::string::npos).Peak, 0);
            }

            player.Stop();
            EXPECT_FALSE(player.LibraryLoaded());
        }
        EXPECT_EQ(Listing(Run), std::vector<std::string>{});
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("XDG_RUNTIME_DIR", Run.c_str(), 1);
        ::unsetenv("TMPDIR");
        fs::remove(Audio);
    }
}

TEST_F(SoundTest, SaveResourceToFileReplacesWhateverIsAtTheNameWithoutFollowingLinks) {
    const std::string song = ReadFile(NOX_SONG_XM);
    struct Row {
        const char* What;
        std::function<void()> Arrange;
        bool VictimExists; // "victim", outside of what is written, must keep "precious"
    };
    const Row rows[] = {
        {"nothing there", [] {}, false},
        {"an older file", [] { std::ofstream("data.tmp") << "older"; }, false},
        {"a link to another file",
         [] {
             std::ofstream("victim") << "precious";
             fs::create_symlink("victim", "data.tmp");
         },
         true},
        {"a dangling link", [] { fs::create_symlink("victim", "data.tmp"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        row.Arrange();
        SaveResourceToFile(kModuleResource, "data.tmp");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("data.tmp")));
        EXPECT_EQ(ReadFile("data.tmp"), song);
        EXPECT_EQ(fs::exists("victim"), row.VictimExists);
        if (row.VictimExists) {
            EXPECT_EQ(ReadFile("victim"), "precious");
        }
        std::vector<std::string> expected = {"audio.raw", "data.tmp", "run", "victim"};
        std::erase_if(expected, [&](const std::string& name) {
            return name == "audio.raw" || (name == "victim" && !row.VictimExists);
        });
        EXPECT_EQ(Listing(Dir), expected) << "no temporary file is left";
        fs::remove("data.tmp");
        fs::remove("victim");
    }

    // What cannot be written or read raises the file errors, and leaves nothing behind.
    fs::create_directory("data.tmp");
    EXPECT_THROW(SaveResourceToFile(kModuleResource, "data.tmp"), EFCreateError);
    EXPECT_THROW(SaveResourceToFile(kModuleResource, "nodir/data.tmp"), EFCreateError);
    EXPECT_THROW(SaveResourceToFile(":/XM/NONE", "song.xm"), EFOpenError);
    EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"data.tmp", "run"}));
}

} // namespace
