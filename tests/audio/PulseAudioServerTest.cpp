// The recorder and the players on a real PulseAudio server of the test's own (a sine source of 441 Hz
// as its default source, a null sink as its default sink), through the program's real wave backend.
// Skipped where no server can be started.
#include "audio/NotesPlayer.h"
#include "audio/WaveFileRecorder.h"
#include "audio/WavePlayer.h"
#include "platform/BoundedServerAccess.h"
#include "platform/Synth.h"
#include "platform/WaveDevices.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/MessageWindow.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <signal.h>

using namespace zarn::test;

namespace {

constexpr double Tone = 441.0;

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

// A sine of the tone at 44100 Hz, 16 bits, the channels alike.
std::vector<unsigned char> SinePcm(unsigned frames, unsigned channels)
{
    std::vector<unsigned char> pcm;
    pcm.reserve(static_cast<std::size_t>(frames) * channels * 2);
    for (unsigned f = 0; f < frames; ++f) {
        const auto x = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * Tone * f / 44100.0)));
        for (unsigned c = 0; c < channels; ++c) {
            pcm.push_back(static_cast<unsigned char>(x & 0xFF));
            pcm.push_back(static_cast<unsigned char>((x >> 8) & 0xFF));
        }
    }
    return pcm;
}

bool Within(std::chrono::seconds time, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits until the take of a recorder whose server was just held stops growing (for a second): the library's
// callback thread has recorded what the server had sent before it was held and now waits for the server, holding
// the lock a stop needs. Until then a stop may still find the lock free and end in time.
bool TakeStandsStill(TWaveFileRecorder& recorder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    unsigned last = recorder.GetWriter().GetDataSize();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const unsigned size = recorder.GetWriter().GetDataSize();
        if (size != last) {
            last = size;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= std::chrono::seconds(1)) {
            return true;
        }
    }
    return false;
}

// The program held for 300 ms (a busy machine) while its streams run: the device's thread is kept in the
// notification, so that the output underruns and the input overruns. The library recovers, and the streams go on:
// the output plays every buffer to its end, the input fills buffer after buffer, none of them failed.
TEST_P(PulseAudioServer, AStallOfTheProgramLosesNoDevice)
{
    {
        std::atomic<bool> stalled{false};
        TAutoResetEvent event;
        unsigned code = 1;
        auto out = GetWaveBackend()->OpenOutput(
            -1, {44100, 2, 16},
            [&] {
                if (!stalled.exchange(true))
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                event.Set();
            },
            code);
        ASSERT_NE(out, nullptr) << code;
        const std::vector<unsigned char> sound = SinePcm(44100 / 4, 2);
        std::vector<TWaveBuffer> buffers(8);
        for (TWaveBuffer& b : buffers) {
            b.Data = const_cast<unsigned char*>(sound.data());
            b.Length = static_cast<unsigned>(sound.size());
            ASSERT_EQ(out->Write(&b), WAVE_NOERROR);
        }
        EXPECT_TRUE(Within(std::chrono::seconds(20), [&] {
            event.Wait(50);
            return (buffers.back().Flags.load() & TWaveBuffer::Done) != 0;
        }));
        EXPECT_TRUE(stalled.load());
        EXPECT_FALSE(out->HasFailed());
        for (const TWaveBuffer& b : buffers)
            EXPECT_EQ(b.Flags.load(), TWaveBuffer::Done);
        std::uint64_t position = 0;
        ASSERT_TRUE(out->GetPosition(position));
        EXPECT_EQ(position, buffers.size() * sound.size());
    }
    {
        std::mutex mutex;
        std::vector<TWaveBuffer*> returned;
        unsigned code = 1;
        auto in = GetWaveBackend()->OpenInput(
            -1, {44100, 1, 16},
            [&](TWaveBuffer* b) {
                bool stall;
                {
                    std::lock_guard lock(mutex);
                    returned.push_back(b);
                    stall = returned.size() == 2;
                }
                if (stall)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
            },
            code);
        ASSERT_NE(in, nullptr) << code;
        std::vector<unsigned char> memory(40 * 8820);
        std::vector<TWaveBuffer> buffers(40); // 100 ms each
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            buffers[i].Data = memory.data() + i * 8820;
            buffers[i].Length = 8820;
            ASSERT_EQ(in->AddBuffer(&buffers[i]), WAVE_NOERROR);
        }
        ASSERT_EQ(in->Start(), WAVE_NOERROR);
        auto count = [&] {
            std::lock_guard lock(mutex);
            return returned.size();
        };
        // Three seconds after the stall.
        EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return count() >= 32; }));
        in->Reset();
        std::lock_guard lock(mutex);
        for (const TWaveBuffer* b : returned)
            EXPECT_EQ(b->Flags.load() & TWaveBuffer::Failed, 0u);
        for (std::size_t i = 0; i + 1 < 32 && i < returned.size(); ++i)
            EXPECT_EQ(returned[i]->BytesRecorded.load(), 8820u) << i;
    }
}

