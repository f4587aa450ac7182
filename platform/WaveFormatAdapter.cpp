#include "platform/WaveFormatAdapter.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>

// ---- converter -------------------------------------------------------------------------------------

namespace {

int ReadSample(const unsigned char* p, unsigned bits)
{
    if (bits == 8)
        return (static_cast<int>(p[0]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void WriteSample(std::vector<unsigned char>& out, int x, unsigned bits)
{
    x = std::clamp(x, -32768, 32767);
    if (bits == 8) {
        out.push_back(static_cast<unsigned char>((x >> 8) + 128));
    } else {
        out.push_back(static_cast<unsigned char>(x & 0xFF));
        out.push_back(static_cast<unsigned char>((x >> 8) & 0xFF));
    }
}

} // namespace

bool IsConvertiblePcm(const TPcmFormat& format)
{
    return format.Rate > 0 && format.Channels > 0 && (format.Bits == 8 || format.Bits == 16);
}

TPcmConverter::TPcmConverter(const TPcmFormat& from, const TPcmFormat& to)
    : from(from), to(to), N(from.Rate / std::gcd(from.Rate, to.Rate)), M(to.Rate / std::gcd(from.Rate, to.Rate)),
      mapped(to.Channels), sum(to.Channels), previous(to.Channels), value(to.Channels)
{
}

void TPcmConverter::Restart()
{
    std::fill(sum.begin(), sum.end(), 0);
    filled = 0;
    hasPrevious = false;
    phase = 0;
}

std::uint64_t TPcmConverter::OutputFrames(std::uint64_t frames) const
{
    if (N >= M)
        return frames * M / N;
    // An increase gives the outputs that lie before the last input frame.
    return frames == 0 ? 0 : ((frames - 1) * M + N - 1) / N;
}

void TPcmConverter::Emit(const int* frame, std::vector<unsigned char>& out)
{
    for (unsigned c = 0; c < to.Channels; ++c)
        WriteSample(out, frame[c], to.Bits);
}

void TPcmConverter::Convert(const unsigned char* data, unsigned bytes, std::vector<unsigned char>& out)
{
    const unsigned inBlock = from.BlockAlign();
    const unsigned sampleBytes = from.Bits / 8u;
    for (unsigned at = 0; inBlock > 0 && at + inBlock <= bytes; at += inBlock) {
        const unsigned char* frame = data + at;
        if (from.Channels == to.Channels) {
            for (unsigned c = 0; c < to.Channels; ++c)
                mapped[c] = ReadSample(frame + c * sampleBytes, from.Bits);
        } else if (to.Channels == 1) {
            int total = 0;
            for (unsigned c = 0; c < from.Channels; ++c)
                total += ReadSample(frame + c * sampleBytes, from.Bits);
            mapped[0] = total / static_cast<int>(from.Channels);
        } else {
            for (unsigned c = 0; c < to.Channels; ++c)
                mapped[c] = ReadSample(frame + (c % from.Channels) * sampleBytes, from.Bits);
        }

        if (N == M) {
            Emit(mapped.data(), out);
        } else if (N > M) {
            // An input frame lasts M units, an output frame N.
            unsigned remaining = M;
            while (remaining > 0) {
                const unsigned take = std::min(remaining, N - filled);
                for (unsigned c = 0; c < to.Channels; ++c)
                    sum[c] += static_cast<std::int64_t>(mapped[c]) * take;
                filled += take;
                remaining -= take;
                if (filled == N) {
                    for (unsigned c = 0; c < to.Channels; ++c) {
                        value[c] = static_cast<int>(sum[c] / static_cast<std::int64_t>(N));
                        sum[c] = 0;
                    }
                    filled = 0;
                    Emit(value.data(), out);
                }
            }
        } else {
            if (hasPrevious) {
                for (; phase < M; phase += N) {
                    for (unsigned c = 0; c < to.Channels; ++c)
                        value[c] = previous[c] +
                            static_cast<int>(static_cast<std::int64_t>(mapped[c] - previous[c]) * phase /
                                             static_cast<std::int64_t>(M));
                    Emit(value.data(), out);
                }
                phase -= M;
            } else {
                hasPrevious = true;
                phase = 0;
            }
            previous = mapped;
        }
    }
}

// ---- adapted devices -------------------------------------------------------------------------------

namespace {

// Input in the owner's format over a device that captures in another. Each buffer the owner adds
// lends the device one buffer of a little less duration; what the device fills is converted and
// recorded into the owner's buffers in order. A device buffer that comes back failed fails this input
// too.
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

    void Attach(std::unique_ptr<IWaveInDevice> device) { inner = std::move(device); }

    unsigned AddBuffer(TWaveBuffer* buffer) override
    {
        const unsigned code = TQueuedWaveIn::AddBuffer(buffer);
        if (code == WAVE_NOERROR)
            Lend(buffer->Length / wanted.BlockAlign());
        return code;
    }

    unsigned Start() override { return inner->Start(); }

    // Called by the device, on its thread or within its Reset, one buffer at a time.
    void Returned(TWaveBuffer* buffer)
    {
        {
            std::lock_guard lock(convertMutex);
            converted.clear();
            converter.Convert(buffer->Data, buffer->BytesRecorded.load(), converted);
            std::size_t at = 0;
            const unsigned block = wanted.BlockAlign();
            Record([&](unsigned char* destination, unsigned room) {
                const unsigned n =
                    static_cast<unsigned>(std::min<std::size_t>(room / block * block, converted.size() - at));
                if (n > 0)
                    std::memcpy(destination, converted.data() + at, n);
                at += n;
                return n;
            });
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
    // The device hands back what it holds (converted into the owner's buffers) before the owner's
    // buffers are handed back.
    void Stopping() override
    {
        inner->Reset();
        std::lock_guard lock(convertMutex);
        converter.Restart();
    }

private:
    struct TDeviceBuffer {
        std::vector<unsigned char> Data;
        TWaveBuffer Buffer;
    };

    // Lends the device a buffer whose frames, converted, fit into `frames` frames of the owner's format
    // whatever the converter holds (a conversion gives at most one frame more than the ratio says).
    // Each buffer the device fills then finds room in the owner's buffers, which were added first.
    void Lend(unsigned frames)
    {
        const TPcmFormat& device = converter.From();
        const unsigned deviceFrames = std::max(
            1u,
            static_cast<unsigned>(static_cast<std::uint64_t>(frames > 0 ? frames - 1 : 0) * device.Rate / wanted.Rate));
        const unsigned bytes = deviceFrames * device.BlockAlign();
        TDeviceBuffer* b;
        {
            std::lock_guard lock(poolMutex);
            if (idle.empty()) {
                b = &pool.emplace_back();
            } else {
                b = idle.front();
                idle.pop_front();
            }
            if (b->Data.size() < bytes)
                b->Data.resize(bytes);
            b->Buffer.Data = b->Data.data();
            b->Buffer.Length = static_cast<unsigned>(b->Data.size());
        }
        const unsigned code = inner->AddBuffer(&b->Buffer);
        if (code == WAVE_NOERROR)
            return;
        {
            std::lock_guard lock(poolMutex);
            idle.push_back(b);
        }
        // A device that failed with none of its buffers queued says so only here.
        if (code == WAVE_ERROR)
            Fail();
    }

    const TPcmFormat wanted;
    std::mutex convertMutex; // the converter and its output; taken within the device's hand-back
    TPcmConverter converter;
    std::vector<unsigned char> converted;
    std::mutex poolMutex; // never held while the device is called
    std::deque<TDeviceBuffer> pool;
    std::deque<TDeviceBuffer*> idle;
    std::unique_ptr<IWaveInDevice> inner;
};

// Output in the owner's format over a device that plays another. Each buffer written is converted
// into a device buffer of its own at once; it is done when the device is done with that one. The
// position is the device's, counted back into the owner's frames.
class TAdaptedWaveOut : public IWaveOutDevice {
public:
    TAdaptedWaveOut(const TPcmFormat& wanted, const TPcmFormat& device, TWaveOutNotify notify)
        : wanted(wanted), device(device), converter(wanted, device), notify(std::move(notify))
    {
    }

    ~TAdaptedWaveOut() override { inner.reset(); }

    void Attach(std::unique_ptr<IWaveOutDevice> d) { inner = std::move(d); }

    unsigned Write(TWaveBuffer* buffer) override
    {
        if (!buffer || !buffer->Data)
            return WAVE_INVALPARAM;
        buffer->Flags.store(0);
        TSlot* slot;
        {
            std::lock_guard lock(mutex);
            if (idle.empty()) {
                slot = &slots.emplace_back();
            } else {
                slot = idle.front();
                idle.pop_front();
            }
            slot->Data.clear();
            converter.Convert(buffer->Data, buffer->Length, slot->Data);
            const unsigned bytes = static_cast<unsigned>(slot->Data.size());
            // A buffer too short to give a device frame yet is still played (as nothing) and done in turn.
            if (slot->Data.empty())
                slot->Data.push_back(0);
            slot->Buffer.Data = slot->Data.data();
            slot->Buffer.Length = bytes;
            slot->Owner = buffer;
            queued.push_back(slot);
            written += buffer->Length / wanted.BlockAlign();
        }
        const unsigned code = inner->Write(&slot->Buffer);
        if (code != WAVE_NOERROR) {
            // Refused: the buffer is not queued, and comes back as the device's buffer did.
            std::lock_guard lock(mutex);
            std::erase(queued, slot);
            written -= buffer->Length / wanted.BlockAlign();
            Release(slot, slot->Buffer.Flags.load());
        }
        return code;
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
        const std::uint64_t frames = played / device.BlockAlign() * wanted.Rate / device.Rate;
        std::lock_guard lock(mutex);
        bytes = std::min(frames, written) * wanted.BlockAlign();
        return true;
    }

    // Called by the device when buffers are done (on its thread, or within its Reset).
    void Finished()
    {
        bool any = false;
        bool tell;
        {
            std::lock_guard lock(mutex);
            while (!queued.empty() && (queued.front()->Buffer.Flags.load() & TWaveBuffer::Done)) {
                TSlot* slot = queued.front();
                queued.pop_front();
                Release(slot, slot->Buffer.Flags.load());
                any = true;
            }
            tell = any && !resetting;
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

    // Hands the owner's buffer back with the device buffer's flags (done, and failed when it failed).
    void Release(TSlot* slot, unsigned flags)
    {
        if (slot->Owner)
            slot->Owner->Flags.fetch_or(flags & (TWaveBuffer::Done | TWaveBuffer::Failed));
        slot->Owner = nullptr;
        idle.push_back(slot);
    }

    const TPcmFormat wanted, device;
    std::mutex mutex; // never held while the device is called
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
std::unique_ptr<TDevice> OpenAdapted(const TPcmFormat& format, const TNotify& notify, const unsigned& code,
                                     const TOpen& open, const TRelay& relay)
{
    if (std::unique_ptr<TDevice> device = open(format, notify))
        return device;
    if (code != WAVE_BADFORMAT || !IsConvertiblePcm(format))
        return nullptr;
    for (const TPcmFormat& candidate : DeviceFormats(format)) {
        auto adapted = std::make_unique<TAdapted>(format, candidate, notify);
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
