#include "platform/Synth.h"

#include "platform/BoundedServerAccess.h"

#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace {

bool FileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Tries one audio output, whose thread renders through `render`; FluidSynth's complaints about an output that is not
// there stay quiet.
fluid_audio_driver_t* TryDriver(fluid_settings_t* settings, fluid_audio_func_t render, void* data, const char* driver)
{
    fluid_settings_setstr(settings, "audio.driver", driver);
    if (std::string_view(driver) == "alsa")
        fluid_settings_setstr(settings, "audio.alsa.device", "default");
    fluid_log_function_t previous = fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_audio_driver_t* result = new_fluid_audio_driver2(settings, render, data);
    fluid_set_log_function(FLUID_ERR, previous, nullptr);
    return result;
}

// How long a start waits for its output's thread to render for the first time.
constexpr std::chrono::milliseconds FirstRenderWait{1000};

// The driver installed in place of the system's (tests).
std::atomic<const TSynthDriver*> InstalledDriver{nullptr};

} // namespace

void SetSynthDriver(const TSynthDriver* driver)
{
    InstalledDriver.store(driver);
}

struct TSynth::TCore {
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    // A start of the audio output was let go and has not returned yet.
    std::atomic<bool> StartPending{false};
    // The output users hold went away (set under LossLock).
    std::atomic<bool> Lost{false};
    // Guards the watches and which output is the users' one; a leaf: nothing else is taken under it but what the
    // watches take.
    std::mutex LossLock;
    std::map<int, std::function<void()>> Watches;
    int NextWatch = 1;

    // An output's thread has ended: when it was the users' output, it is lost, and the watches are told.
    void OutputEnded(TOutput& output);

    ~TCore()
    {
        if (Synth)
            delete_fluid_synth(Synth);
        if (Settings)
            delete_fluid_settings(Settings);
    }
};

// One audio output: FluidSynth's driver, whose thread renders from the synthesizer and writes to the server or device.
// The thread renders before it first writes, and ends by itself when a write fails (its sound server went away, the
// device was removed) or the device cannot be prepared (its server went away as the output started).
struct TSynth::TOutput {
    std::shared_ptr<TCore> Core;
    void* Driver = nullptr;
    // Ends the driver and joins its thread.
    std::function<void(void*)> StopDriver;
    std::atomic<bool> Ended{false};
    std::atomic<bool> Rendered{false};
    // The output is the one its users play through (under Core->LossLock): only such an output can be lost.
    bool Current = false;
    std::mutex Mutex;
    std::condition_variable FirstRender;

    // Whether the output still plays (as far as can be told): it has rendered, and its thread has not ended.
    bool Plays() const { return Rendered.load() && !Ended.load(); }
    // Waits until the thread has rendered (true), for at most the time: one that never renders ended before.
    bool WaitForFirstRender(std::chrono::milliseconds time)
    {
        std::unique_lock lock(Mutex);
        return FirstRender.wait_for(lock, time, [this] { return Rendered.load(); });
    }
    void Stop()
    {
        if (Driver)
            StopDriver(Driver);
    }
};

void TSynth::TCore::OutputEnded(TOutput& output)
{
    std::lock_guard lock(LossLock);
    if (!output.Current)
        return;
    output.Current = false;
    Lost.store(true);
    for (auto& [id, watch] : Watches)
        watch();
}

