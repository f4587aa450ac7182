#include "platform/BoundedServerAccess.h"

#include "platform/WaveFormatAdapter.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- RtAudio backend -------------------------------------------------------------------------------

namespace {

// What the sound libraries said on this thread while a device was listed or opened: RtAudio's own text says only
// that a device would not open ("error connecting input to PulseAudio server.", "pcm device (default) won't
// open"); why ("PulseAudio: Unable to connect: Connection refused") comes from ALSA's error handler.
thread_local std::string* Complaints = nullptr;

class TComplaints {
public:
    TComplaints() : previous(Complaints) { Complaints = &text; }
    ~TComplaints() { Complaints = previous; }
    TComplaints(const TComplaints&) = delete;
    TComplaints& operator=(const TComplaints&) = delete;

    const std::string& Text() const { return text; }

    static void Add(const std::string& line)
    {
        // A library that complains without end is not followed further.
        if (Complaints && Complaints->size() < 16384) {
            Complaints->append(line);
            Complaints->push_back('\n');
        }
    }

private:
    std::string text;
    std::string* previous;
};

// ALSA's library prints its complaints (no card, no configuration, a sound server it cannot reach) straight to the
// error stream; without sound hardware every probe would. They are kept for the device being opened instead. Its
// handler is reached through the loaded library, so that the program need not link ALSA itself.
__attribute__((format(printf, 5, 6))) void KeepAlsaError(const char*, int, const char*, int error, const char* format,
                                                         ...)
{
    if (!Complaints || !format)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string text(line);
    if (error != 0)
        text += ": " + std::error_code(error < 0 ? -error : error, std::generic_category()).message();
    TComplaints::Add(text);
}

void QuietAlsa()
{
    static const bool done = [] {
        using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using TSetHandler = int (*)(THandler);
        if (auto set = reinterpret_cast<TSetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
            set(KeepAlsaError);
        return true;
    }();
    (void)done;
}

// What an RtAudio stream calls back: its device, through the stream's relay.
class TRtTarget {
public:
    virtual ~TRtTarget() = default;
    // One callback; returns what RtAudio is to do (0 go on, 2 abort).
    virtual int Handle(void* out, const void* in, unsigned frames) = 0;
    // A warning of the library (a lost device comes as one: "audio read error, Connection terminated.", after which
    // the stream would go on calling back with its old buffer), and an error that ended the stream.
    virtual void Warned(const std::string& text) = 0;
    virtual void Failed() = 0;
};

class TRtStream;

// The stream whose callback runs on this thread: RtAudio reports a stream's failure on the thread that calls the
// stream's callback, and its error callback carries no user data. A stream lives until its callback thread has ended.
thread_local TRtStream* CallbackStream = nullptr;

void OnRtAudioError(RtAudioError::Type type, const std::string& text);

// The system's sound interface: PulseAudio when its server runs (it mixes, so nothing is held
// exclusively), else ALSA (through its "default" device for the default output), else JACK when asked.
RtAudio::Api ChooseApi()
{
    if (const char* forced = std::getenv("ZARN_WAVE_API")) {
        const RtAudio::Api api = RtAudio::getCompiledApiByName(forced);
        if (api != RtAudio::UNSPECIFIED)
            return api;
    }
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    auto has = [&](RtAudio::Api api) { return std::find(apis.begin(), apis.end(), api) != apis.end(); };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const bool pulseRuns =
        std::getenv("PULSE_SERVER") || (runtime && std::filesystem::exists(std::string(runtime) + "/pulse/native", ec));
    if (pulseRuns && has(RtAudio::LINUX_PULSE))
        return RtAudio::LINUX_PULSE;
    if (has(RtAudio::LINUX_ALSA))
        return RtAudio::LINUX_ALSA;
    return RtAudio::RTAUDIO_DUMMY;
}

std::unique_ptr<RtAudio> MakeRtAudio()
{
    QuietAlsa();
    try {
        auto audio = std::make_unique<RtAudio>(ChooseApi());
        audio->showWarnings(false);
        return audio;
    } catch (...) {
        return nullptr;
    }
}

struct TRtDevice {
    unsigned Id = 0;
    std::string Name;
    bool DefaultOutput = false;
    bool DefaultInput = false;
    unsigned Outputs = 0;
    unsigned Inputs = 0;
    std::vector<unsigned> Rates;
    bool Mapper = false; // chosen as the system's default
};

// The devices, and whether an empty list means that the sound server cannot be reached: a PulseAudio server that
// runs lists at least its null sink and that sink's monitor, so the Pulse interface lists nothing only when its
// server does not answer; ALSA's default device that a server serves says so when it cannot connect.
std::vector<TRtDevice> ListRtDevices(bool* unreachable = nullptr)
{
    std::vector<TRtDevice> list;
    TComplaints complaints;
    auto audio = MakeRtAudio();
    if (!audio)
        return list;
    try {
        const unsigned count = audio->getDeviceCount();
        for (unsigned id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);
            if (!info.probed)
                continue;
            list.push_back({id, info.name, info.isDefaultOutput, info.isDefaultInput, info.outputChannels,
                            info.inputChannels, info.sampleRates});
        }
    } catch (const RtAudioError& e) {
        TComplaints::Add(e.getMessage());
        list.clear();
    } catch (...) {
        list.clear();
    }
    if (unreachable)
        *unreachable = list.empty() &&
            (audio->getCurrentApi() == RtAudio::LINUX_PULSE || IsUnreachableDeviceError(complaints.Text()));
    return list;
}

// Converts device samples (signed 16 bits) from and to the buffer's format.
int SampleFrom(const unsigned char* p, unsigned bits)
{
    if (bits == 8)
        return (static_cast<int>(p[0]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void SampleTo(unsigned char* p, int x, unsigned bits)
{
    if (bits == 8)
        p[0] = static_cast<unsigned char>((x >> 8) + 128);
    else {
        p[0] = static_cast<unsigned char>(x & 0xFF);
        p[1] = static_cast<unsigned char>((x >> 8) & 0xFF);
    }
}

// One RtAudio stream in one direction. Held by its device and, once let go, by the thread that finishes it; its
// callbacks reach the device through the relay (the user data of the stream is the stream).
class TRtStream : public IWaveStream {
public:
    explicit TRtStream(TRtTarget* target) : relay(target) {}

    TStreamRelay<TRtTarget>& Relay() { return relay; }

    // RtAudio's callback of every stream.
    static int Callback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* user)
    {
        auto* stream = static_cast<TRtStream*>(user);
        CallbackStream = stream;
        int result = 0;
        // A stream that was let go plays silence until the thread that finishes it has stopped it.
        if (!stream->relay.Call([&](TRtTarget& target) { result = target.Handle(out, in, frames); }) && out)
            std::memset(out, 0, static_cast<std::size_t>(frames) * stream->outBytesPerFrame);
        return result;
    }

    void Report(RtAudioError::Type type, const std::string& text)
    {
        relay.Call([&](TRtTarget& target) {
            if (type == RtAudioError::WARNING)
                target.Warned(text);
            else
                target.Failed();
        });
    }

    bool Open(const TRtDevice* device, bool output, const TPcmFormat& format, unsigned& code)
    {
        outBytesPerFrame = output ? format.Channels * sizeof(std::int16_t) : 0;
        return Open(device, output, format, &TRtStream::Callback, this, code);
    }

    bool Open(const TRtDevice* device, bool output, const TPcmFormat& format, RtAudioCallback callback, void* user,
              unsigned& code)
    {
        audio = MakeRtAudio();
        if (!audio) {
            code = WAVE_NODRIVER;
            return false;
        }
        const unsigned channels = output ? device->Outputs : device->Inputs;
        if (format.Channels > channels ||
            (!device->Rates.empty() &&
             std::find(device->Rates.begin(), device->Rates.end(), format.Rate) == device->Rates.end())) {
            code = WAVE_BADFORMAT;
            return false;
        }
        RtAudio::StreamParameters params;
        params.deviceId = device->Id;
        params.nChannels = format.Channels;
        RtAudio::StreamOptions options;
        options.streamName = "Zarn";
        // ALSA's "default" device mixes; a hardware device would be held exclusively.
        if (device->Mapper && audio->getCurrentApi() == RtAudio::LINUX_ALSA)
            options.flags |= RTAUDIO_ALSA_USE_DEFAULT;
        unsigned frames = 512;
        // Why the stream would not open: the library's exception and what it and ALSA said meanwhile.
        TComplaints complaints;
        try {
            audio->openStream(output ? &params : nullptr, output ? nullptr : &params, RTAUDIO_SINT16, format.Rate,
                              &frames, callback, user, &options, OnRtAudioError);
        } catch (const RtAudioError& e) {
            TComplaints::Add(e.getMessage());
        } catch (...) {
        }
        if (!audio->isStreamOpen()) {
            code = IsUnreachableDeviceError(complaints.Text()) ? WAVE_UNREACHABLE : WAVE_ERROR;
            return false;
        }
        code = WAVE_NOERROR;
        return true;
    }

    bool Start() override
    {
        try {
            if (!audio->isStreamRunning())
                audio->startStream();
            return audio->isStreamRunning();
        } catch (...) {
            return false;
        }
    }

    void Stop() override
    {
        std::lock_guard lock(operations);
        StopStream();
    }

    // Ends the callbacks for good (the owner calls it before its own members go).
    void Close() override
    {
        std::lock_guard lock(operations);
        StopStream();
        try {
            if (audio && audio->isStreamOpen())
                audio->closeStream();
        } catch (...) {
        }
    }

    ~TRtStream() override { Close(); }

private:
    void StopStream()
    {
        try {
            if (audio && audio->isStreamRunning())
                audio->stopStream();
        } catch (...) {
        }
    }

    std::mutex operations; // one stop or close at a time: the device's and the one that finishes a stream let go
    TStreamRelay<TRtTarget> relay;
    std::size_t outBytesPerFrame = 0;
    std::unique_ptr<RtAudio> audio;
};

void OnRtAudioError(RtAudioError::Type type, const std::string& text)
{
    if (type == RtAudioError::DEBUG_WARNING)
        return;
    TComplaints::Add(text);
    if (CallbackStream)
        CallbackStream->Report(type, text);
}

// A device's hold on its stream: the stream is stopped and closed within the stop bound, or let go.
class TRtStreamHold {
public:
    explicit TRtStreamHold(TRtTarget* target) : stream(std::make_shared<TRtStream>(target)) {}
    ~TRtStreamHold() { Release(); }

    TRtStream* operator->() const { return stream.get(); }
    explicit operator bool() const { return stream != nullptr; }

    // False when the stream did not stop in time: it was let go.
    bool Stop()
    {
        if (!stream || StopWaveStream(stream, false))
            return true;
        LetGo();
        return false;
    }

    // WAVE_HUNG when the stream did not start in time: it was let go.
    unsigned Start()
    {
        if (!stream)
            return WAVE_ERROR;
        bool started = false;
        if (!StartWaveStream(stream, started)) {
            LetGo();
            return WAVE_HUNG;
        }
        return started ? WAVE_NOERROR : WAVE_ERROR;
    }

    // Ends the callbacks into the device: after it returns none reaches it.
    void Release()
    {
        if (!stream)
            return;
        StopWaveStream(stream, true);
        LetGo();
    }

private:
    void LetGo()
    {
        stream->Relay().Detach();
        stream.reset();
    }

    std::shared_ptr<TRtStream> stream;
};

class TRtOutput : public TQueuedWaveOut, private TRtTarget {
public:
    TRtOutput(const TPcmFormat& format, TWaveOutNotify notify)
        : TQueuedWaveOut(std::move(notify), format), format(format)
    {
    }

    bool Open(const TRtDevice* device, unsigned& code)
    {
        return stream->Open(device, true, format, code) && stream->Start();
    }

    ~TRtOutput() override
    {
        // A stream that does not close in time is let go: it plays on into nothing until its server answers.
        stream.Release();
        Reset();
    }

private:
    // Returning 2 aborts the stream: a lost device is not called again.
    int Handle(void* out, const void*, unsigned frames) override
    {
        return Fill(static_cast<std::int16_t*>(out), frames) ? 0 : 2;
    }

    void Warned(const std::string& text) override { Warn(text); }
    void Failed() override { Fail(); }

    // The device always takes signed 16-bit samples; what the queue lacks is silence.
    bool Fill(std::int16_t* out, unsigned frames)
    {
        const unsigned sampleBytes = format.Bits / 8u;
        std::int16_t* p = out;
        const bool running = Render(frames, [&](const unsigned char* data, unsigned bytes) {
            for (unsigned i = 0; i + sampleBytes <= bytes; i += sampleBytes)
                *p++ = static_cast<std::int16_t>(SampleFrom(data + i, format.Bits));
        });
        std::fill(p, out + static_cast<std::size_t>(frames) * format.Channels, std::int16_t(0));
        return running;
    }

    TPcmFormat format;
    TRtStreamHold stream{this};
};

class TRtInput : public TQueuedWaveIn, private TRtTarget {
public:
    TRtInput(const TPcmFormat& format, TWaveInNotify notify) : TQueuedWaveIn(std::move(notify), format), format(format)
    {
    }

    bool Open(const TRtDevice* device, unsigned& code) { return stream->Open(device, false, format, code); }

    ~TRtInput() override { stream.Release(); }

    // A stream that does not start in time is let go: the device fails as a lost one does.
    unsigned Start() override
    {
        const unsigned code = stream.Start();
        if (code == WAVE_HUNG)
            Fail();
        return code;
    }

protected:
    // A stream that does not stop in time is let go, and the device fails as a lost one does: what it recorded was
    // handed back before.
    void Stopping() override
    {
        if (!stream.Stop())
            Fail();
    }

private:
    // Returning 2 aborts the stream: a lost device is not called again.
    int Handle(void*, const void* in, unsigned frames) override
    {
        return Take(static_cast<const std::int16_t*>(in), frames) ? 0 : 2;
    }

    void Warned(const std::string& text) override { Warn(text); }
    void Failed() override { Fail(); }

    bool Take(const std::int16_t* in, unsigned frames)
    {
        const unsigned block = format.BlockAlign();
        const unsigned sampleBytes = format.Bits / 8u;
        return Deliver(frames, [&](unsigned char* destination, unsigned room) {
            const unsigned n = std::min(frames, room / block);
            for (unsigned i = 0; i < n * format.Channels; ++i)
                SampleTo(destination + i * sampleBytes, *in++, format.Bits);
            frames -= n;
            return n * block;
        });
    }

    TPcmFormat format;
    TRtStreamHold stream{this};
};

// Listing the devices and opening a stream wait for the sound server: both run through the server access, on a thread
// that holds the backend (its lists) and captures the library's complaints itself.
class TRtAudioBackend : public IWaveBackend, public std::enable_shared_from_this<TRtAudioBackend> {
public:
    unsigned OutputCount() override { return Count(true); }
    std::string OutputName(unsigned index) override { return Name(index, true); }
    unsigned InputCount() override { return Count(false); }
    std::string InputName(unsigned index) override { return Name(index, false); }

    std::unique_ptr<IWaveOutDevice> OpenOutput(int index, const TPcmFormat& format, TWaveOutNotify notify,
                                               unsigned& code) override
    {
        return access.OpenOutput(
            std::move(notify),
            [self = shared_from_this(), index, format](TWaveOutNotify n,
                                                       unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                TRtDevice device;
                if (!self->Find(index, true, device, c))
                    return nullptr;
                auto out = std::make_unique<TRtOutput>(format, std::move(n));
                if (!out->Open(&device, c)) {
                    if (c == WAVE_NOERROR)
                        c = WAVE_ERROR;
                    return nullptr;
                }
                return out;
            },
            code);
    }

    std::unique_ptr<IWaveInDevice> OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                             unsigned& code) override
    {
        return access.OpenInput(
            std::move(notify),
            [self = shared_from_this(), index, format](TWaveInNotify n, unsigned& c) -> std::unique_ptr<IWaveInDevice> {
                TRtDevice device;
                if (!self->Find(index, false, device, c))
                    return nullptr;
                auto in = std::make_unique<TRtInput>(format, std::move(n));
                if (!in->Open(&device, c))
                    return nullptr;
                return in;
            },
            code);
    }

private:
    // The devices of one direction, listed anew.
    std::vector<TRtDevice> Refresh(bool output, bool* unreachable = nullptr)
    {
        std::vector<TRtDevice> all = ListRtDevices(unreachable);
        std::vector<TRtDevice> list;
        for (const TRtDevice& d : all)
            if ((output ? d.Outputs : d.Inputs) > 0)
                list.push_back(d);
        std::lock_guard lock(mutex);
        (output ? outputs : inputs) = list;
        return list;
    }

    unsigned Count(bool output)
    {
        return access.Count(output, [self = shared_from_this(), output] {
            return static_cast<unsigned>(self->Refresh(output).size());
        });
    }

    std::string Name(unsigned index, bool output)
    {
        std::lock_guard lock(mutex);
        const auto& list = output ? outputs : inputs;
        return index < list.size() ? list[index].Name : std::string();
    }

    // The device of index (-1: the system's default), from a fresh list.
    bool Find(int index, bool output, TRtDevice& device, unsigned& code)
    {
        bool unreachable = false;
        const std::vector<TRtDevice> list = Refresh(output, &unreachable);
        if (list.empty()) {
            code = unreachable ? WAVE_UNREACHABLE : WAVE_BADDEVICEID;
            return false;
        }
        if (index < 0) {
            // The mixing "default" device when ALSA has one, else the one the system marks.
            auto it = std::find_if(list.begin(), list.end(), [](const TRtDevice& d) { return d.Name == "default"; });
            if (it == list.end())
                it = std::find_if(list.begin(), list.end(),
                                  [output](const TRtDevice& d) { return output ? d.DefaultOutput : d.DefaultInput; });
            device = it == list.end() ? list.front() : *it;
            device.Mapper = true;
            return true;
        }
        if (static_cast<unsigned>(index) >= list.size()) {
            code = WAVE_BADDEVICEID;
            return false;
        }
        device = list[index];
        return true;
    }

    TWaveServerAccess access;
    std::mutex mutex;
    std::vector<TRtDevice> outputs;
    std::vector<TRtDevice> inputs;
};

} // namespace

std::shared_ptr<IWaveBackend> MakeRtAudioWaveBackend()
{
    // A device opens only the rates and channels it lists: the others are converted.
    return MakeFormatAdaptingBackend(std::make_shared<TRtAudioBackend>());
}
