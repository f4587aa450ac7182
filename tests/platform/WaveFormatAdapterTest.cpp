#include "platform/WaveFormatAdapter.h"
#include "platform/VirtualWaveDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double Tone = 441.0;
constexpr double Amplitude = 12000.0;

int Sine(std::uint64_t frame, unsigned rate)
{
    return static_cast<int>(std::lround(Amplitude * std::sin(2 * M_PI * Tone * static_cast<double>(frame) / rate)));
}

// Appends a sample in the format's bits (8: unsigned, 16: signed little-endian).
void PushSample(std::vector<unsigned char>& data, int x, unsigned bits)
{
    if (bits == 8) {
        data.push_back(static_cast<unsigned char>((x >> 8) + 128));
    } else {
        data.push_back(static_cast<unsigned char>(x & 0xFF));
        data.push_back(static_cast<unsigned char>((x >> 8) & 0xFF));
    }
}

// Frames of a sine in the format; channel c at 1 / (c + 1) of the amplitude.
std::vector<unsigned char> SineFrames(const TPcmFormat& f, unsigned frames)
{
    std::vector<unsigned char> data;
    for (unsigned i = 0; i < frames; ++i)
        for (unsigned c = 0; c < f.Channels; ++c) {
            PushSample(data, Sine(i, f.Rate) / static_cast<int>(c + 1), f.Bits);
        }
    return data;
}

