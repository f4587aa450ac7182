#include "platform/WaveFormatAdapter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>

#include <samplerate.h>

// ---- converter -------------------------------------------------------------------------------------

bool IsConvertiblePcm(const TPcmFormat& format)
{
    return format.Rate > 0 && format.Channels > 0 && (format.Bits == 8 || format.Bits == 16);
}

namespace {

// The cheapest of libsamplerate's band-limited converters: its stop band lies below half the lower rate
// and is more than 100 dB down; it passes the band flat up to 70 % of that half (-3 dB at 80 %).
constexpr int ResamplerQuality = SRC_SINC_FASTEST;
// Input frames it looks ahead at most, at an output rate not below the input rate (more where it is,
// in proportion): the half length of its filter (19.25) and a frame of its own buffering, rounded up.
constexpr double ResamplerLookahead = 24;
constexpr unsigned OutputChunk = 4096; // output frames asked of the resampler at a time
// 16-bit samples are little-endian: where the machine's are too, they are copied as they are.
constexpr bool NativeSamples = std::endian::native == std::endian::little;

} // namespace

TPcmConverter::TPcmConverter(const TPcmFormat& from, const TPcmFormat& to)
    : from(from), to(to), N(from.Rate / std::gcd(from.Rate, to.Rate)), M(to.Rate / std::gcd(from.Rate, to.Rate)),
      channels(to.Channels == 1 ? 1u : std::min<unsigned>(from.Channels, to.Channels))
{
    if (N == M)
        return;
    const double ratio = static_cast<double>(M) / static_cast<double>(N);
    held = static_cast<unsigned>(std::ceil(ResamplerLookahead * std::max(1.0, ratio))) + 2;
    int error = 0;
    resampler = src_new(ResamplerQuality, static_cast<int>(channels), &error);
    if (resampler)
        output.resize(static_cast<std::size_t>(OutputChunk) * channels);
}

TPcmConverter::~TPcmConverter()
{
    if (resampler)
        src_delete(resampler);
}

void TPcmConverter::Restart()
{
    if (resampler)
        src_reset(resampler);
    started = false;
    consumed = emitted = next = 0;
    ready.clear();
}

