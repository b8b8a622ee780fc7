// The sound library's interface: eight C entry points that the module player looks up by name
// after loading the library at run time. The library renders tracker modules with libxmp and
// plays them through SDL2 audio on SDL's own thread, so once playback has started the caller
// has nothing more to do until it stops it.
//
// Calling order: SNDstartup, SNDinit, SNDstartBackgroundPlay, SNDloadModule, SNDplayModule to
// start; SNDcloseChannels, SNDstopBackgroundPlay, SNDclose to stop. Every entry point checks
// the library's state and reports a call out of order or with a bad argument as false (or, for
// SNDloadModule, as the module handle 0) instead of failing, so that a host which passes
// results on unchecked still cannot crash. The results are 0 for false and 1 for true.
#pragma once

#include <cstdint>

extern "C" {

// Prepares the library's state; false only when it is already started.
int32_t SNDstartup(void);
// Opens the audio subsystem; false when no audio driver can be used.
int32_t SNDinit(void);
// Opens the output device and starts the background player, which plays silence until a
// module is played. Volume is the master volume in percent (0 to 200, 100 plays the module
// at its own level); false when the device cannot be opened or the volume is out of range.
int32_t SNDstartBackgroundPlay(int32_t Volume);
// Loads a module file and returns its handle (1 or more), or 0 when it cannot be loaded.
int32_t SNDloadModule(const char* FileName);
// Plays the module Module from its start, replacing whatever plays; Loop not zero repeats it
// for ever, zero plays it once and then silence. False for an unknown handle or when the
// background player is not running.
int32_t SNDplayModule(int32_t Module, int32_t Loop);
// Stops the module that plays; the background player keeps running with silence.
int32_t SNDcloseChannels(void);
// Stops the background player and closes the output device.
int32_t SNDstopBackgroundPlay(void);
// Frees every loaded module and closes the audio subsystem; SNDstartup may follow again.
int32_t SNDclose(void);

} // extern "C"

// Pointer types of the entry points, for callers that look them up by name.
using TSNDstartup = int32_t (*)(void);
using TSNDinit = int32_t (*)(void);
using TSNDstartBackgroundPlay = int32_t (*)(int32_t);
using TSNDloadModule = int32_t (*)(const char*);
using TSNDplayModule = int32_t (*)(int32_t, int32_t);
using TSNDcloseChannels = int32_t (*)(void);
using TSNDstopBackgroundPlay = int32_t (*)(void);
using TSNDclose = int32_t (*)(void);