int SampleAt(const std::vector<unsigned char>& data, const TPcmFormat& f, std::size_t frame, unsigned channel)
{
    const unsigned char* p = data.data() + frame * f.BlockAlign() + channel * (f.Bits / 8u);
    if (f.Bits == 8)
        return (p[0] - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// What a channel of the frames says: how often the tone crosses zero upwards per second, and its peak.
struct TToneSeen {
    double Hertz = 0;
    int Peak = 0;
};

TToneSeen ToneOf(const std::vector<unsigned char>& data, const TPcmFormat& f, unsigned channel)
{
    const std::size_t frames = data.size() / f.BlockAlign();
    TToneSeen seen;
    std::size_t first = 0, last = 0, crossings = 0;
    int before = SampleAt(data, f, 0, channel);
    for (std::size_t i = 1; i < frames; ++i) {
        const int x = SampleAt(data, f, i, channel);
        seen.Peak = std::max(seen.Peak, std::abs(x));
        if (before < 0 && x >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
        before = x;
    }
    if (crossings > 1)
        seen.Hertz = static_cast<double>(crossings - 1) * f.Rate / static_cast<double>(last - first);
    return seen;
}

// Converts a whole stream in one go: every frame, the held ones included.
std::vector<unsigned char> ConvertAll(TPcmConverter& converter, const std::vector<unsigned char>& input)
{
    std::vector<unsigned char> out;
    converter.Convert(input.data(), static_cast<unsigned>(input.size()), out);
    converter.Flush(out);
    return out;
}

TEST(PcmConverter, ConvertsRatesChannelsAndBitsAsOneStream)
{
    struct TCase {
        TPcmFormat From, To;
    };
    const TCase cases[] = {
        {{22050, 1, 16}, {11025, 1, 8}},  {{44100, 2, 16}, {11025, 1, 16}}, {{8000, 1, 16}, {11025, 2, 16}},
        {{48000, 2, 16}, {44100, 2, 16}}, {{22050, 1, 8}, {44100, 1, 16}},  {{22050, 1, 16}, {22050, 2, 8}},
        {{11025, 1, 8}, {48000, 2, 16}},  {{44100, 1, 16}, {48000, 1, 16}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.From.Rate << "/" << c.From.Channels << "/" << c.From.Bits << " -> "
                                          << c.To.Rate << "/" << c.To.Channels << "/" << c.To.Bits);
        const unsigned frames = c.From.Rate / 2 + 7; // half a second and an odd remainder
        const std::vector<unsigned char> input = SineFrames(c.From, frames);

        // Exactly the frames the rates give, none lost at the start or short at the end.
        TPcmConverter whole(c.From, c.To);
        const std::vector<unsigned char> once = ConvertAll(whole, input);
        const std::uint64_t total = static_cast<std::uint64_t>(frames) * c.To.Rate / c.From.Rate;
        EXPECT_EQ(whole.OutputFrames(frames), total);
        ASSERT_EQ(once.size(), total * c.To.BlockAlign());

        // In pieces of any size (a frame split between two of them), the same stream; each piece gives
        // all but the frames the converter holds back, and a few at most are held.
        EXPECT_LE(whole.HeldFrames() * 1000.0 / c.To.Rate, 4.0);
        TPcmConverter pieces(c.From, c.To);
        std::vector<unsigned char> streamed, held;
        std::uint64_t fed = 0;
        for (std::size_t at = 0; at < input.size(); at += 101) {
            held.insert(held.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                        input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + 101)));
            const unsigned whole = static_cast<unsigned>(held.size() / c.From.BlockAlign() * c.From.BlockAlign());
            pieces.Convert(held.data(), whole, streamed);
            held.erase(held.begin(), held.begin() + whole);
            fed += whole / c.From.BlockAlign();
            const std::uint64_t due = pieces.OutputFrames(fed);
            ASSERT_EQ(streamed.size() / c.To.BlockAlign(), due - std::min<std::uint64_t>(due, pieces.HeldFrames()));
        }
        EXPECT_EQ(pieces.IsHolding(), c.From.Rate != c.To.Rate);
        pieces.Flush(streamed);
        EXPECT_FALSE(pieces.IsHolding());
        EXPECT_EQ(streamed, once);

        // The tone keeps its pitch; mono mixes the channels down, one channel goes to every channel.
        for (unsigned channel = 0; channel < c.To.Channels; ++channel) {
            const TToneSeen seen = ToneOf(once, c.To, channel);
            EXPECT_NEAR(seen.Hertz, Tone, 2.0);
            double expected = Amplitude;
            if (c.To.Channels == 1 && c.From.Channels == 2)
                expected = Amplitude * 3 / 4;
            else if (c.To.Channels == c.From.Channels)
                expected = Amplitude / (channel + 1);
            // An 8-bit source's rounding shows between its frames, the more the more frames come between.
            EXPECT_NEAR(seen.Peak, expected, expected * 0.05 + (c.From.Bits == 8 ? 1024 : 0));
        }

        // Restart begins a new stream.
        whole.Restart();
        EXPECT_EQ(ConvertAll(whole, input), once);
    }
}

// Frames of a tone of the amplitude at the frequency, 16-bit, in every channel.
std::vector<unsigned char> ToneFrames(const TPcmFormat& f, double hertz, double amplitude, unsigned frames,
                                      std::uint64_t first = 0)
{
    std::vector<unsigned char> data;
    for (unsigned i = 0; i < frames; ++i) {
        const int x = static_cast<int>(
            std::lround(amplitude * std::sin(2 * M_PI * hertz * static_cast<double>(first + i) / f.Rate)));
        for (unsigned c = 0; c < f.Channels; ++c)
            PushSample(data, x, f.Bits);
    }
    return data;
}

// The amplitude of a frequency in a channel of the frames (Hann-windowed), in dB of full scale; the
// first and last tenth are left out.
double LevelDb(const std::vector<unsigned char>& data, const TPcmFormat& f, unsigned channel, double hertz)
{
    const std::size_t frames = data.size() / f.BlockAlign();
    const std::size_t first = frames / 10, count = frames - 2 * first;
    double re = 0, im = 0, weights = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1));
        const double x = SampleAt(data, f, first + i, channel) / 32768.0;
        const double phase = 2 * M_PI * hertz * static_cast<double>(i) / f.Rate;
        re += w * x * std::cos(phase);
        im -= w * x * std::sin(phase);
        weights += w;
    }
    return 20 * std::log10(std::max(1e-12, 2 * std::hypot(re, im) / weights));
}