// A server held (`kill -STOP`) while the recorder records and the player plays: stopping either returns all the same,
// within the answer bound (the program's own: the test server's sine source posts two seconds at a time, which a
// stop may wait for); the take is whole, cut short with the reason. The streams let go are closed once the server
// answers again; one killed while held lets its streams go too. Nothing of this waits on the server: neither the
// built-in synthesizer's output.
TEST_P(PulseAudioServer, AHeldServerFreezesNothing)
{
    const std::string hung = "The wave input device stopped answering: its sound server does not respond.";
    const std::string music = folder.file("music.wav");
    WriteFileBytes(music, PcmWav(44100, 2, 16, SinePcm(44100 * 10, 2)));
    TEnvironment synthAudio("ZARN_SYNTH_AUDIO", std::string(GetParam()) == "pulse" ? "pulseaudio" : "alsa");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed while held" : "answers again");
        const unsigned letGo = GetWaveStreamsLetGo();
        const unsigned closed = GetWaveStreamsClosedAfterLetGo();
        const std::string path = folder.file("take.wav");
        TWaveFileRecorder recorder;
        ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 1, 16)) << recorder.GetErrorText();
        ASSERT_TRUE(recorder.Record());
        // The server killed while held lets the recorder's stream go; the player and the synthesizer are held once.
        TWavePlayer player;
        TSynth synth;
        if (!killed) {
            ASSERT_TRUE(player.Open(music.c_str()));
            ASSERT_TRUE(player.Play()) << player.GetErrorText();
            synth.StartAudio();
        }
        EXPECT_TRUE(Within(std::chrono::seconds(20), [&] {
            return recorder.GetWriter().GetDataSize() >= 44100 && (killed || player.GetPosition() >= 300);
        }));
        server->Hold();
        EXPECT_TRUE(TakeStandsStill(recorder));
        recorder.Stop(true);
        player.Stop(true);
        synth.StopAudio();
        EXPECT_FALSE(synth.HasAudio());
        EXPECT_FALSE(recorder.GetRecorder().IsRunning());
        const unsigned streams = killed ? 1 : 2;
        EXPECT_EQ(GetWaveStreamsLetGo(), letGo + streams);
        ASSERT_TRUE(recorder.HasCutTake());
        EXPECT_EQ(recorder.GetCutReason(), hung);
        ASSERT_TRUE(recorder.KeepCut());
        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 46u + 44100u);
        EXPECT_EQ(Field(bytes, 4, 4), bytes.size() - 8);
        EXPECT_EQ(Field(bytes, 42, 4), bytes.size() - 46);
        EXPECT_NEAR(PitchOf(bytes, 46, 44100, 1, 16, 0), Tone, 3.0);
        if (killed)
            server->Kill();
        else
            server->Answer();
        EXPECT_TRUE(
            Within(std::chrono::seconds(20), [&] { return GetWaveStreamsClosedAfterLetGo() >= closed + streams; }));
        if (killed) {
            ASSERT_TRUE(server->Start());
        }
        // The server answers: the next take records.
        std::filesystem::remove(path);
        ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 1, 16)) << recorder.GetErrorText();
        ASSERT_TRUE(recorder.Record());
        EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return recorder.GetWriter().GetDataSize() >= 8820; }));
        recorder.Stop(true);
        EXPECT_FALSE(recorder.HasWriteFailed()) << recorder.GetErrorText();
        std::filesystem::remove(path);
    }
}

// The built-in synthesizer's output started while its server is held: the start gives up within the answer bound, the
// output that starts late is stopped where it starts, and until then every start fails at once; then it plays again.
TEST_P(PulseAudioServer, AHeldServerStartsNoSynthesizerOutput)
{
    TEnvironment synthAudio("ZARN_SYNTH_AUDIO", std::string(GetParam()) == "pulse" ? "pulseaudio" : "alsa");
    // No bound ends a wait for a server that answers: the held part sets its own.
    TWaveBoundsScope patient(600000);
    TSynth synth;
    ASSERT_EQ(synth.StartAudio(), TSynth::TStart::Started);
    ASSERT_TRUE(synth.HasAudio());
    synth.StopAudio();
    server->Hold();
    {
        TWaveBoundsScope scope(1000);
        EXPECT_EQ(synth.StartAudio(), TSynth::TStart::Hung);
    }
    EXPECT_FALSE(synth.HasAudio());
    // The first start still waits for the server: the next is refused without waiting.
    EXPECT_EQ(synth.StartAudio(), TSynth::TStart::Hung);
    server->Answer();
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return synth.StartAudio() == TSynth::TStart::Started; }));
    EXPECT_TRUE(synth.HasAudio());
    synth.StopAudio();
    EXPECT_FALSE(synth.HasAudio());
}

