// The built-in General MIDI synthesizer behind "MIDI Mapper": FluidSynth with the General MIDI
// SoundFont, playing through the system's default audio output.
//
// The output is opened shared, never exclusively, so that wave playback sounds at the same time:
// PulseAudio when a server answers, else ALSA's "default" device. The environment variable
// ZARN_SYNTH_AUDIO chooses instead: "pulseaudio", "alsa" or "none". Without any output the
// synthesizer still takes every message and renders into nothing. Without the SoundFont it is silent.
// An output whose sound server stopped answering neither starts nor stops: its start is waited for within the wave
// devices' answer bound, its stop within their stop bound, and then each is let go (platform/WaveDevices.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;

class TSynth {
public:
    TSynth();
    ~TSynth();
    TSynth(const TSynth&) = delete;
    TSynth& operator=(const TSynth&) = delete;

    // The SoundFont file: $ZARN_SOUNDFONT, else the one of the Debian package fluid-soundfont-gm.
    static std::string SoundFontPath();

    bool HasSoundFont() const { return SoundFontId >= 0; }
    // Whether an audio output is running.
    bool HasAudio() const { return Driver != nullptr; }

    // Plays one short message (status | data1 << 8 | data2 << 16); system messages are ignored.
    void SendShort(uint32_t packed);
    // Every sound off, controllers and programmes back to their defaults.
    void Reset();

    // Starts and stops the audio output (counted: the output runs while at least one user wants it). A start whose
    // sound server does not answer within the answer bound fails (false, not counted); the output that starts late
    // is stopped where it starts, and until then every start fails at once.
    bool StartAudio();
    void StopAudio();

    // Renders frames of interleaved stereo 16-bit samples; for a synthesizer without audio output.
    void Render(int16_t* samples, int frames);
    int SampleRate() const;

private:
    struct TCore;
    // Stops the audio output within the stop bound; one that does not stop in time is let go.
    void ReleaseDriver();

    // The synthesizer and its settings, kept also by an audio output that was let go until it has stopped.
    std::shared_ptr<TCore> Core;
    _fluid_hashtable_t* Settings = nullptr;
    _fluid_synth_t* Synth = nullptr;
    _fluid_audio_driver_t* Driver = nullptr;
    int SoundFontId = -1;
    int AudioUsers = 0;
    std::mutex AudioLock;
};

// The program's one synthesizer, made on first use and kept until the program ends (loading the
// SoundFont takes a moment, so it is not made again for every note preview). Open mapper devices hold
// a share, so the synthesizer outlives them also while the program ends.
std::shared_ptr<TSynth> GetSharedSynth();
