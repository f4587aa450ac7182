// The built-in General MIDI synthesizer behind "MIDI Mapper": FluidSynth with the General MIDI
// SoundFont, playing through the system's default audio output.
//
// The output is opened shared, never exclusively, so that wave playback sounds at the same time:
// PulseAudio when a server answers, else ALSA's "default" device. The environment variable
// ZARN_SYNTH_AUDIO chooses instead: "pulseaudio", "alsa" or "none". With "none" the synthesizer still
// takes every message and renders into nothing; otherwise a start that finds no output (no sound server
// runs and no sound card answers) fails as one that cannot be reached. Without the SoundFont it is silent.
// An output whose sound server stopped answering neither starts nor stops: its start is waited for within the wave
// devices' answer bound, its stop within their stop bound, and then each is let go (platform/WaveDevices.h). An
// output whose server went away (its thread ends when a write fails) is lost: its users are told at once, and the next
// start or renewal makes it anew.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

class TSynth {
public:
    TSynth();
    ~TSynth();
    TSynth(const TSynth&) = delete;
    TSynth& operator=(const TSynth&) = delete;

    // The SoundFont file: $ZARN_SOUNDFONT, else the one of the Debian package fluid-soundfont-gm.
    static std::string SoundFontPath();

    bool HasSoundFont() const { return SoundFontId >= 0; }
    // Whether an audio output is running: started, and still writing to its server or device.
    bool HasAudio() const;
    // The users that started the audio output and have not stopped it.
    int GetAudioUsers() const;

    // Plays one short message (status | data1 << 8 | data2 << 16); system messages are ignored.
    void SendShort(uint32_t packed);
    // Every sound off, controllers and programmes back to their defaults.
    void Reset();

    // What a start of the audio output came to; a start that failed is not counted.
    enum class TStart {
        Started,     // the output runs (or none was wanted, or there is no synthesizer to play)
        Unreachable, // no output opened: no sound server runs and no sound card answers
        Hung,        // the sound server did not answer within the answer bound
    };
    // Starts and stops the audio output (counted: the output runs while at least one user wants it). A start while
    // the output runs checks that it still reaches its server, and makes it anew when it does not. A start whose
    // sound server does not answer within the answer bound fails (Hung); the output that starts late is stopped where
    // it starts, and until then every start fails at once.
    TStart StartAudio();
    void StopAudio();

    // Whether the audio output went away while users held it (its thread ended by itself: its sound server stopped,
    // its device was removed) and has not been made anew since. Any thread; takes no lock.
    bool IsAudioLost() const;
    // Makes a lost output anew for the users that hold it, as a start does, without counting one more user.
    TStart RenewAudio();
    // Calls `lost` when the audio output goes away while users hold it, on the output's own thread as it ends: it
    // must return at once and take no lock that is held while an output starts or stops. Returns the watch's id;
    // once UnwatchAudioLoss returns, its function is not called again.
    int WatchAudioLoss(std::function<void()> lost);
    void UnwatchAudioLoss(int id);

    // Renders frames of interleaved stereo 16-bit samples; for a synthesizer without audio output.
    void Render(int16_t* samples, int frames);
    int SampleRate() const;

    struct TCore;
    struct TOutput;

private:
    // Stops the audio output within the stop bound; one that does not stop in time is let go.
    void ReleaseDriver();
    // Opens an output for the choice (ZARN_SYNTH_AUDIO; empty: PulseAudio, else ALSA) into Output. Under AudioLock.
    TStart OpenOutput(const std::string& wanted);
    // What StartAudio and RenewAudio share: an output that plays is kept, one that does not is made anew. Under
    // AudioLock.
    TStart EnsureOutput();

    // The synthesizer and its settings, kept also by an audio output that was let go until it has stopped.
    std::shared_ptr<TCore> Core;
    _fluid_hashtable_t* Settings = nullptr;
    _fluid_synth_t* Synth = nullptr;
    // The running output (null: none), under AudioLock.
    std::shared_ptr<TOutput> Output;
    int SoundFontId = -1;
    int AudioUsers = 0;
    mutable std::mutex AudioLock;
};

// A sound output in place of the system's, for tests: Start begins a thread that renders by calling
// render(data, frames, 0, nullptr, 2, {left, right}) again and again until Stop, and returns the output; null when no
// output can be reached. A thread that ends by itself is an output whose server went away. Stop ends the output and
// waits for its thread.
struct TSynthDriver {
    using TRender = int (*)(void* data, int frames, int nfx, float* fx[], int nout, float* out[]);
    std::function<void*(TRender render, void* data)> Start;
    std::function<void(void* output)> Stop;
};
// Installs the driver for every output started from now on, whatever ZARN_SYNTH_AUDIO says (null: the system's
// again). The caller keeps it alive while outputs it started run.
void SetSynthDriver(const TSynthDriver* driver);

// The program's one synthesizer, made on first use and kept until the program ends (loading the
// SoundFont takes a moment, so it is not made again for every note preview). Open mapper devices hold
// a share, so the synthesizer outlives them also while the program ends.
std::shared_ptr<TSynth> GetSharedSynth();