// A rate reduction leaves nothing of what lies above half the new rate: a 7 kHz tone taken down to 11025
// Hz (whose mirror would be a 4025 Hz tone, a note of the recognizer's range) is at least 60 dB below a
// 3 kHz tone of the same level. A rate increase adds no images of the tone above half the old rate.
TEST(PcmConverter, ConvertedRatesHoldNoToneThatWasNotPlayed)
{
    struct TCase {
        TPcmFormat From, To;
        double Played, Mirror; // a tone in the stream, and where its mirror would lie
        double InBand;         // a tone of the same level that the conversion keeps
    };
    const TCase cases[] = {
        {{22050, 1, 16}, {11025, 1, 8}, 7000, 4025, 3000},    {{22050, 1, 16}, {11025, 1, 16}, 7000, 4025, 3000},
        {{48000, 2, 16}, {11025, 1, 16}, 7000, 4025, 3000},   {{44100, 2, 16}, {22050, 1, 16}, 14000, 8050, 3000},
        {{48000, 1, 16}, {44100, 1, 16}, 23000, 21100, 3000}, {{22050, 1, 16}, {11025, 1, 16}, 5800, 5225, 3000},
        {{11025, 1, 16}, {22050, 1, 16}, 3000, 8025, 3000},   {{11025, 1, 8}, {48000, 2, 16}, 3000, 8025, 3000},
        {{11025, 1, 16}, {48000, 2, 16}, 3000, 14025, 3000},  {{22050, 1, 16}, {44100, 2, 16}, 6000, 16050, 3000},
        {{44100, 2, 16}, {48000, 2, 16}, 12000, 15900, 3000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.From.Rate << "/" << c.From.Channels << "/" << c.From.Bits << " -> " << c.To.Rate << "/"
                     << c.To.Channels << "/" << c.To.Bits << ", " << c.Played << " Hz");
        TPcmConverter converter(c.From, c.To);
        const std::vector<unsigned char> played =
            ConvertAll(converter, ToneFrames(c.From, c.Played, 16000, c.From.Rate));
        converter.Restart();
        const std::vector<unsigned char> inBand =
            ConvertAll(converter, ToneFrames(c.From, c.InBand, 16000, c.From.Rate));
        const double reference = LevelDb(inBand, c.To, 0, c.InBand);
        EXPECT_NEAR(reference, 20 * std::log10(16000 / 32768.0), 0.5);
        EXPECT_LT(LevelDb(played, c.To, 0, c.Mirror), reference - 60);
        if (c.Played < c.To.Rate / 2.0) {
            EXPECT_NEAR(LevelDb(played, c.To, 0, c.Played), reference, 0.5);
        }
    }
}

// Output frame k is the stream at input time k / output rate, from the stream's start on, and after a
// Flush the stream's time goes on where it was.
TEST(PcmConverter, ConvertedFramesLieAtTheirTime)
{
    const TPcmFormat formats[][2] = {
        {{22050, 1, 16}, {11025, 1, 16}}, {{11025, 1, 16}, {22050, 1, 16}}, {{44100, 1, 16}, {48000, 1, 16}},
        {{48000, 2, 16}, {22050, 1, 16}}, {{11025, 1, 16}, {48000, 2, 16}},
    };
    constexpr double Hertz = 441, Level = 16000;
    for (const auto& [from, to] : formats) {
        SCOPED_TRACE(::testing::Message() << from.Rate << " -> " << to.Rate);
        TPcmConverter converter(from, to);
        std::vector<unsigned char> out;
        // A second of the tone, a Flush after 0.3 s at a frame that lies between two output frames.
        const unsigned split = from.Rate * 3 / 10 + 1;
        const std::vector<unsigned char> first = ToneFrames(from, Hertz, Level, split);
        const std::vector<unsigned char> second = ToneFrames(from, Hertz, Level, from.Rate - split, split);
        converter.Convert(first.data(), static_cast<unsigned>(first.size()), out);
        converter.Flush(out);
        EXPECT_EQ(out.size() / to.BlockAlign(), converter.OutputFrames(split));
        converter.Convert(second.data(), static_cast<unsigned>(second.size()), out);
        converter.Flush(out);
        ASSERT_EQ(out.size() / to.BlockAlign(), to.Rate);
        // Away from the ends of the two parts (where the tone starts or stops, as it does not in the stream),
        // every frame is the tone at its time.
        const double margin = 0.004 * to.Rate;
        const double cut = static_cast<double>(split) * to.Rate / from.Rate;
        double worst = 0;
        for (unsigned k = 0; k < to.Rate; ++k) {
            if (k < margin || k + margin > to.Rate || std::abs(k - cut) < margin)
                continue;
            const double expected = Level * std::sin(2 * M_PI * Hertz * k / to.Rate);
            for (unsigned channel = 0; channel < to.Channels; ++channel)
                worst = std::max(worst, std::abs(SampleAt(out, to, k, channel) - expected));
        }
        EXPECT_LT(worst, Level * 0.002);
    }
}

// A device that takes only what the sound server's RtAudio device lists, from a mono source.
bool PulseLikeSource(const TPcmFormat& f)
{
    static constexpr unsigned Rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    return f.Channels == 1 && std::find(std::begin(Rates), std::end(Rates), f.Rate) != std::end(Rates);
}

