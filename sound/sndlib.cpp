// The sound library: libxmp renders the module into 16-bit stereo frames, SDL2 pulls them from
// its own audio thread through Mix. Everything the audio thread reads (the playing module and
// its loop mode) is changed by the host's thread only while it holds SDL's lock on the device,
// which SDL also holds around every call of Mix.
#include "sound/sndlib.h"

#include <SDL.h>
#include <xmp.h>

#include <cstring>
#include <vector>

#define SND_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int kSampleRate = 44100;
constexpr int kFrames = 2048; // about 46 ms per refill: short enough to start promptly
constexpr int kMaxVolume = 200;

struct TSoundState {
    bool Started = false;   // SNDstartup done
    bool AudioOpen = false; // SDL's audio subsystem is initialised
    SDL_AudioDeviceID Device = 0;
    int Rate = kSampleRate;
    int Volume = 100;
    // Loaded modules; the handle of Modules[i] is i + 1. A freed slot holds nullptr.
    std::vector<xmp_context> Modules;
    // Shared with the audio thread, guarded by the device lock.
    xmp_context Playing = nullptr;
    bool Loop = false;
    bool Finished = false;
};

TSoundState State;

// SDL's audio callback: fills Stream with the next Length bytes of the module, or silence.
void Mix(void*, Uint8* Stream, int Length) {
    if (State.Playing != nullptr && !State.Finished) {
        // A loop count of 0 makes libxmp play for ever; 1 ends after the first pass, and
        // libxmp pads the buffer in which the module ends with silence itself.
        if (xmp_play_buffer(State.Playing, Stream, Length, State.Loop ? 0 : 1) == 0) return;
        State.Finished = true;
    }
    std::memset(Stream, 0, static_cast<size_t>(Length));
}

xmp_context ModuleOf(int32_t Handle) {
    if (Handle < 1 || static_cast<size_t>(Handle) > State.Modules.size()) return nullptr;
    return State.Modules[static_cast<size_t>(Handle) - 1];
}

void StopModule() {
    if (State.Device != 0) SDL_LockAudioDevice(State.Device);
    xmp_context playing = State.Playing;
    State.Playing = nullptr;
    if (State.Device != 0) SDL_UnlockAudioDevice(State.Device);
    if (playing != nullptr) xmp_end_player(playing);
}

void CloseDevice() {
    StopModule();
    if (State.Device != 0) {
        // Closing waits for the audio thread to end, so no Mix runs after this.
        SDL_CloseAudioDevice(State.Device);
        State.Device = 0;
    }
}

void Shutdown() {
    CloseDevice();
    for (xmp_context& module : State.Modules) {
        if (module == nullptr) continue;
        xmp_release_module(module);
        xmp_free_context(module);
        module = nullptr;
    }
    State.Modules.clear();
    State.Modules.shrink_to_fit();
    if (State.AudioOpen) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        State.AudioOpen = false;
        // The host may unload SDL with this library; leave nothing of SDL's behind then.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    State.Started = false;
}

// The host frees the library with FreeLibrary/dlclose; should it do so without the stop calls,
// the audio thread must still end before this code is unmapped.
__attribute__((destructor)) void Unload() {
    Shutdown();
}

} // namespace

extern "C" {

SND_EXPORT int32_t SNDstartup(void) {
    if (State.Started) return 0;
    State = TSoundState{};
    State.Started = true;
    return 1;
}

SND_EXPORT int32_t SNDinit(void) {
    if (!State.Started) return 0;
    if (State.AudioOpen) return 1;
    // The host owns the process's signals; SDL must not take SIGINT and SIGTERM from it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        return 0;
    }
    State.AudioOpen = true;
    return 1;
}

SND_EXPORT int32_t SNDstartBackgroundPlay(int32_t Volume) {
    if (!State.AudioOpen || State.Device != 0) return 0;
    if (Volume < 0 || Volume > kMaxVolume) return 0;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kFrames;
    want.callback = Mix;
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts to the device's format, so libxmp's output
    // always matches what Mix is asked for.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return 0;
    State.Device = device;
    State.Rate = want.freq;
    State.Volume = Volume;
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

SND_EXPORT int32_t SNDloadModule(const char* FileName) {
    if (!State.Started || FileName == nullptr) return 0;
    xmp_context module = xmp_create_context();
    if (module == nullptr) return 0;
    if (xmp_load_module(module, FileName) != 0) {
        xmp_free_context(module);
        return 0;
    }
    State.Modules.push_back(module);
    return static_cast<int32_t>(State.Modules.size());
}

SND_EXPORT int32_t SNDplayModule(int32_t Module, int32_t Loop) {
    xmp_context module = ModuleOf(Module);
    if (module == nullptr || State.Device == 0) return 0;
    StopModule();
    if (xmp_start_player(module, State.Rate, 0) != 0) return 0;
    xmp_set_player(module, XMP_PLAYER_VOLUME, State.Volume);
    xmp_set_player(module, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    SDL_LockAudioDevice(State.Device);
    State.Playing = module;
    State.Loop = Loop != 0;
    State.Finished = false;
    SDL_UnlockAudioDevice(State.Device);
    return 1;
}

SND_EXPORT int32_t SNDcloseChannels(void) {
    if (!State.Started) return 0;
    StopModule();
    return 1;
}

SND_EXPORT int32_t SNDstopBackgroundPlay(void) {
    if (State.Device == 0) return 0;
    CloseDevice();
    return 1;
}

SND_EXPORT int32_t SNDclose(void) {
    if (!State.Started) return 0;
    Shutdown();
    return 1;
}

} // extern "C"