// The synthesizer's output while its server goes away and comes back, with a user holding it all along (a window that
// plays): the output's thread ends with the server; a start while the server is down cannot reach it and counts no
// user; once the server is back the next start makes the output anew, for every user.
TEST_P(PulseAudioServer, TheSynthesizerReachesItsServerAgainAfterItWentAway)
{
    TEnvironment synthAudio("ZARN_SYNTH_AUDIO", std::string(GetParam()) == "pulse" ? "pulseaudio" : "alsa");
    TSynth synth;
    ASSERT_EQ(synth.StartAudio(), TSynth::TStart::Started);
    ASSERT_TRUE(synth.HasAudio());
    server->Kill();
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return !synth.HasAudio(); }));
    EXPECT_EQ(synth.StartAudio(), TSynth::TStart::Unreachable);
    EXPECT_EQ(synth.GetAudioUsers(), 1);
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(synth.StartAudio(), TSynth::TStart::Started);
    EXPECT_TRUE(synth.HasAudio());
    EXPECT_EQ(synth.GetAudioUsers(), 2);
    synth.StopAudio();
    EXPECT_TRUE(synth.HasAudio());
    synth.StopAudio();
    EXPECT_FALSE(synth.HasAudio());
    EXPECT_EQ(synth.GetAudioUsers(), 0);
}

// The notes player on the real mapper while its server goes away and comes back: playback ends at once and says why
// to its window; a Play while the server is down cannot reach it; once the server is back the next Play sounds again.
TEST_P(PulseAudioServer, MidiPlaybackThatLosesItsServerEndsThereAndPlaysOnceItIsBack)
{
    TEnvironment synthAudio("ZARN_SYNTH_AUDIO", std::string(GetParam()) == "pulse" ? "pulseaudio" : "alsa");
    EnsureQtApplication();
    TMessageWindow window;
    TNotes notes;
    notes.AddNote(0, 22050 * 60, 36, 0, 0, 0, 1);
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    ASSERT_TRUE(GetSharedSynth()->HasAudio());
    server->Kill();
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] {
        QCoreApplication::processEvents();
        return !window.Received.empty();
    }));
    EXPECT_EQ(window.Received.front().Msg, unsigned(ZM_PLAY_END));
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psReady);
    EXPECT_EQ(out.GetLossText(&window),
              "The MIDI output device was lost: the sound server stopped or the device was removed.");
    EXPECT_EQ(FailureText([&] { out.Play(&window, notes, false, 100, nullptr); }),
              "The MIDI output device cannot be reached: its sound server does not run or the device is not there.");

    ASSERT_TRUE(server->Start());
    out.Play(&window, notes, false, 100, nullptr);
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psPlaying);
    EXPECT_TRUE(GetSharedSynth()->HasAudio());
    out.Stop(&window);
    EXPECT_FALSE(GetSharedSynth()->HasAudio());
}

// A server held before a device is opened or listed: an open of an input, of an output in a format the device does not
// list (the adapter tries no other), and a count each return within the answer bound, the opens with the reason and the
// count with the last one known. What answered late is finished once the server answers, and the next open records.
TEST_P(PulseAudioServer, AHeldServerOpensAndListsNothingInTime)
{
    const unsigned bound = 2000;
    // No bound ends a wait for a server that answers: the held part of each case sets its own.
    TWaveBoundsScope patient(600000);
    const unsigned outputs = GetWaveBackend()->OutputCount();
    ASSERT_GT(outputs, 0u);
    const unsigned waiting = GetWaveAccessesWaiting();
    const std::function<void()> cases[] = {
        [] {
            unsigned code = 0;
            EXPECT_EQ(GetWaveBackend()->OpenInput(
                          -1, {44100, 1, 16}, [](TWaveBuffer*) {}, code),
                      nullptr);
            EXPECT_EQ(code, WAVE_HUNG);
        },
        [] {
            unsigned code = 0;
            EXPECT_EQ(GetWaveBackend()->OpenOutput(
                          -1, {11025, 1, 8}, [] {}, code),
                      nullptr);
            EXPECT_EQ(code, WAVE_HUNG);
        },
        [outputs] { EXPECT_EQ(GetWaveBackend()->OutputCount(), outputs); },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        server->Hold();
        const auto start = std::chrono::steady_clock::now();
        {
            TWaveBoundsScope scope(bound);
            cases[i]();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * bound));
        EXPECT_EQ(GetWaveAccessesWaiting(), waiting + 1);
        server->Answer();
        EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return GetWaveAccessesWaiting() == waiting; }));

        std::mutex mutex;
        unsigned filled = 0;
        unsigned code = 1;
        auto in = GetWaveBackend()->OpenInput(
            -1, {44100, 1, 16},
            [&](TWaveBuffer*) {
                std::lock_guard lock(mutex);
                ++filled;
            },
            code);
        ASSERT_NE(in, nullptr) << code;
        std::vector<unsigned char> memory(8820);
        TWaveBuffer buffer;
        buffer.Data = memory.data();
        buffer.Length = static_cast<unsigned>(memory.size());
        ASSERT_EQ(in->AddBuffer(&buffer), WAVE_NOERROR);
        ASSERT_EQ(in->Start(), WAVE_NOERROR);
        EXPECT_TRUE(Within(std::chrono::seconds(20), [&] {
            std::lock_guard lock(mutex);
            return filled > 0;
        }));
        in->Reset();
        EXPECT_EQ(buffer.Flags.load(), TWaveBuffer::Done);
    }
}