// Records from the device until it has delivered its frames, re-adding each buffer as it comes back.
std::vector<unsigned char> Capture(IWaveBackend& backend, TVirtualWaveBackend& device, const TPcmFormat& format,
                                   unsigned& code)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TWaveBuffer*> returned;
    auto input = backend.OpenInput(
        -1, format,
        [&](TWaveBuffer* b) {
            {
                std::lock_guard lock(mutex);
                returned.push_back(b);
            }
            changed.notify_one();
        },
        code);
    if (!input)
        return {};
    const unsigned length = format.BytesPerSecond() / 10; // 100 ms each
    std::vector<unsigned char> memory(4 * length);
    std::vector<TWaveBuffer> buffers(4);
    for (unsigned i = 0; i < 4; ++i) {
        buffers[i].Data = memory.data() + i * length;
        buffers[i].Length = length;
        EXPECT_EQ(input->AddBuffer(&buffers[i]), WAVE_NOERROR);
    }
    EXPECT_EQ(input->Start(), WAVE_NOERROR);
    std::vector<unsigned char> take;
    auto keep = [&](TWaveBuffer* b) { take.insert(take.end(), b->Data, b->Data + b->BytesRecorded.load()); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (device.FramesGenerated() < device.InputFrameLimit.load() && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return !returned.empty(); }))
            continue;
        TWaveBuffer* b = returned.front();
        returned.pop_front();
        lock.unlock();
        keep(b);
        input->AddBuffer(b);
    }
    // The device has generated everything, but it may still be on its way: the buffers handed back meanwhile are
    // given again, so that the input has room for the rest when it stops (a device holds nothing without buffers).
    std::deque<TWaveBuffer*> handedBack;
    {
        std::lock_guard lock(mutex);
        handedBack.swap(returned);
    }
    for (TWaveBuffer* b : handedBack) {
        keep(b);
        input->AddBuffer(b);
    }
    input->Reset();
    for (TWaveBuffer* b : returned)
        keep(b);
    return take;
}

TEST(WaveFormatAdapter, RecordsEveryRecorderFormatFromADeviceThatListsOthers)
{
    for (unsigned rate : {11025u, 22050u, 44100u})
        for (unsigned short channels : {1, 2})
            for (unsigned short bits : {8, 16}) {
                const TPcmFormat wanted{rate, channels, bits};
                SCOPED_TRACE(::testing::Message() << rate << "/" << channels << "/" << bits);
                auto device = std::make_shared<TVirtualWaveBackend>();
                device->AcceptInput = PulseLikeSource;
                std::uint64_t deviceRate = 0;
                device->Generator = [&deviceRate](std::uint64_t frame, unsigned) {
                    return Sine(frame, static_cast<unsigned>(deviceRate));
                };
                auto backend = MakeFormatAdaptingBackend(device);
                // The device rate is known once the device is open; nothing is generated before Start.
                device->InputFrameLimit = 0;
                unsigned code = 1;
                {
                    auto probe = backend->OpenInput(
                        -1, wanted, [](TWaveBuffer*) {}, code);
                    ASSERT_NE(probe, nullptr);
                }
                const TPcmFormat opened = device->InputAttempts().back().Format;
                EXPECT_TRUE(PulseLikeSource(opened));
                EXPECT_EQ(opened.Rate, rate == 11025 ? 22050u : rate); // the nearest multiple the device takes
                deviceRate = opened.Rate;
                device->InputFrameLimit = opened.Rate * 3 / 4;

                const std::vector<unsigned char> take = Capture(*backend, *device, wanted, code);
                EXPECT_EQ(code, WAVE_NOERROR);
                EXPECT_EQ(device->InputAttempts().back().Format, opened);
                // Every frame the device gave is there, converted: three quarters of a second.
                const TPcmConverter converter(opened, wanted);
                EXPECT_EQ(take.size(), converter.OutputFrames(opened.Rate * 3 / 4) * wanted.BlockAlign());
                for (unsigned channel = 0; channel < channels; ++channel) {
                    const TToneSeen seen = ToneOf(take, wanted, channel);
                    EXPECT_NEAR(seen.Hertz, Tone, 2.0);
                    EXPECT_NEAR(seen.Peak, Amplitude, Amplitude * 0.05);
                }
            }
}

