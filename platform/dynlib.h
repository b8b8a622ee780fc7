// Dynamic libraries: loading one from a file, looking up its exports by name and freeing it.
// These stand in for LoadLibrary, GetProcAddress and FreeLibrary.
#pragma once

#include <string>

namespace platform {

// An opaque handle of a loaded library; nullptr means none.
using TLibHandle = void*;

// Loads the library at FileName and resolves all its symbols at once, so that a library which
// cannot be used fails here rather than at its first call; nullptr when it cannot be loaded.
// A name without a slash is searched for along the loader's paths.
TLibHandle LoadLibrary(const std::string& FileName);
// The address of the export Name of Library, or nullptr when there is none.
void* GetProcAddress(TLibHandle Library, const std::string& Name);
// Releases Library; its code and data go away when nothing else holds it. False when the
// handle was not valid or the loader refused.
bool FreeLibrary(TLibHandle Library);
// The loader's description of the last failure of the calls above, empty when none.
std::string LibraryError();

} // namespace platform
