// TModPlay, the music player component: writes the sound library out of the program's
// resources into a directory private to the run, loads it, and starts and stops background
// playback of a module file through the library's entry points.
#pragma once

#include "platform/dynlib.h"
#include "sound/sndlib.h"

#include <QString>

#include <cstdint>
#include <string>

// Resources compiled into the installer, addressed as type/name.
inline constexpr const char* kModuleResource = ":/XM/SONG";           // the music module
inline constexpr const char* kSoundLibraryResource = ":/DAT/ModPlay"; // the sound library

// SaveResourceToFile copies Resource (a Qt resource path such as ":/XM/SONG", or a file)
// byte for byte to FileName, creating or replacing it. The bytes go to a new file beside
// FileName that is then renamed over it, so whatever stood at that name (a file, or a symbolic
// link planted there) is replaced and never written through, and no half-written file is left.
// A resource that cannot be read raises EFOpenError, a file that cannot be written
// EFCreateError.
void SaveResourceToFile(const QString& Resource, const std::string& FileName);

class TModPlay {
public:
    TModPlay() = default;
    // Destroying the player stops what it plays and removes its library, as Stop does.
    ~TModPlay();
    TModPlay(const TModPlay&) = delete;
    TModPlay& operator=(const TModPlay&) = delete;

    // The module file that Play plays.
    const std::string& ModFile() const { return FModFile; }
    void SetModFile(const std::string& Value) { FModFile = Value; }
    // Whether the module repeats for ever (true) or plays once.
    bool LoopPlay() const { return FLoopPlay; }
    void SetLoopPlay(bool Value) { FLoopPlay = Value; }
    // Where Play copies the sound library from: the library compiled into the installer, or
    // another resource or file (tests hand it the library that the build made).
    const QString& LibraryResource() const { return FLibraryResource; }
    void SetLibraryResource(const QString& Value) { FLibraryResource = Value; }

    // Play writes the sound library out, loads it and starts the module named by ModFile in
    // the background. A missing module file or a library that does not load is reported in a
    // message box, a start call of the library returning false silently; each leaves the
    // program running without music. A library that cannot be written raises EFCreateError
    // (the private directory is then already gone), which the caller reports like any other
    // error of window creation. Playing again first stops what plays.
    void Play();
    // Stop ends playback, frees the library and deletes its file and its directory. Without
    // a loaded library it calls nothing and only removes what Play may have left on disk.
    void Stop();

    // The library number n drawn by the last Play (0 to 3,992), -1 before the first.
    int LibraryNumber() const { return FLibraryNumber; }
    // The library file of the current run, empty when none was written.
    const std::string& LibraryPath() const { return FLibraryPath; }
    bool LibraryLoaded() const { return FLibrary != nullptr; }
    // True from a Play whose start calls all returned true until the next Stop.
    bool Playing() const { return FPlaying; }

private:
    template <typename Proc>
    Proc Lookup(const char* Name) const;
    void MakeLibraryDir();
    void RemoveLibraryFiles();
    void ForgetEntryPoints();

    std::string FModFile;
    bool FLoopPlay = false;
    QString FLibraryResource = kSoundLibraryResource;

    int FLibraryNumber = -1;
    std::string FLibraryDir;
    std::string FLibraryPath;
    platform::TLibHandle FLibrary = nullptr;
    bool FPlaying = false;

    TSNDstartup FSNDstartup = nullptr;
    TSNDinit FSNDinit = nullptr;
    TSNDstartBackgroundPlay FSNDstartBackgroundPlay = nullptr;
    TSNDloadModule FSNDloadModule = nullptr;
    TSNDplayModule FSNDplayModule = nullptr;
    TSNDcloseChannels FSNDcloseChannels = nullptr;
    TSNDstopBackgroundPlay FSNDstopBackgroundPlay = nullptr;
    TSNDclose FSNDclose = nullptr;
};