// A device that goes away fails the converting input as it fails a device of its own: the owner's
// buffers come back failed, and no buffer is taken any more.
TEST(WaveFormatAdapter, AConvertedInputFailsWithItsDevice)
{
    auto device = std::make_shared<TVirtualWaveBackend>();
    device->AcceptInput = PulseLikeSource;
    device->InputFrameLimit = 0;
    auto backend = MakeFormatAdaptingBackend(device);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TWaveBuffer*> returned;
    unsigned code = 1;
    auto input = backend->OpenInput(
        -1, {11025, 2, 8},
        [&](TWaveBuffer* b) {
            {
                std::lock_guard lock(mutex);
                returned.push_back(b);
            }
            changed.notify_one();
        },
        code);
    ASSERT_NE(input, nullptr);
    std::vector<unsigned char> memory(2 * 2205);
    std::vector<TWaveBuffer> buffers(2);
    for (unsigned i = 0; i < 2; ++i) {
        buffers[i].Data = memory.data() + i * 2205;
        buffers[i].Length = 2205;
        ASSERT_EQ(input->AddBuffer(&buffers[i]), WAVE_NOERROR);
    }
    ASSERT_EQ(input->Start(), WAVE_NOERROR);
    device->InputFails = true;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned.size() == 2; }));
    }
    for (TWaveBuffer* b : returned)
        EXPECT_EQ(b->Flags.load(), TWaveBuffer::Done | TWaveBuffer::Failed);
    EXPECT_EQ(input->AddBuffer(&buffers[0]), WAVE_ERROR);
    input->Reset();
}