namespace {

// Kept by an output's thread: its end, for whatever reason, marks the output ended. The output outlives its thread
// (it is freed after the driver, which joins the thread).
struct TOutputThreadEnd {
    TSynth::TOutput* Output = nullptr;
    ~TOutputThreadEnd()
    {
        if (!Output)
            return;
        Output->Ended.store(true);
        Output->Core->OutputEnded(*Output);
    }
};

// The output's thread asks for `len` frames: the synthesizer renders them, its effects mixed into the dry buffers.
int RenderOutput(void* data, int len, int nfx, float* fx[], int nout, float* out[])
{
    auto* output = static_cast<TSynth::TOutput*>(data);
    thread_local TOutputThreadEnd end;
    if (end.Output != output) {
        end.Output = output;
        std::lock_guard lock(output->Mutex);
        output->Rendered.store(true);
        output->FirstRender.notify_all();
    }
    if (nfx == 0 && nout >= 2) {
        float* mixed[4] = {out[0], out[1], out[0], out[1]};
        return fluid_synth_process(output->Core->Synth, len, 4, mixed, nout, out);
    }
    return fluid_synth_process(output->Core->Synth, len, nfx, fx, nout, out);
}

} // namespace

std::string TSynth::SoundFontPath()
{
    if (const char* path = std::getenv("ZARN_SOUNDFONT"); path && *path)
        return path;
    return "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

TSynth::TSynth()
{
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    Core = std::make_shared<TCore>();
    Settings = Core->Settings = new_fluid_settings();
    if (!Settings)
        return;
    fluid_settings_setint(Settings, "synth.threadsafe-api", 1);
    fluid_settings_setint(Settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(Settings, "synth.gain", 0.5);
    // A short period keeps the notes in step with the timer that sends them.
    fluid_settings_setint(Settings, "audio.period-size", 256);
    fluid_settings_setint(Settings, "audio.periods", 4);
    Synth = Core->Synth = new_fluid_synth(Settings);
    if (!Synth)
        return;
    const std::string font = SoundFontPath();
    if (FileExists(font)) {
        const int id = fluid_synth_sfload(Synth, font.c_str(), 1);
        if (id != FLUID_FAILED)
            SoundFontId = id;
    }
}

TSynth::~TSynth()
{
    ReleaseDriver();
}

void TSynth::ReleaseDriver()
{
    if (!Output)
        return;
    {
        // Its thread's end from here on is no loss.
        std::lock_guard lock(Core->LossLock);
        Output->Current = false;
    }
    // FluidSynth's output ends by joining its thread, which a held sound server keeps waiting in its write; meanwhile
    // it renders from the synthesizer, which it keeps.
    RunBounded([output = Output] { output->Stop(); });
    Output.reset();
}

bool TSynth::IsAudioLost() const
{
    return Core->Lost.load();
}

int TSynth::WatchAudioLoss(std::function<void()> lost)
{
    std::lock_guard lock(Core->LossLock);
    const int id = Core->NextWatch++;
    Core->Watches[id] = std::move(lost);
    return id;
}

void TSynth::UnwatchAudioLoss(int id)
{
    std::lock_guard lock(Core->LossLock);
    Core->Watches.erase(id);
}

bool TSynth::HasAudio() const
{
    std::lock_guard<std::mutex> guard(AudioLock);
    return Output && Output->Plays();
}

int TSynth::GetAudioUsers() const
{
    std::lock_guard<std::mutex> guard(AudioLock);
    return AudioUsers;
}

void TSynth::SendShort(uint32_t packed)
{
    if (!Synth)
        return;
    const int status = packed & 0xF0;
    const int channel = packed & 0x0F;
    const int data1 = (packed >> 8) & 0x7F;
    const int data2 = (packed >> 16) & 0x7F;
    switch (status) {
    case 0x80:
        fluid_synth_noteoff(Synth, channel, data1);
        break;
    case 0x90:
        if (data2 == 0)
            fluid_synth_noteoff(Synth, channel, data1);
        else
            fluid_synth_noteon(Synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(Synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(Synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(Synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(Synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(Synth, channel, data1 | (data2 << 7));
        break;
    default: // system messages
        break;
    }
}

void TSynth::Reset()
{
    if (Synth)
        fluid_synth_system_reset(Synth);
}

TSynth::TStart TSynth::StartAudio()
{
    std::lock_guard<std::mutex> guard(AudioLock);
    const TStart result = EnsureOutput();
    if (result == TStart::Started)
        ++AudioUsers;
    return result;
}

TSynth::TStart TSynth::RenewAudio()
{
    std::lock_guard<std::mutex> guard(AudioLock);
    return EnsureOutput();
}

TSynth::TStart TSynth::EnsureOutput()
{
    // A start let go still waits for its server: no other piles up behind it.
    if (Core->StartPending.load())
        return TStart::Hung;
    const char* choice = std::getenv("ZARN_SYNTH_AUDIO");
    const std::string wanted = choice ? choice : "";
    // An output that still reaches its server serves one more user; one whose server went away is made anew (for
    // every user: they share it).
    if (!Synth || (wanted == "none" && !InstalledDriver.load()) || (Output && Output->Plays()))
        return TStart::Started;
    ReleaseDriver();
    return OpenOutput(wanted);
}

TSynth::TStart TSynth::OpenOutput(const std::string& wanted)
{
    // Without sound cards ALSA has nothing to offer but complaints on the terminal.
    struct stat info;
    const bool cards = stat("/dev/snd", &info) == 0;
    // FluidSynth's output connects to its sound server as it is made, without a bound of its own.
    auto output = std::make_shared<TOutput>();
    output->Core = Core;
    const TSynthDriver* installed = InstalledDriver.load();
    std::function<void*(TSynthDriver::TRender, void*)> start;
    if (installed) {
        start = installed->Start;
        output->StopDriver = installed->Stop;
    } else {
        output->StopDriver = [](void* driver) {
            delete_fluid_audio_driver(static_cast<fluid_audio_driver_t*>(driver));
        };
    }
    Core->StartPending = true;
    const bool inTime = RunAnswered(
        [output, wanted, cards, start] {
            fluid_settings_t* settings = output->Core->Settings;
            if (start)
                output->Driver = start(RenderOutput, output.get());
            if (!start && (wanted.empty() || wanted == "pulseaudio"))
                output->Driver = TryDriver(settings, RenderOutput, output.get(), "pulseaudio");
            if (!start && !output->Driver && (wanted == "alsa" || (wanted.empty() && cards)))
                output->Driver = TryDriver(settings, RenderOutput, output.get(), "alsa");
            // Its thread renders at once, unless it ended as it started.
            if (output->Driver)
                output->WaitForFirstRender(FirstRenderWait);
        },
        // An output that started late is stopped where it started. Its server has answered: the next start asks it
        // again at once, not only once this output's thread has ended.
        [output] {
            output->Core->StartPending = false;
            output->Stop();
        });
    if (!inTime)
        return TStart::Hung;
    Core->StartPending = false;
    if (!output->Driver)
        return TStart::Unreachable;
    bool current = false;
    {
        std::lock_guard lock(Core->LossLock);
        // An output whose thread ended as it started (its server went away meanwhile) reaches nothing.
        current = output->Current = !output->Ended.load();
        if (current)
            Core->Lost = false;
    }
    if (!current) {
        output->Stop();
        return TStart::Unreachable;
    }
    Output = std::move(output);
    return TStart::Started;
}

void TSynth::StopAudio()
{
    std::lock_guard<std::mutex> guard(AudioLock);
    if (AudioUsers == 0 || --AudioUsers > 0)
        return;
    ReleaseDriver();
    // With no user left nothing is lost.
    Core->Lost = false;
}

void TSynth::Render(int16_t* samples, int frames)
{
    if (Synth)
        fluid_synth_write_s16(Synth, frames, samples, 0, 2, samples, 1, 2);
}

int TSynth::SampleRate() const
{
    double rate = 44100;
    if (Settings)
        fluid_settings_getnum(Settings, "synth.sample-rate", &rate);
    return static_cast<int>(rate);
}

std::shared_ptr<TSynth> GetSharedSynth()
{
    static std::mutex lock;
    static std::shared_ptr<TSynth> synth;
    std::lock_guard<std::mutex> guard(lock);
    if (!synth)
        synth = std::make_shared<TSynth>();
    return synth;
}
