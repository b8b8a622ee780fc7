#include "components/modplay.h"

#include "platform/exception.h"
#include "platform/filesystem.h"
#include "platform/host.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>

namespace {

constexpr int32_t kBackgroundVolume = 100;

// The plain message dialog of the framework: one OK button, the application's title.
void ShowMessage(const std::string& Text) {
    platform::ShowMessageBox(QGuiApplication::applicationDisplayName().toStdString(), Text,
                             platform::mbOK, platform::MsgIcon::None);
}

// A result of the library counts as true when its lowest byte is not zero.
bool IsTrue(int32_t Result) {
    return (Result & 0xFF) != 0;
}

bool WriteAll(int Handle, const char* Data, qint64 Size) {
    while (Size > 0) {
        ssize_t written = ::write(Handle, Data, static_cast<size_t>(Size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data += written;
        Size -= written;
    }
    return true;
}

[[noreturn]] void RaiseCreateError(const std::string& FileName, int Error) {
    throw EFCreateError(Format(SFCreateError, FileName.c_str(), std::strerror(Error)));
}

} // namespace

void SaveResourceToFile(const QString& Resource, const std::string& FileName) {
    QFile source(Resource);
    if (!source.open(QIODevice::ReadOnly))
        throw EFOpenError(Format(SFOpenError, Resource.toStdString().c_str(),
                                 source.errorString().toStdString().c_str()));
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        throw EFOpenError(Format(SFOpenError, Resource.toStdString().c_str(),
                                 source.errorString().toStdString().c_str()));

    // mkstemp creates the new file exclusively (never through an existing name), and the
    // rename replaces whatever FileName is, a symbolic link included, instead of following it.
    std::string temporary = FileName + ".XXXXXX";
    int handle = ::mkstemp(temporary.data());
    if (handle < 0) RaiseCreateError(FileName, errno);
    bool ok = WriteAll(handle, bytes.constData(), bytes.size());
    int error = errno;
    if (::close(handle) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), FileName.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        RaiseCreateError(FileName, error);
    }
}

TModPlay::~TModPlay() {
    Stop();
}

template <typename Proc>
Proc TModPlay::Lookup(const char* Name) const {
    // The library exports plain C names; ELF has no calling-convention decoration.
    return reinterpret_cast<Proc>(platform::GetProcAddress(FLibrary, Name));
}

// The library is code that this process will run, so it goes to a directory that only this
// user can enter and that this run made: nobody can swap the file between writing and loading.
void TModPlay::MakeLibraryDir() {
    std::string bases[2];
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') bases[0] = runtime;
    bases[1] = QDir::tempPath().toStdString();
    int error = ENOENT;
    for (const std::string& base : bases) {
        if (base.empty()) continue;
        std::string dir = base + "/nox-sound-XXXXXX";
        if (::mkdtemp(dir.data()) != nullptr) { // mode 0700
            FLibraryDir = dir;
            return;
        }
        error = errno;
    }
    RaiseCreateError(bases[1] + "/nox-sound-XXXXXX", error);
}

void TModPlay::RemoveLibraryFiles() {
    if (!FLibraryPath.empty()) platform::DeleteFile(FLibraryPath);
    if (!FLibraryDir.empty()) platform::RemoveDir(FLibraryDir);
    FLibraryPath.clear();
    FLibraryDir.clear();
}

void TModPlay::ForgetEntryPoints() {
    FSNDstartup = nullptr;
    FSNDinit = nullptr;
    FSNDstartBackgroundPlay = nullptr;
    FSNDloadModule = nullptr;
    FSNDplayModule = nullptr;
    FSNDcloseChannels = nullptr;
    FSNDstopBackgroundPlay = nullptr;
    FSNDclose = nullptr;
}

void TModPlay::Play() {
    // A second start would otherwise leave the first library loaded and on disk.
    if (FLibrary != nullptr || !FLibraryDir.empty()) Stop();

    // The library's number n is a * b, a drawn from 0..998 and b from 0..4, so n is 0 whenever
    // either draw is.
    std::mt19937 random(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    const int a = std::uniform_int_distribution<int>(0, 998)(random);
    const int b = std::uniform_int_distribution<int>(0, 4)(random);
    FLibraryNumber = a * b;

    MakeLibraryDir();
    FLibraryPath = FLibraryDir + "/" + std::to_string(FLibraryNumber) + ".so";
    try {
        SaveResourceToFile(FLibraryResource, FLibraryPath);
    } catch (...) {
        // The library is not on disk; its directory goes too.
        FLibraryPath.clear();
        RemoveLibraryFiles();
        throw;
    }
    FLibrary = platform::LoadLibrary(FLibraryPath);

    if (!platform::FileExists(FModFile)) {
        ShowMessage("Invalid File Name : " + FModFile);
        return;
    }
    if (FLibrary == nullptr) {
        ShowMessage("Cannot Access Sound Routines!");
        return;
    }

    FSNDstartup = Lookup<TSNDstartup>("SNDstartup");
    FSNDinit = Lookup<TSNDinit>("SNDinit");
    FSNDstartBackgroundPlay = Lookup<TSNDstartBackgroundPlay>("SNDstartBackgroundPlay");
    FSNDloadModule = Lookup<TSNDloadModule>("SNDloadModule");
    FSNDplayModule = Lookup<TSNDplayModule>("SNDplayModule");
    if (FSNDstartup == nullptr || FSNDinit == nullptr || FSNDstartBackgroundPlay == nullptr ||
        FSNDloadModule == nullptr || FSNDplayModule == nullptr) {
        // A library without its routines is as useless as one that does not load.
        ShowMessage("Cannot Access Sound Routines!");
        return;
    }

    if (!IsTrue(FSNDstartup())) return;
    if (!IsTrue(FSNDinit())) return;
    if (!IsTrue(FSNDstartBackgroundPlay(kBackgroundVolume))) return;
    const int32_t module = FSNDloadModule(FModFile.c_str());
    FSNDplayModule(module, FLoopPlay ? 1 : 0);
    FPlaying = true;
}

void TModPlay::Stop() {
    if (FLibrary != nullptr) {
        FSNDcloseChannels = Lookup<TSNDcloseChannels>("SNDcloseChannels");
        FSNDstopBackgroundPlay = Lookup<TSNDstopBackgroundPlay>("SNDstopBackgroundPlay");
        FSNDclose = Lookup<TSNDclose>("SNDclose");
        if (FSNDcloseChannels != nullptr) FSNDcloseChannels();
        if (FSNDstopBackgroundPlay != nullptr) FSNDstopBackgroundPlay();
        if (FSNDclose != nullptr) FSNDclose();
        ForgetEntryPoints();
        platform::FreeLibrary(FLibrary);
        FLibrary = nullptr;
    }
    FPlaying = false;
    RemoveLibraryFiles();
}