// The input frames as 16-bit samples in the converted channels (`samples`): the mean of all channels for
// mono, else the first ones.
void TPcmConverter::Decode(const unsigned char* data, std::size_t frames)
{
    const std::size_t count = frames * from.Channels;
    std::vector<std::int16_t>& all = from.Channels == channels ? samples : wide;
    all.resize(count);
    std::int16_t* p = all.data();
    if (from.Bits == 8) {
        for (std::size_t i = 0; i < count; ++i)
            p[i] = static_cast<std::int16_t>((data[i] - 128) * 256);
    } else if (NativeSamples) {
        std::memcpy(p, data, count * 2);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            p[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
    if (from.Channels == channels)
        return;
    samples.resize(frames * channels);
    std::int16_t* q = samples.data();
    const unsigned in = from.Channels;
    for (std::size_t f = 0; f < frames; ++f, p += in) {
        if (channels == 1) {
            int total = 0;
            for (unsigned c = 0; c < in; ++c)
                total += p[c];
            *q++ = static_cast<std::int16_t>(total / static_cast<int>(in));
        } else {
            for (unsigned c = 0; c < channels; ++c)
                *q++ = p[c];
        }
    }
}

// Appends frames of 16-bit samples in the converted channels to the output, in its channels (copied
// round) and bits.
void TPcmConverter::Encode(const std::int16_t* data, std::size_t frames, std::vector<unsigned char>& out)
{
    const std::size_t at = out.size();
    out.resize(at + frames * to.BlockAlign());
    unsigned char* p = out.data() + at;
    if (to.Channels == channels && to.Bits == 16 && NativeSamples) {
        std::memcpy(p, data, frames * channels * 2);
        return;
    }
    const unsigned sampleBytes = to.Bits / 8u;
    for (std::size_t f = 0; f < frames; ++f, data += channels) {
        // The frame's converted channels, then copies of them for the other output channels.
        unsigned char* frame = p;
        for (unsigned c = 0; c < channels; ++c) {
            const int x = data[c];
            if (sampleBytes == 1) {
                *p++ = static_cast<unsigned char>((x >> 8) + 128);
            } else {
                *p++ = static_cast<unsigned char>(x & 0xFF);
                *p++ = static_cast<unsigned char>((x >> 8) & 0xFF);
            }
        }
        for (unsigned c = channels; c < to.Channels; ++c, p += sampleBytes)
            std::memcpy(p, frame + (c % channels) * sampleBytes, sampleBytes);
    }
}

// Runs frames through the resampler; its output from `emitted` on is kept in `ready`.
void TPcmConverter::Resample(const float* data, std::size_t frames)
{
    SRC_DATA step{};
    step.src_ratio = static_cast<double>(M) / static_cast<double>(N);
    for (;;) {
        step.data_in = data;
        step.input_frames = static_cast<long>(frames);
        step.data_out = output.data();
        step.output_frames = OutputChunk;
        step.input_frames_used = step.output_frames_gen = 0;
        if (src_process(resampler, &step) != 0)
            return;
        const auto made = static_cast<std::uint64_t>(step.output_frames_gen);
        // Frames before `emitted` (the resampler's start before the stream's time, after a Flush) were given.
        const std::uint64_t skip = next < emitted ? std::min(made, emitted - next) : 0;
        ready.insert(ready.end(), output.begin() + static_cast<std::ptrdiff_t>(skip * channels),
                     output.begin() + static_cast<std::ptrdiff_t>(made * channels));
        next += made;
        const auto used = static_cast<std::size_t>(step.input_frames_used);
        data += used * channels;
        frames -= used;
        // The resampler takes in more than it gives when its output is full: it is asked again then.
        if ((frames == 0 && made < OutputChunk) || (used == 0 && made == 0))
            return;
    }
}

// Gives the resampled frames before output frame `upTo`.
void TPcmConverter::EmitResampled(std::uint64_t upTo, std::vector<unsigned char>& out)
{
    const std::uint64_t end = std::min(upTo, next);
    if (end <= emitted)
        return;
    const auto frames = static_cast<std::size_t>(end - emitted);
    samples.resize(frames * channels);
    src_float_to_short_array(ready.data(), samples.data(), static_cast<int>(frames * channels));
    Encode(samples.data(), frames, out);
    ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    emitted = end;
}

void TPcmConverter::Convert(const unsigned char* data, unsigned bytes, std::vector<unsigned char>& out)
{
    const unsigned inBlock = from.BlockAlign();
    const std::size_t frames = inBlock == 0 ? 0 : bytes / inBlock;
    if (frames == 0 || !IsValid())
        return;
    Decode(data, frames);
    consumed += frames;
    if (N == M) {
        Encode(samples.data(), frames, out);
        emitted += frames;
        return;
    }
    // The resampler starts at a multiple of N input frames, where an output frame lies on an input frame:
    // a stream's start, or (after a Flush) as many silent frames before the input as lie since the last.
    std::size_t lead = 0;
    if (!started) {
        lead = static_cast<std::size_t>((consumed - frames) % N);
        next = (consumed - frames - lead) / N * M;
        started = true;
    }
    input.resize((lead + frames) * channels);
    std::fill_n(input.begin(), lead * channels, 0.0f);
    src_short_to_float_array(samples.data(), input.data() + lead * channels, static_cast<int>(frames * channels));
    Resample(input.data(), lead + frames);
    const std::uint64_t total = OutputFrames(consumed);
    EmitResampled(total > held ? total - held : 0, out);
}

void TPcmConverter::Flush(std::vector<unsigned char>& out)
{
    if (!started)
        return;
    // Silence after the input gives the frames the resampler still looks ahead for.
    const std::uint64_t total = OutputFrames(consumed);
    const auto quiet = static_cast<std::size_t>(std::ceil(
                           ResamplerLookahead * std::max(1.0, static_cast<double>(N) / static_cast<double>(M)))) +
        64;
    input.assign(quiet * channels, 0.0f);
    for (int round = 0; next < total && round < 64; ++round)
        Resample(input.data(), quiet);
    EmitResampled(total, out);
    // Never short, whatever the resampler did.
    if (emitted < total) {
        samples.assign(static_cast<std::size_t>(total - emitted) * channels, 0);
        Encode(samples.data(), static_cast<std::size_t>(total - emitted), out);
        emitted = total;
    }
    src_reset(resampler);
    started = false;
    ready.clear();
}

// ---- adapted devices -------------------------------------------------------------------------------

namespace {

// Input in the owner's format over a device that captures in another. The device is lent buffers of its
// own, as many as it takes to fill the owner's buffers added so far with the frames they give converted;
// what the device fills is converted and recorded into the owner's buffers in order, and what finds no
// room yet (at most a device buffer and the converter's hold) waits for the owner's next buffer. So the
// device captures as long as the owner adds buffers, whatever the rates, with no frame lost or
// repeated. A device buffer that comes back failed fails this input too.
class TAdaptedWaveIn : public TQueuedWaveIn {
public:
    TAdaptedWaveIn(const TPcmFormat& wanted, const TPcmFormat& device, TWaveInNotify notify)
        : TQueuedWaveIn(std::move(notify), wanted), wanted(wanted), converter(device, wanted)
    {
    }

    ~TAdaptedWaveIn() override
    {
        // The device's callbacks end with it, before the buffers it was lent go.
        inner.reset();
    }

    bool IsValid() const { return converter.IsValid(); }
    void Attach(std::unique_ptr<IWaveInDevice> device) { inner = std::move(device); }

    unsigned AddBuffer(TWaveBuffer* buffer) override
    {
        const unsigned code = TQueuedWaveIn::AddBuffer(buffer);
        if (code != WAVE_NOERROR)
            return code;
        const TPcmFormat& device = converter.From();
        std::vector<TDeviceBuffer*> lend;
        {
            std::lock_guard lock(convertMutex);
            room += buffer->Length / wanted.BlockAlign();
            RecordWaiting();
            // Device buffers of the owner's buffer's length, until the frames lent give the room's, held
            // frames and all.
            const std::uint64_t frames = buffer->Length / wanted.BlockAlign();
            const auto length = static_cast<unsigned>(
                std::max<std::uint64_t>(1, (frames * device.Rate + wanted.Rate - 1) / wanted.Rate));
            while (converter.OutputFrames(lent) < room + converter.HeldFrames()) {
                lend.push_back(Take(length * device.BlockAlign()));
                lent += length;
            }
        }
        for (TDeviceBuffer* b : lend)
            Lend(b);
        return WAVE_NOERROR;
    }

    unsigned Start() override { return inner->Start(); }

    // Called by the device, on its thread or within its Reset, one buffer at a time.
    void Returned(TWaveBuffer* buffer)
    {
        {
            std::lock_guard lock(convertMutex);
            converter.Convert(buffer->Data, buffer->BytesRecorded.load(), waiting);
            RecordWaiting();
        }
        const bool failed = buffer->Flags.load() & TWaveBuffer::Failed;
        {
            std::lock_guard lock(poolMutex);
            for (TDeviceBuffer& b : pool)
                if (&b.Buffer == buffer)
                    idle.push_back(&b);
        }
        if (failed)
            Fail();
    }

protected:
    // The device hands back what it holds, and the converter what it holds back, into the owner's buffers
    // before these are handed back. The next start is a new stream.
    void Stopping() override
    {
        inner->Reset();
        std::lock_guard lock(convertMutex);
        converter.Flush(waiting);
        RecordWaiting();
        converter.Restart();
        waiting.clear();
        room = lent = 0;
    }

private:
    struct TDeviceBuffer {
        std::vector<unsigned char> Data;
        TWaveBuffer Buffer;
    };

    // Records the converted frames into the owner's buffers, as far as they take them.
    void RecordWaiting()
    {
        std::size_t at = 0;
        const unsigned block = wanted.BlockAlign();
        Record([&](unsigned char* destination, unsigned capacity) {
            const auto n = static_cast<unsigned>(std::min<std::size_t>(capacity / block * block, waiting.size() - at));
            if (n > 0)
                std::memcpy(destination, waiting.data() + at, n);
            at += n;
            return n;
        });
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // An idle device buffer of `bytes` bytes, holding nothing of its last use.
    TDeviceBuffer* Take(unsigned bytes)
    {
        std::lock_guard lock(poolMutex);
        TDeviceBuffer* b;
        if (idle.empty()) {
            b = &pool.emplace_back();
        } else {
            b = idle.front();
            idle.pop_front();
        }
        b->Data.resize(bytes);
        b->Buffer.Data = b->Data.data();
        b->Buffer.Length = bytes;
        b->Buffer.Flags.store(0);
        b->Buffer.BytesRecorded.store(0);
        return b;
    }

    void Lend(TDeviceBuffer* b)
    {
        const unsigned code = inner->AddBuffer(&b->Buffer);
        if (code == WAVE_NOERROR)
            return;
        {
            std::lock_guard lock(convertMutex);
            lent -= b->Buffer.Length / converter.From().BlockAlign();
        }
        {
            std::lock_guard lock(poolMutex);
            idle.push_back(b);
        }
        // A device that failed with none of its buffers queued says so only here.
        if (code == WAVE_ERROR)
            Fail();
    }

    const TPcmFormat wanted;
    // The converter, the frames waiting for room and the counts; taken within the device's hand-back,
    // never held while the device is called.
    std::mutex convertMutex;
    TPcmConverter converter;
    std::vector<unsigned char> waiting; // converted frames the owner's buffers did not take yet
    std::uint64_t room = 0;             // frames of the owner's buffers added since the start
    std::uint64_t lent = 0;             // frames of the device's buffers lent since the start
    std::mutex poolMutex;               // never held while the device is called
    std::deque<TDeviceBuffer> pool;
    std::deque<TDeviceBuffer*> idle;
    std::unique_ptr<IWaveInDevice> inner;
};

// Output in the owner's format over a device that plays another. Each buffer written is converted
// into a device buffer of its own at once; it is done when the device is done with that one. What the
// converter holds back of the last buffer written is played when the device has played all the rest:
// that buffer is done only then, so the device plays every frame written, in order. The position is
// the device's, counted back into the owner's frames.
class TAdaptedWaveOut : public IWaveOutDevice {
public:
    TAdaptedWaveOut(const TPcmFormat& wanted, const TPcmFormat& device, TWaveOutNotify notify)
        : wanted(wanted), device(device), converter(wanted, device), notify(std::move(notify))
    {
    }

    ~TAdaptedWaveOut() override { inner.reset(); }

    bool IsValid() const { return converter.IsValid(); }
    void Attach(std::unique_ptr<IWaveOutDevice> d) { inner = std::move(d); }

    unsigned Write(TWaveBuffer* buffer) override
    {
        if (!buffer || !buffer->Data)
            return WAVE_INVALPARAM;
        buffer->Flags.store(0);
        // The device takes its buffers in the order they were converted.
        std::lock_guard writing(writeMutex);
        TSlot* slot;
        {
            std::lock_guard lock(mutex);
            slot = TakeSlot();
            converter.Convert(buffer->Data, buffer->Length, slot->Data);
            slot->Owner = buffer;
            queued.push_back(slot);
            written += buffer->Length / wanted.BlockAlign();
        }
        return Pass(slot);
    }

    unsigned Pause() override { return inner->Pause(); }
    unsigned Restart() override { return inner->Restart(); }
    bool HasFailed() override { return inner->HasFailed(); }

    unsigned Reset() override
    {
        {
            std::lock_guard lock(mutex);
            resetting = true;
        }
        {
            // A buffer on its way to the device gets there first, to come back with the rest.
            std::lock_guard writing(writeMutex);
        }
        const unsigned code = inner->Reset();
        {
            std::lock_guard lock(mutex);
            for (TSlot* slot : queued)
                Release(slot, TWaveBuffer::Done);
            queued.clear();
            converter.Restart();
            written = 0;
            resetting = false;
        }
        notify();
        return code;
    }

    bool GetPosition(std::uint64_t& bytes) override
    {
        std::uint64_t played = 0;
        if (!inner->GetPosition(played))
            return false;
        played /= device.BlockAlign();
        std::lock_guard lock(mutex);
        // Every frame written is played once the device has played all it was given for them.
        const std::uint64_t frames =
            played >= converter.OutputFrames(written) ? written : played * wanted.Rate / device.Rate;
        bytes = std::min(frames, written) * wanted.BlockAlign();
        return true;
    }

    // Called by the device when buffers are done (on its thread, or within its Reset).
    void Finished()
    {
        bool any = false;
        bool tell;
        bool dry;
        {
            std::lock_guard lock(mutex);
            any = ReleaseDone();
            dry = IsDry();
            tell = any && !resetting;
        }
        // The device has played all but what the converter holds: it plays that too, behind the last
        // buffer (unless the owner wrote meanwhile).
        if (dry) {
            std::lock_guard writing(writeMutex);
            TSlot* tail = nullptr;
            {
                std::lock_guard lock(mutex);
                any = ReleaseDone() || any;
                tell = any && !resetting;
                if (IsDry()) {
                    TSlot* last = queued.front();
                    queued.pop_front();
                    tail = TakeSlot();
                    converter.Flush(tail->Data);
                    tail->Owner = last->Owner;
                    last->Owner = nullptr;
                    idle.push_back(last);
                    queued.push_back(tail);
                }
            }
            if (tail && Pass(tail) != WAVE_NOERROR)
                tell = true;
        }
        if (tell)
            notify();
    }

private:
    struct TSlot {
        std::vector<unsigned char> Data;
        TWaveBuffer Buffer;
        TWaveBuffer* Owner = nullptr;
    };

    // An idle slot, holding nothing of its last use: neither its frames nor its flags. A done flag left
    // from then would say that the device has finished the slot before the device has even been given it,
    // and the slot would be handed back, and out again, while the device still plays it.
    TSlot* TakeSlot()
    {
        TSlot* slot;
        if (idle.empty()) {
            slot = &slots.emplace_back();
        } else {
            slot = idle.front();
            idle.pop_front();
        }
        slot->Data.clear();
        slot->Buffer.Flags.store(0);
        return slot;
    }

    // Hands the slot's frames to the device (with writeMutex held). Refused: the slot is not queued, and
    // its owner's buffer comes back as the device's buffer did.
    unsigned Pass(TSlot* slot)
    {
        std::uint64_t frames = 0;
        {
            std::lock_guard lock(mutex);
            const auto bytes = static_cast<unsigned>(slot->Data.size());
            // A buffer too short to give a device frame yet is still played (as nothing) and done in turn.
            if (slot->Data.empty())
                slot->Data.push_back(0);
            slot->Buffer.Data = slot->Data.data();
            slot->Buffer.Length = bytes;
            if (slot->Owner)
                frames = slot->Owner->Length / wanted.BlockAlign();
        }
        const unsigned code = inner->Write(&slot->Buffer);
        if (code != WAVE_NOERROR) {
            std::lock_guard lock(mutex);
            written -= std::min(written, frames);
            // The device refused it as done and failed: a notification of its failure may have handed it
            // back already. A slot is handed back once.
            if (std::erase(queued, slot) > 0)
                Release(slot, slot->Buffer.Flags.load());
        }
        return code;
    }

    // Hands back the owner's buffers whose device buffers are done, in order, keeping the last one while
    // the converter holds frames of it. True when any came back.
    bool ReleaseDone()
    {
        bool any = false;
        while (!queued.empty() && (queued.front()->Buffer.Flags.load() & TWaveBuffer::Done) && !IsDry()) {
            TSlot* slot = queued.front();
            queued.pop_front();
            Release(slot, slot->Buffer.Flags.load());
            any = true;
        }
        return any;
    }

    // The device is done with every buffer but the converter still holds frames of the last one written.
    bool IsDry() const
    {
        if (queued.size() != 1 || resetting || !converter.IsHolding())
            return false;
        const unsigned flags = queued.front()->Buffer.Flags.load();
        return (flags & TWaveBuffer::Done) && !(flags & TWaveBuffer::Failed);
    }

    // Hands the owner's buffer back with the device buffer's flags (done, and failed when it failed).
    void Release(TSlot* slot, unsigned flags)
    {
        if (slot->Owner)
            slot->Owner->Flags.fetch_or(flags & (TWaveBuffer::Done | TWaveBuffer::Failed));
        slot->Owner = nullptr;
        idle.push_back(slot);
    }

    const TPcmFormat wanted, device;
    std::mutex writeMutex; // held while a buffer is converted and handed to the device; taken before `mutex`
    std::mutex mutex;      // never held while the device is called
    TPcmConverter converter;
    TWaveOutNotify notify;
    std::deque<TSlot> slots;
    std::deque<TSlot*> idle;
    std::deque<TSlot*> queued;
    std::uint64_t written = 0; // frames of the owner's format written since the open or the last Reset
    bool resetting = false;
    std::unique_ptr<IWaveOutDevice> inner;
};

// The formats to try after the one asked for (see the header).
std::vector<TPcmFormat> DeviceFormats(const TPcmFormat& wanted)
{
    static constexpr unsigned Rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    std::vector<unsigned> rates{wanted.Rate};
    auto add = [&rates](unsigned rate) {
        if (std::find(rates.begin(), rates.end(), rate) == rates.end())
            rates.push_back(rate);
    };
    for (unsigned rate : Rates)
        if (rate > wanted.Rate && rate % wanted.Rate == 0)
            add(rate);
    for (unsigned rate : Rates)
        if (rate > wanted.Rate)
            add(rate);
    for (auto it = std::rbegin(Rates); it != std::rend(Rates); ++it)
        if (*it < wanted.Rate)
            add(*it);
    std::vector<unsigned short> channels{wanted.Channels};
    for (const int c : {2, 1})
        if (c != wanted.Channels)
            channels.push_back(static_cast<unsigned short>(c));
    std::vector<unsigned short> bits{wanted.Bits};
    if (wanted.Bits != 16)
        bits.push_back(16);

    std::vector<TPcmFormat> formats;
    for (unsigned rate : rates)
        for (unsigned short c : channels)
            for (unsigned short b : bits)
                if (!(TPcmFormat{rate, c, b} == wanted))
                    formats.push_back({rate, c, b});
    return formats;
}

// Opens a device in the format asked for; where the device refuses that format and the format can be
// converted, in the first of the others (DeviceFormats) it takes, behind an adapter of type TAdapted.
// `open(format, notify)` opens the device (and sets code); `relay(adapter)` is the notification that
// hands the device's buffers to the adapter.
template <class TAdapted, class TDevice, class TNotify, class TOpen, class TRelay>
std::unique_ptr<TDevice> OpenAdapted(const TPcmFormat& format, const TNotify& notify, unsigned& code, const TOpen& open,
                                     const TRelay& relay)
{
    if (std::unique_ptr<TDevice> device = open(format, notify))
        return device;
    if (code != WAVE_BADFORMAT || !IsConvertiblePcm(format))
        return nullptr;
    for (const TPcmFormat& candidate : DeviceFormats(format)) {
        auto adapted = std::make_unique<TAdapted>(format, candidate, notify);
        if (!adapted->IsValid()) {
            code = WAVE_NOMEM;
            return nullptr;
        }
        if (std::unique_ptr<TDevice> device = open(candidate, relay(adapted.get()))) {
            adapted->Attach(std::move(device));
            return adapted;
        }
        if (code != WAVE_BADFORMAT)
            return nullptr;
    }
    return nullptr;
}

class TFormatAdaptingBackend : public IWaveBackend {
public:
    explicit TFormatAdaptingBackend(std::shared_ptr<IWaveBackend> inner) : inner(std::move(inner)) {}

    unsigned OutputCount() override { return inner->OutputCount(); }
    std::string OutputName(unsigned index) override { return inner->OutputName(index); }
    unsigned InputCount() override { return inner->InputCount(); }
    std::string InputName(unsigned index) override { return inner->InputName(index); }

    std::unique_ptr<IWaveOutDevice> OpenOutput(int index, const TPcmFormat& format, TWaveOutNotify notify,
                                               unsigned& code) override
    {
        return OpenAdapted<TAdaptedWaveOut, IWaveOutDevice>(
            format, notify, code,
            [&](const TPcmFormat& f, TWaveOutNotify n) { return inner->OpenOutput(index, f, std::move(n), code); },
            [](TAdaptedWaveOut* target) -> TWaveOutNotify { return [target] { target->Finished(); }; });
    }

    std::unique_ptr<IWaveInDevice> OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                             unsigned& code) override
    {
        return OpenAdapted<TAdaptedWaveIn, IWaveInDevice>(
            format, notify, code,
            [&](const TPcmFormat& f, TWaveInNotify n) { return inner->OpenInput(index, f, std::move(n), code); },
            [](TAdaptedWaveIn* target) -> TWaveInNotify { return [target](TWaveBuffer* b) { target->Returned(b); }; });
    }

private:
    std::shared_ptr<IWaveBackend> inner;
};

} // namespace

std::shared_ptr<IWaveBackend> MakeFormatAdaptingBackend(std::shared_ptr<IWaveBackend> inner)
{
    return std::make_shared<TFormatAdaptingBackend>(std::move(inner));
}
