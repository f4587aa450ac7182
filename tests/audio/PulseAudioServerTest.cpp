// The recorder and the players on a real PulseAudio server of the test's own (a sine source of 441 Hz
// as its default source, a null sink as its default sink), through the program's real wave backend.
// Skipped where no server can be started.
#include "audio/WaveFileRecorder.h"
#include "audio/WavePlayer.h"
#include "platform/WaveDevices.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

using namespace zarn::test;

namespace {

constexpr double Tone = 441.0;

// Sets an environment variable for the scope and puts back what was there.
class TEnvironment {
public:
    TEnvironment(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old, had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TEnvironment()
    {
        if (had)
            ::setenv(name, previous.c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::string previous;
    bool had = false;
};

// ALSA reads its configuration once a process, and its default device is the server's only when a
// server ran then: the configuration is read anew while the test's server runs, and again after it.
void ReadAlsaConfigurationAnew()
{
    using TFree = int (*)();
    if (auto free = reinterpret_cast<TFree>(dlsym(RTLD_DEFAULT, "snd_config_update_free_global")))
        free();
}

class PulseAudioServer : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        server = std::make_unique<TSoundServer>(folder.file("server"));
        if (!server->Start())
            GTEST_SKIP() << "no PulseAudio server could be started here";
        address = std::make_unique<TEnvironment>("PULSE_SERVER", server->Address().c_str());
        api = std::make_unique<TEnvironment>("ZARN_WAVE_API", GetParam());
        ReadAlsaConfigurationAnew();
        previous = GetWaveBackend();
        SetWaveBackend(MakeRtAudioWaveBackend());
    }
    void TearDown() override
    {
        if (previous)
            SetWaveBackend(previous);
        ReadAlsaConfigurationAnew();
    }

    TempDir folder;
    std::unique_ptr<TSoundServer> server;
    std::unique_ptr<TEnvironment> address, api;
    std::shared_ptr<IWaveBackend> previous;
};

int SampleAt(const std::vector<unsigned char>& data, std::size_t offset, unsigned bits)
{
    if (bits == 8)
        return (data[offset] - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8)));
}

// The pitch of channel `channel` of the samples (upward zero crossings a second).
double PitchOf(const std::vector<unsigned char>& data, std::size_t start, unsigned rate, unsigned channels,
               unsigned bits, unsigned channel)
{
    const unsigned block = channels * bits / 8;
    std::size_t first = 0, last = 0, crossings = 0;
    int before = 0;
    for (std::size_t at = start + channel * (bits / 8), i = 0; at + block <= data.size(); at += block, ++i) {
        const int x = SampleAt(data, at, bits);
        // A small threshold keeps the quantisation noise of silence from counting.
        if (before < -512 && x >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
        if (x < -512 || x >= 0)
            before = x;
    }
    return crossings > 1 ? static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first) : 0.0;
}