// Set in the environment of the process that ends while a stream it let go waits: the held server's process id, and
// the folder for its take.
constexpr const char* HeldServerVariable = "ZARN_TEST_HELD_SERVER";
constexpr const char* HeldFolderVariable = "ZARN_TEST_HELD_FOLDER";

// A process whose server is held when its take stops ends at once, and whole, though the stream it let go still
// waits for the server: nothing joins it.
TEST_P(PulseAudioServer, AProcessEndsWhileAStreamItLetGoStillWaits)
{
    const int status = RunTestInOwnProcess("PulseAudioServerExit.EndsWhileAStreamItLetGoWaitsInItsOwnProcess",
                                           {std::string(HeldServerVariable) + "=" + std::to_string(server->Pid()),
                                            std::string(HeldFolderVariable) + "=" + folder.path().string()},
                                           std::chrono::seconds(60));
    server->Answer();
    EXPECT_EQ(status, 0);
    const std::vector<unsigned char> bytes = ReadFileBytes(folder.file("take.wav"));
    ASSERT_GE(bytes.size(), 46u + 44100u);
    EXPECT_EQ(Field(bytes, 42, 4), bytes.size() - 46);
}

TEST(PulseAudioServerExit, EndsWhileAStreamItLetGoWaitsInItsOwnProcess)
{
    const char* pid = std::getenv(HeldServerVariable);
    const char* root = std::getenv(HeldFolderVariable);
    if (!pid || !root)
        GTEST_SKIP() << "the part of the test above that runs in a process of its own";
    SetWaveBackend(MakeRtAudioWaveBackend());
    const std::string path = std::string(root) + "/take.wav";
    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 1, 16)) << recorder.GetErrorText();
    ASSERT_TRUE(recorder.Record());
    EXPECT_TRUE(Within(std::chrono::seconds(20), [&] { return recorder.GetWriter().GetDataSize() >= 44100; }));
    ::kill(static_cast<pid_t>(std::atoi(pid)), SIGSTOP);
    EXPECT_TRUE(TakeStandsStill(recorder));
    recorder.Stop(true);
    EXPECT_EQ(GetWaveStreamsLetGo(), 1u);
    ASSERT_TRUE(recorder.HasCutTake());
    ASSERT_TRUE(recorder.KeepCut());
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A process whose server is held while it opens a device ends at once, though the open still waits for the server.
TEST_P(PulseAudioServer, AProcessEndsWhileAnOpenStillWaits)
{
    const int status = RunTestInOwnProcess("PulseAudioServerExit.EndsWhileAnOpenWaitsInItsOwnProcess",
                                           {std::string(HeldServerVariable) + "=" + std::to_string(server->Pid()),
                                            std::string(HeldFolderVariable) + "=" + folder.path().string()},
                                           std::chrono::seconds(60));
    server->Answer();
    EXPECT_EQ(status, 0);
}

TEST(PulseAudioServerExit, EndsWhileAnOpenWaitsInItsOwnProcess)
{
    const char* pid = std::getenv(HeldServerVariable);
    if (!pid || !std::getenv(HeldFolderVariable))
        GTEST_SKIP() << "the part of the test above that runs in a process of its own";
    SetWaveBackend(MakeRtAudioWaveBackend());
    SetWaveStopBound(1000);
    SetWaveAnswerBound(1000);
    ::kill(static_cast<pid_t>(std::atoi(pid)), SIGSTOP);
    unsigned code = 0;
    EXPECT_EQ(GetWaveBackend()->OpenInput(
                  -1, {44100, 1, 16}, [](TWaveBuffer*) {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    EXPECT_EQ(GetWaveAccessesWaiting(), 1u);
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Straight to the server, and through ALSA's default device, which the server serves.
INSTANTIATE_TEST_SUITE_P(Interfaces, PulseAudioServer, ::testing::Values("pulse", "alsa"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
