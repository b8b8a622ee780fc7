#include "platform/dynlib.h"

#include <dlfcn.h>

namespace platform {

namespace {

// dlerror's text belongs to the loader and is replaced by the next failing call; it is copied
// here at the failure so that the other calls' successes do not wipe it.
thread_local std::string LastError;

void Remember() {
    const char* text = ::dlerror();
    LastError = text != nullptr ? text : "";
}

} // namespace

TLibHandle LoadLibrary(const std::string& FileName) {
    if (FileName.empty()) {
        // dlopen(nullptr) would return the main program instead of failing.
        LastError = "empty library name";
        return nullptr;
    }
    // RTLD_LOCAL keeps the library's symbols away from libraries loaded later.
    TLibHandle library = ::dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) Remember();
    return library;
}

void* GetProcAddress(TLibHandle Library, const std::string& Name) {
    if (Library == nullptr) {
        // dlsym(nullptr) would search the whole process (RTLD_DEFAULT) instead of failing.
        LastError = "no library";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(Library, Name.c_str());
    if (address == nullptr) Remember();
    return address;
}

bool FreeLibrary(TLibHandle Library) {
    if (Library == nullptr) return false;
    if (::dlclose(Library) == 0) return true;
    Remember();
    return false;
}

std::string LibraryError() {
    return LastError;
}

} // namespace platform