unsigned Field(const std::vector<unsigned char>& bytes, std::size_t at, int size)
{
    unsigned value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// 11025 Hz mono 8 bits (a rate RtAudio's device of the server does not list) and 22050 Hz stereo from
// the mono sine: the take is in the format chosen, and the tone keeps its pitch.
TEST_P(PulseAudioServer, RecordsTheRecordersFormatsFromTheServersSource)
{
    struct TCase {
        unsigned Rate;
        unsigned short Channels, Bits;
    };
    for (const TCase c : {TCase{11025, 1, 8}, TCase{22050, 2, 16}}) {
        SCOPED_TRACE(::testing::Message() << c.Rate << "/" << c.Channels << "/" << c.Bits);
        TWaveFileRecorder recorder;
        const std::string path = folder.file("take.wav");
        ASSERT_TRUE(recorder.Open(path.c_str(), c.Rate, c.Channels, c.Bits)) << recorder.GetErrorText();
        ASSERT_TRUE(recorder.Record());
        const unsigned bytesPerSecond = c.Rate * c.Channels * c.Bits / 8;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (recorder.GetWriter().GetDataSize() < bytesPerSecond && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        recorder.Stop(true);
        EXPECT_TRUE(recorder.GetErrorText().empty()) << recorder.GetErrorText();

        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 46u);
        EXPECT_EQ(Field(bytes, 22, 2), c.Channels);
        EXPECT_EQ(Field(bytes, 24, 4), c.Rate);
        EXPECT_EQ(Field(bytes, 34, 2), c.Bits);
        const unsigned data = Field(bytes, 42, 4);
        EXPECT_EQ(data + 46, bytes.size());
        EXPECT_GE(data, bytesPerSecond);
        // The server's sine comes in blocks of its own (two seconds here), not at the pace of the clock:
        // the tone's pitch tells whether the take's frames last what they should.
        for (unsigned channel = 0; channel < c.Channels; ++channel)
            EXPECT_NEAR(PitchOf(bytes, 46, c.Rate, c.Channels, c.Bits, channel), Tone, 3.0);
        std::filesystem::remove(path);
    }
}

// The players' road: an output in a format the server's device does not list plays in about real time.
TEST_P(PulseAudioServer, PlaysAFormatTheDeviceDoesNotList)
{
    TAutoResetEvent event;
    unsigned code = 1;
    auto out = GetWaveBackend()->OpenOutput(
        -1, {11025, 1, 8}, [&event] { event.Set(); }, code);
    ASSERT_NE(out, nullptr) << code;
    std::vector<unsigned char> sound(11025 / 2);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<unsigned char>(128 + std::lround(100 * std::sin(2 * M_PI * Tone * i / 11025.0)));
    TWaveBuffer buffer;
    buffer.Data = sound.data();
    buffer.Length = static_cast<unsigned>(sound.size());
    ASSERT_EQ(out->Write(&buffer), WAVE_NOERROR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(buffer.Flags.load() & TWaveBuffer::Done) && std::chrono::steady_clock::now() < deadline)
        event.Wait(100);
    EXPECT_TRUE(buffer.Flags.load() & TWaveBuffer::Done);
    std::uint64_t position = 0;
    ASSERT_TRUE(out->GetPosition(position));
    EXPECT_NEAR(static_cast<double>(position), static_cast<double>(sound.size()), 2.0);
}

// The server went down after the program had listed its devices (the Pulse interface keeps that list; ALSA's default
// device is still the server's): every open fails because the device cannot be reached, in the recorder's and the
// players' formats alike, and the recorder and a player say so.
TEST_P(PulseAudioServer, AServerThatIsDownCannotBeReached)
{
    ASSERT_GT(GetWaveBackend()->OutputCount(), 0u);
    ASSERT_GT(GetWaveBackend()->InputCount(), 0u);
    server->Kill();
    for (const TPcmFormat format : {TPcmFormat{44100, 1, 16}, TPcmFormat{11025, 1, 8}}) {
        SCOPED_TRACE(::testing::Message() << format.Rate << "/" << format.Channels << "/" << format.Bits);
        unsigned code = 0;
        EXPECT_EQ(GetWaveBackend()->OpenInput(
                      -1, format, [](TWaveBuffer*) {}, code),
                  nullptr);
        EXPECT_EQ(code, WAVE_UNREACHABLE);
        code = 0;
        EXPECT_EQ(GetWaveBackend()->OpenOutput(
                      -1, format, [] {}, code),
                  nullptr);
        EXPECT_EQ(code, WAVE_UNREACHABLE);
    }

    TWaveFileRecorder recorder;
    const std::string take = folder.file("take.wav");
    EXPECT_FALSE(recorder.Open(take.c_str(), 22050, 2, 16));
    EXPECT_EQ(recorder.GetErrorText(),
              "The wave input device cannot be reached: its sound server does not run or the device is not there.");
    EXPECT_FALSE(std::filesystem::exists(take));
    const std::string music = folder.file("music.wav");
    WriteFileBytes(music, PcmWav(22050, 1, 16, std::vector<unsigned char>(4410, 0)));
    TWavePlayer player;
    ASSERT_TRUE(player.Open(music.c_str()));
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetErrorText(),
              "The wave output device cannot be reached: its sound server does not run or the device is not there.");
}

// Straight to the server, and through ALSA's default device, which the server serves.
INSTANTIATE_TEST_SUITE_P(Interfaces, PulseAudioServer, ::testing::Values("pulse", "alsa"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