TEST(WaveFormatAdapter, OnlyARefusedPcmFormatIsConverted)
{
    auto device = std::make_shared<TVirtualWaveBackend>();
    device->AcceptInput = PulseLikeSource;
    device->AcceptOutput = PulseLikeSource;
    auto backend = MakeFormatAdaptingBackend(device);
    unsigned code = 0;
    // A format the device takes is its own device; a missing device and a format that is no PCM of 8
    // or 16 bits are refused as the device refuses them.
    EXPECT_NE(backend->OpenInput(
                  -1, {22050, 1, 16}, [](TWaveBuffer*) {}, code),
              nullptr);
    EXPECT_EQ(backend->OpenInput(
                  3, {11025, 1, 16}, [](TWaveBuffer*) {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_BADDEVICEID);
    EXPECT_EQ(backend->OpenOutput(
                  -1, {44100, 2, 24}, [] {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_BADFORMAT);
    EXPECT_EQ(device->InputAttempts().size(), 2u);
    EXPECT_EQ(device->OutputAttempts().size(), 1u);
    // No format at all: every one is tried, and the refusal stays.
    device->AcceptInput = [](const TPcmFormat&) { return false; };
    EXPECT_EQ(backend->OpenInput(
                  -1, {11025, 2, 8}, [](TWaveBuffer*) {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_BADFORMAT);
}

TEST(WaveFormatAdapter, PlaysBuffersInTheirFormatOnADeviceThatTakesAnother)
{
    auto device = std::make_shared<TVirtualWaveBackend>();
    device->ManualOutput = true;
    device->AcceptOutput = [](const TPcmFormat& f) { return f == TPcmFormat{48000, 2, 16}; };
    auto backend = MakeFormatAdaptingBackend(device);
    const TPcmFormat wanted{11025, 1, 8};
    std::atomic<int> notified{0};
    unsigned code = 1;
    auto out = backend->OpenOutput(
        -1, wanted, [&] { ++notified; }, code);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(device->OutputAttempts().back().Format, (TPcmFormat{48000, 2, 16}));

    const std::vector<unsigned char> sound = SineFrames(wanted, 11025); // one second in three buffers
    std::vector<TWaveBuffer> buffers(3);
    for (unsigned i = 0; i < 3; ++i) {
        buffers[i].Data = const_cast<unsigned char*>(sound.data()) + i * 3675;
        buffers[i].Length = 3675;
        ASSERT_EQ(out->Write(&buffers[i]), WAVE_NOERROR);
    }
    // Half a second of the device's frames: the first buffer is done, the position is in the owner's bytes.
    EXPECT_EQ(device->Consume(24000 * 4), 24000u * 4);
    std::uint64_t position = 0;
    ASSERT_TRUE(out->GetPosition(position));
    EXPECT_NEAR(static_cast<double>(position), 11025 / 2.0, 2.0);
    EXPECT_TRUE(buffers[0].Flags.load() & TWaveBuffer::Done);
    EXPECT_FALSE(buffers[1].Flags.load() & TWaveBuffer::Done);
    EXPECT_EQ(notified, 1);

    out->Pause();
    EXPECT_EQ(device->Consume(1000), 0u);
    out->Restart();
    // The last buffer is done once the frames the converter held back of it are played too, after the rest.
    device->Consume(48000 * 4);
    EXPECT_FALSE(buffers[2].Flags.load() & TWaveBuffer::Done);
    device->Consume(48000 * 4);
    const std::vector<unsigned char> played = device->Played();
    const TPcmFormat deviceFormat{48000, 2, 16};
    EXPECT_EQ(played.size() / 4, 48000u);
    for (unsigned channel = 0; channel < 2; ++channel) {
        const TToneSeen seen = ToneOf(played, deviceFormat, channel);
        EXPECT_NEAR(seen.Hertz, Tone, 2.0);
        EXPECT_NEAR(seen.Peak, Amplitude, Amplitude * 0.05);
    }
    EXPECT_TRUE(buffers[2].Flags.load() & TWaveBuffer::Done);
    ASSERT_TRUE(out->GetPosition(position));
    EXPECT_EQ(position, 11025u);
    EXPECT_EQ(notified, 3);

    // Reset hands back what is queued, done, notifies once and starts the position afresh.
    const int before = notified;
    buffers[0].Flags.store(0);
    ASSERT_EQ(out->Write(&buffers[0]), WAVE_NOERROR);
    out->Reset();
    EXPECT_TRUE(buffers[0].Flags.load() & TWaveBuffer::Done);
    EXPECT_EQ(notified, before + 1);
    ASSERT_TRUE(out->GetPosition(position));
    EXPECT_EQ(position, 0u);
}

// Playback as the player does it (eight buffers of 250 ms kept written, each written again once done) on a
// device that takes another format, for minutes, with a pause in the writing in the middle that lets the
// device run dry: the owner's buffers come back in order, the position never goes back nor beyond what was
// written, and the device plays exactly the frames that the written time gives at its rate.
TEST(WaveFormatAdapter, ConvertedPlaybackPlaysEveryFrameInOrder)
{
    struct TCase {
        TPcmFormat Wanted, Device;
        double Minutes;
    };
    const TCase cases[] = {
        {{11025, 1, 8}, {48000, 2, 16}, 2},
        {{44100, 2, 16}, {48000, 2, 16}, 0.5},
        {{22050, 2, 16}, {22050, 1, 16}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Wanted.Rate << "/" << c.Wanted.Channels << "/" << c.Wanted.Bits << " on "
                                          << c.Device.Rate << "/" << c.Device.Channels);
        auto device = std::make_shared<TVirtualWaveBackend>();
        device->ManualOutput = true;
        device->AcceptOutput = [&c](const TPcmFormat& f) { return f == c.Device; };
        auto backend = MakeFormatAdaptingBackend(device);
        unsigned code = 1;
        auto out = backend->OpenOutput(
            -1, c.Wanted, [] {}, code);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(device->OutputAttempts().back().Format, c.Device);

        const unsigned block = c.Wanted.BlockAlign();
        const unsigned frames = c.Wanted.Rate / 4;
        const std::vector<unsigned char> sound = ToneFrames(c.Wanted, 441, 12000, frames);
        std::vector<TWaveBuffer> buffers(8);
        std::deque<TWaveBuffer*> free, queued;
        for (TWaveBuffer& b : buffers) {
            b.Data = const_cast<unsigned char*>(sound.data());
            free.push_back(&b);
        }
        const auto total = static_cast<std::uint64_t>(c.Minutes * 60 * c.Wanted.Rate) + 7;
        std::uint64_t written = 0, played = 0, position = 0;
        bool paused = false;
        // Plays a tenth of a second, and checks what came back.
        auto play = [&] {
            device->Consume(c.Device.BytesPerSecond() / 10);
            played += device->Played().size();
            device->ClearPlayed();
            while (!queued.empty() && (queued.front()->Flags.load() & TWaveBuffer::Done)) {
                free.push_back(queued.front());
                queued.pop_front();
            }
            for (TWaveBuffer* b : queued)
                ASSERT_FALSE(b->Flags.load() & TWaveBuffer::Done) << "out of order";
            std::uint64_t now = 0;
            ASSERT_TRUE(out->GetPosition(now));
            ASSERT_GE(now, position);
            ASSERT_LE(now, written * block);
            position = now;
        };
        while (written < total || !queued.empty()) {
            // The writing pauses halfway until everything written is played.
            if (!paused && written >= total / 2) {
                paused = true;
                while (!queued.empty())
                    play();
                EXPECT_EQ(position, written * block);
            }
            while (!free.empty() && written < total) {
                TWaveBuffer* b = free.front();
                free.pop_front();
                b->Length = static_cast<unsigned>(std::min<std::uint64_t>(frames, total - written)) * block;
                ASSERT_EQ(out->Write(b), WAVE_NOERROR);
                written += b->Length / block;
                queued.push_back(b);
            }
            play();
        }
        EXPECT_EQ(played, TPcmConverter(c.Wanted, c.Device).OutputFrames(total) * c.Device.BlockAlign());
        EXPECT_EQ(position, total * block);
        out->Reset();
    }
}

// Frames that say where they lie in the stream: channel 0 counts them (16-bit samples wrap round, 8-bit
// ones carry the low byte), channel 1 too (so that a mix down to mono counts as well), the others hold
// a level of their own.
std::vector<unsigned char> CountedFrames(const TPcmFormat& f, std::uint64_t frames)
{
    std::vector<unsigned char> data;
    for (std::uint64_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < f.Channels; ++c) {
            const int count = f.Bits == 8 ? (static_cast<int>(i & 0xFF) - 128) * 256
                                          : static_cast<std::int16_t>(static_cast<std::uint16_t>(i & 0xFFFF));
            PushSample(data, c < 2 ? count : static_cast<int>(c) * 4000 - 16000, f.Bits);
        }
    return data;
}

// Whether the device played exactly the frames expected, and else from where it did not.
::testing::AssertionResult PlayedAsExpected(const std::vector<unsigned char>& played,
                                            const std::vector<unsigned char>& expected, const TPcmFormat& f)
{
    const auto [p, e] = std::mismatch(played.begin(), played.end(), expected.begin(), expected.end());
    if (p == played.end() && e == expected.end())
        return ::testing::AssertionSuccess();
    const std::size_t frame = static_cast<std::size_t>(p - played.begin()) / f.BlockAlign();
    auto result = ::testing::AssertionFailure()
        << "played " << played.size() / f.BlockAlign() << " frames of " << expected.size() / f.BlockAlign()
        << ", out of place from frame " << frame;
    if (p != played.end() && e != expected.end())
        result << ": channel 0 holds " << SampleAt(played, f, frame, 0) << " where " << SampleAt(expected, f, frame, 0)
               << " belongs";
    return result;
}

struct TDryCase {
    TPcmFormat Wanted, Device;
    unsigned Frames, InFlight, Buffers; // frames per buffer, buffers written at a time, buffers in all
};

// See the test below.
void PlayCountedFramesRunningDry(const TDryCase& c)
{
    constexpr unsigned Bound = 10000; // ms; only a device that no longer plays reaches it
    auto device = std::make_shared<TVirtualWaveBackend>();
    device->AcceptOutput = [&c](const TPcmFormat& f) { return f == c.Device; };
    device->OutputStalled = true;
    auto backend = MakeFormatAdaptingBackend(device);

    const unsigned block = c.Wanted.BlockAlign();
    const std::uint64_t total = static_cast<std::uint64_t>(c.Frames) * c.Buffers + 7;
    const std::vector<unsigned char> stream = CountedFrames(c.Wanted, total);
    // What the device must play: the stream converted in the pieces written, ended where it ran dry.
    TPcmConverter reference(c.Wanted, c.Device);
    std::vector<unsigned char> expected;

    struct TSent {
        TWaveBuffer* Buffer;
        std::uint64_t Bytes; // device bytes to be played before it is done
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TSent> sent;
    std::deque<TWaveBuffer*> free;
    unsigned early = 0, disorder = 0;
    std::vector<unsigned char> memory(static_cast<std::size_t>(c.InFlight) * c.Frames * block);
    std::vector<TWaveBuffer> buffers(c.InFlight);
    for (unsigned i = 0; i < c.InFlight; ++i) {
        buffers[i].Data = memory.data() + static_cast<std::size_t>(i) * c.Frames * block;
        free.push_back(&buffers[i]);
    }
    const auto owner = std::this_thread::get_id();
    std::atomic<bool> runDry{false}, stuck{false};
    // On the device's thread: the buffers done come back.
    auto notify = [&] {
        const std::uint64_t played = device->PlayedBytes();
        {
            std::lock_guard lock(mutex);
            while (!sent.empty() && (sent.front().Buffer->Flags.load() & TWaveBuffer::Done)) {
                if (played < sent.front().Bytes)
                    ++early;
                free.push_back(sent.front().Buffer);
                sent.pop_front();
            }
            for (const TSent& s : sent)
                if (s.Buffer->Flags.load() & TWaveBuffer::Done)
                    ++disorder;
        }
        changed.notify_all();
    };
    unsigned code = 1;
    auto out = backend->OpenOutput(-1, c.Wanted, notify, code);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(device->OutputAttempts().back().Format, c.Device);
    // The device plays out what it holds at the owner's write that is marked, before it takes the buffer.
    device->SetWriteHook([&] {
        if (std::this_thread::get_id() == owner && runDry.exchange(false) && !device->PlayOut(Bound))
            stuck = true;
    });
    // The device plays out everything: the stream is ended there. What came back so far is checked; false
    // when anything was wrong.
    auto playOut = [&] {
        const bool quiet = device->PlayOut(Bound);
        EXPECT_TRUE(quiet) << "the device stopped playing";
        reference.Flush(expected);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(early, 0u) << "buffers done before they were played";
        EXPECT_EQ(disorder, 0u) << "buffers done out of order";
        const ::testing::AssertionResult same = PlayedAsExpected(device->Played(), expected, c.Device);
        EXPECT_TRUE(same);
        return quiet && sent.empty() && early == 0 && disorder == 0 && same;
    };

    const bool freely = c.Wanted.Rate == c.Device.Rate;
    unsigned playedOut = 0;
    std::uint64_t written = 0;
    while (written < total) {
        if (written >= total * (playedOut + 1) / 3) {
            ++playedOut;
            if (!playOut())
                return;
            if (playedOut == 2 && freely)
                device->OutputStalled = false;
        }
        TWaveBuffer* b;
        bool last;
        {
            std::unique_lock lock(mutex);
            if (free.empty()) {
                // Only a device that plays by itself gives buffers back between writes.
                ASSERT_FALSE(device->OutputStalled.load()) << "no buffer came back";
                ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(Bound), [&] { return !free.empty(); }));
            }
            b = free.front();
            free.pop_front();
            last = free.empty();
        }
        const auto frames = static_cast<unsigned>(std::min<std::uint64_t>(c.Frames, total - written));
        b->Length = frames * block;
        std::memcpy(b->Data, stream.data() + written * block, b->Length);
        reference.Convert(b->Data, b->Length, expected);
        // Its done flag from its last time goes before the notifications may look at it.
        b->Flags.store(0);
        {
            std::lock_guard lock(mutex);
            sent.push_back({b, expected.size()});
        }
        runDry = device->OutputStalled.load() && last;
        ASSERT_EQ(out->Write(b), WAVE_NOERROR);
        ASSERT_FALSE(stuck) << "the device stopped playing";
        written += frames;
    }
    if (!playOut())
        return;
    std::uint64_t position = 0;
    ASSERT_TRUE(out->GetPosition(position));
    EXPECT_EQ(position, total * block);
}

// Playback as a player does it, with small buffers that the owner writes again as each comes back, on a
// device that takes another format and finishes its buffers on a thread of its own. First the device plays
// only when the owner writes the last buffer it has free, and then everything written before that one, so
// that it runs dry at the moment of every such write; at a third and at two thirds the owner lets it play
// out everything. At the same rate (where nothing is held back, so that where the device ran dry changes
// nothing) the device then plays freely. Every owner's buffer comes back in order and only once the device
// has played its frames, and the device plays the conversion of the frames written, each once and in order.
TEST(WaveFormatAdapter, ConvertedPlaybackKeepsEveryFrameInOrderWhenTheDeviceRunsDry)
{
    const TDryCase cases[] = {
        {{44100, 6, 16}, {44100, 2, 16}, 16, 8, 2400}, // channels only
        {{44100, 6, 16}, {44100, 2, 16}, 64, 4, 800},  // channels only
        {{44100, 2, 16}, {44100, 1, 16}, 16, 8, 2400}, // mixed down to mono
        {{22050, 2, 8}, {22050, 2, 16}, 64, 4, 800},   // bits only
        {{11025, 2, 16}, {22050, 2, 16}, 16, 8, 1200}, // rate only
        {{44100, 2, 16}, {48000, 1, 16}, 64, 4, 400},  // rate and channels
        {{11025, 6, 8}, {44100, 2, 16}, 16, 8, 1200},  // rate, channels and bits
    };
    for (const TDryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Wanted.Rate << "/" << c.Wanted.Channels << "/" << c.Wanted.Bits << " on "
                                          << c.Device.Rate << "/" << c.Device.Channels << "/" << c.Device.Bits << ", "
                                          << c.Frames << " frames, " << c.InFlight << " buffers");
        PlayCountedFramesRunningDry(c);
    }
}

} // namespace
