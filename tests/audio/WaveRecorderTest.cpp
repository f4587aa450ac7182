#include "audio/WavData.h"
#include "audio/WaveFileRecorder.h"
#include "audio/WaveFileWriter.h"
#include "audio/WavePlayer.h"
#include "audio/WaveReader.h"
#include "platform/BoundedServerAccess.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/WaveFormatAdapter.h"

#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace zarn::test;

namespace {

std::vector<unsigned char> Pcm16(const std::vector<int>& samples)
{
    std::vector<unsigned char> out;
    for (int s : samples) {
        out.push_back(static_cast<unsigned char>(s & 0xFF));
        out.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return out;
}

float SteadyLevel(TSignalLevel& meter, const std::vector<unsigned char>& block, int repeats)
{
    meter.SetEnabled(true);
    for (int i = 0; i < repeats; ++i)
        meter.Process(block.data(), static_cast<unsigned>(block.size()));
    return meter.GetLevel(0);
}

TEST(SignalLevel, ReadsFullScaleSilenceAndSineLevels)
{
    std::vector<int> square, sine, silence(4410, 0);
    for (int i = 0; i < 4410; ++i) {
        square.push_back(i / 10 % 2 ? 32767 : -32767);
        sine.push_back(static_cast<int>(std::lround(16384 * std::sin(2 * M_PI * 1000 * i / 44100.0))));
    }
    TSignalLevel a(44100, 1, 16), b(44100, 1, 16), c(44100, 1, 16);
    EXPECT_NEAR(SteadyLevel(a, Pcm16(square), 20), 0.0f, 0.2f);
    // 10 log10(A^2 / 2) - 90.309 for a sine of amplitude A.
    EXPECT_NEAR(SteadyLevel(b, Pcm16(sine), 20), 10 * std::log10(16384.0 * 16384 / 2) - 90.309, 0.2);
    EXPECT_FLOAT_EQ(SteadyLevel(c, Pcm16(silence), 5), TSignalLevel::SilenceDb);

    // 8-bit 128 is zero; other channels and a reset read silence.
    TSignalLevel eight(8000, 2, 8);
    EXPECT_FLOAT_EQ(SteadyLevel(eight, std::vector<unsigned char>(800, 128), 5), TSignalLevel::SilenceDb);
    EXPECT_FLOAT_EQ(eight.GetLevel(5), TSignalLevel::SilenceDb);
    a.Reset();
    EXPECT_FLOAT_EQ(a.GetLevel(0), TSignalLevel::SilenceDb);
}

TEST(SignalLevel, KeepsChannelsApartAndStandsStillWhenOff)
{
    std::vector<int> frames;
    for (int i = 0; i < 4410; ++i) {
        frames.push_back(i / 10 % 2 ? 32767 : -32767); // left: full scale
        frames.push_back(0);                           // right: silence
    }
    TSignalLevel meter(44100, 2, 16);
    const auto block = Pcm16(frames);
    meter.Process(block.data(), static_cast<unsigned>(block.size())); // off: nothing moves
    EXPECT_FLOAT_EQ(meter.GetLevel(0), TSignalLevel::SilenceDb);
    EXPECT_NEAR(SteadyLevel(meter, block, 10), 0.0f, 0.2f);
    EXPECT_FLOAT_EQ(meter.GetLevel(1), TSignalLevel::SilenceDb);
    meter.SetEnabled(false);
    const float before = meter.GetLevel(0);
    const auto quiet = Pcm16(std::vector<int>(8820, 0));
    meter.Process(quiet.data(), static_cast<unsigned>(quiet.size()));
    EXPECT_FLOAT_EQ(meter.GetLevel(0), before);
}

class TCounting : public IWaveProcessor {
public:
    void ProcessBuffer(const void*, unsigned bytes) override { total += bytes; }
    std::atomic<std::uint64_t> total{0};
};

TEST(WaveRecorder, RefusesBadFormatsBeforeOpeningADevice)
{
    TVirtualWaveScope wave;
    TCounting sink;
    struct TCase {
        unsigned Rate;
        unsigned short Channels, Bits;
        IWaveProcessor* Consumer;
        const char* Text;
    };
    for (const TCase& c :
         {TCase{0, 1, 16, &sink, "Null SamplesPerSec."}, TCase{8000, 0, 16, &sink, "Null Channels."},
          TCase{8000, 1, 24, &sink, "Invalid BitsPerSample."}, TCase{8000, 1, 16, nullptr, "Null WaveProcessor."}}) {
        TWaveRecorder recorder(100);
        recorder.SetFormat(c.Rate, c.Channels, c.Bits, c.Consumer);
        EXPECT_FALSE(recorder.Start());
        EXPECT_EQ(recorder.GetErrorText(), c.Text);
    }
    EXPECT_TRUE(wave->InputAttempts().empty());
}

TEST(WaveRecorder, BuffersHoldAtLeastOneFrame)
{
    TVirtualWaveScope wave;
    wave->InputFrameLimit = 0;
    TCounting sink;
    for (auto [rate, bytes] : {std::pair{8000u, 16u}, std::pair{100u, 2u}}) {
        TWaveRecorder recorder(1);
        recorder.SetFormat(rate, 1, 16, &sink);
        ASSERT_TRUE(recorder.Start());
        EXPECT_EQ(recorder.GetBufferBytes(), bytes);
        recorder.Stop();
    }
}

// A device of a sound server's rates, one of a mono source, a stereo card of 44.1 and 48 kHz, and one of
// 48 kHz alone.
bool ServerRate(const TPcmFormat& f)
{
    static constexpr unsigned Rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    return std::find(std::begin(Rates), std::end(Rates), f.Rate) != std::end(Rates);
}
bool MonoSource(const TPcmFormat& f)
{
    return f.Channels == 1;
}
bool StereoCard(const TPcmFormat& f)
{
    return f.Channels == 2 && (f.Rate == 44100 || f.Rate == 48000);
}
bool Card48k(const TPcmFormat& f)
{
    return f.Rate == 48000;
}

struct TConvertedCapture {
    const char* Name;
    bool (*Accept)(const TPcmFormat&);
    TPcmFormat Wanted;
    TPcmFormat Device; // what the device is opened in
    double Minutes;    // of the device's audio
};

// Records from a device that takes only some formats, through the conversion, until the device has
// delivered the case's time of silence (far faster than real time): the take has exactly the frames that
// this time gives at the take's rate, none lost and none twice.
void CaptureConverted(unsigned bufferMs, const TConvertedCapture& c)
{
    SCOPED_TRACE(c.Name);
    TVirtualWaveScope wave;
    SetWaveBackend(MakeFormatAdaptingBackend(GetWaveBackend()));
    wave->AcceptInput = c.Accept;
    const auto delivered = static_cast<std::uint64_t>(c.Minutes * 60 * c.Device.Rate);
    wave->InputFrameLimit = delivered;
    TCounting take;
    TWaveRecorder recorder(bufferMs);
    recorder.SetFormat(c.Wanted.Rate, c.Wanted.Channels, c.Wanted.Bits, &take);
    ASSERT_TRUE(recorder.Start()) << recorder.GetErrorText();
    EXPECT_EQ(wave->InputAttempts().back().Format, c.Device);
    EXPECT_TRUE(wave->WaitForFrames(delivered, 60000)) << wave->FramesGenerated() << " of " << delivered;
    recorder.Stop();
    EXPECT_FALSE(recorder.HasFailed());
    EXPECT_EQ(take.total, delivered * c.Wanted.Rate / c.Device.Rate * c.Wanted.BlockAlign());
}

// The recorder's 100-ms buffers in formats that the device takes only converted: for as long as the device
// delivers (ten minutes of it here, 6,000 buffers), every frame is in the take.
TEST(WaveRecorder, ACaptureInAConvertedFormatTakesEveryFrameTheDeviceDelivers)
{
    for (const TConvertedCapture& c : {
             TConvertedCapture{"11025 Hz mono 8-bit on a sound server", ServerRate, {11025, 1, 8}, {22050, 1, 8}, 10},
             TConvertedCapture{"22050 Hz stereo on a mono source", MonoSource, {22050, 2, 16}, {22050, 1, 16}, 10},
         })
        CaptureConverted(100, c);
}

// The real-time engine's 10-ms buffers the same way: three minutes, 18,000 buffers (a device that was lent
// ever less room ran dry within two).
TEST(WaveRecorder, ACaptureInAConvertedFormatInSmallBuffersTakesEveryFrame)
{
    for (const TConvertedCapture& c : {
             TConvertedCapture{"11025 Hz mono 8-bit on a sound server", ServerRate, {11025, 1, 8}, {22050, 1, 8}, 3},
             TConvertedCapture{"22050 Hz mono on a stereo card", StereoCard, {22050, 1, 16}, {44100, 2, 16}, 3},
             TConvertedCapture{"44100 Hz mono on a card of 48 kHz", Card48k, {44100, 1, 16}, {48000, 1, 16}, 3},
         })
        CaptureConverted(10, c);
}

class WaveFileRecorderTest : public TempDirTest {
protected:
    static int Sine(std::uint64_t frame, unsigned channel)
    {
        return static_cast<int>(std::lround((channel ? 8000 : 16384) * std::sin(2 * M_PI * 1000 * frame / 44100.0)));
    }

    void SetUp() override
    {
        wave->Generator = Sine;
        wave->InputFrameLimit = 0; // nothing arrives until a test lets it
    }

    static std::vector<unsigned char> Generated(unsigned frames)
    {
        std::vector<int> s;
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned c = 0; c < 2; ++c)
                s.push_back(Sine(f, c));
        return Pcm16(s);
    }

    TVirtualWaveScope wave;
};

TEST_F(WaveFileRecorderTest, RecordsA1kHzInputIntoAWavFileWithTheMeterMoving)
{
    const std::string path = tmp.file("rec.wav");
    TWaveFileRecorder recorder;
    recorder.GetSignalLevel().SetEnabled(true);
    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::FileOpen);
    EXPECT_EQ(recorder.GetBytesPerSecond(), 176400u);
    ASSERT_TRUE(recorder.Record());
    wave->InputFrameLimit = 44100;
    ASSERT_TRUE(wave->WaitForFrames(44100, 10000));
    // The levels of the two channels: 16384 and 8000 amplitude sines.
    TSignalLevel& meter = recorder.GetSignalLevel();
    const float left = 10 * std::log10(16384.0f * 16384 / 2) - 90.309f;
    ASSERT_TRUE(ProcessEventsUntil([&] { return std::fabs(meter.GetLevel(0) - left) < 0.3f; }));
    EXPECT_NEAR(meter.GetLevel(1), 10 * std::log10(8000.0 * 8000 / 2) - 90.309, 0.3);
    recorder.Finish(true);
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Idle);
    EXPECT_FALSE(recorder.GetRecorder().IsRunning());

    const auto file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 46u + 176400u);
    const auto expectedHeader = std::vector<unsigned char>{
        'R', 'I', 'F', 'F', 0x36, 0xB1, 2,   0,   'W',  'A',  'V',  'E',  'f',  'm',  't', ' ',
        18,  0,   0,   0,   1,    0,    2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,   0,
        4,   0,   16,  0,   0,    0,    'd', 'a', 't',  'a',  0x10, 0xB1, 2,    0};
    EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 46), expectedHeader);
    EXPECT_TRUE(std::equal(file.begin() + 46, file.end(), Generated(44100).begin()));
}

// A writer that takes `room` bytes and then fails, as a full disk does, or refuses more, as the
// format's size limit does.
class TFullDiskWriter : public IWaveDumper {
public:
    explicit TFullDiskWriter(unsigned room, bool formatLimit = false) : room(room), formatLimit(formatLimit) {}
    bool Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits) override
    {
        return file.Open(path, rate, channels, bits);
    }
    bool OpenDescriptor(int descriptor, unsigned rate, unsigned short channels, unsigned short bits) override
    {
        return file.OpenDescriptor(descriptor, rate, channels, bits);
    }
    bool IsOpen() const override { return file.IsOpen(); }
    bool Write(const void* data, unsigned bytes) override
    {
        if (bytes > room) {
            failed = true;
            return false;
        }
        room -= bytes;
        return file.Write(data, bytes);
    }
    void Close() override { file.Close(); }
    bool IsFull() const override { return failed && formatLimit; }
    const char* GetErrorText() const override { return failed ? "Cannot write file" : file.GetErrorText(); }
    unsigned GetDataSize() const override { return file.GetDataSize(); }
    void Finish() override { file.Finish(); }

private:
    TWaveFileWriter file;
    unsigned room;
    bool formatLimit;
    bool failed = false;
};

// A write that fails ends the recording at once and says why. What was written before it is whole
// audio, which Stop settles but does not put anywhere: the take waits where it was written (in the
// chosen file when that held nothing, else beside it, the older file untouched) until it is kept
// (it then takes the chosen file's place), dropped (the chosen file is as it was before) or left
// without an answer (it stays where it is, as a killed program leaves it).
TEST_F(WaveFileRecorderTest, AFailedWriteEndsTheRecordingAndTheTakeWaitsForItsAnswer)
{
    // The three buffers written before the failure, as a finished WAV whose header says so.
    const auto isTake = [](const std::string& file) {
        const std::vector<unsigned char> bytes = ReadFileBytes(file);
        return bytes.size() == 46u + 3 * 17640u && Le32(bytes.data() + 4) == 38u + 3 * 17640u &&
            Le32(bytes.data() + 42) == 3 * 17640u &&
            std::equal(bytes.begin() + 46, bytes.end(), Generated(3 * 4410).begin());
    };
    enum TBefore { Nothing, EmptyFile, OlderFile };
    enum TAnswer { Keep, Drop, NoAnswer };
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    for (const bool formatLimit : {false, true})
        for (const TBefore before : {Nothing, EmptyFile, OlderFile})
            for (const TAnswer answer : {Keep, Drop, NoAnswer}) {
                SCOPED_TRACE(std::string(formatLimit ? "the format's size limit" : "a full disk") + ", " +
                             (before == Nothing         ? "no file"
                                  : before == EmptyFile ? "an empty file"
                                                        : "an older file") +
                             ", " +
                             (answer == Keep       ? "kept"
                                  : answer == Drop ? "dropped"
                                                   : "no answer"));
                TempDir folder;
                const std::string path = folder.file("take.wav"), beside = folder.file("take (take 1).wav");
                if (before != Nothing)
                    WriteFileBytes(path, before == OlderFile ? old : std::vector<unsigned char>{});
                const std::vector<std::string> files = FilesIn(folder.path());
                {
                    // Room for three 100 ms buffers.
                    TWaveFileRecorder recorder(std::make_unique<TFullDiskWriter>(3 * 17640, formatLimit));
                    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16));
                    ASSERT_TRUE(recorder.Record());
                    wave->InputFrameLimit = wave->FramesGenerated() + 44100;
                    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetState() == TWaveFileRecorder::Idle; }));
                    const std::string reason =
                        formatLimit ? "Cannot write file: A WAV file holds no more than 4 GB." : "Cannot write file";
                    EXPECT_TRUE(recorder.HasWriteFailed());
                    EXPECT_EQ(recorder.GetErrorText(), reason);
                    EXPECT_TRUE(recorder.GetRecorder().IsRunning()); // monitoring goes on
                    EXPECT_FALSE(recorder.Record());                 // the file is closed
                    EXPECT_EQ(recorder.GetErrorText(), "Recorder is not prepared.");
                    recorder.Stop(true);
                    ASSERT_TRUE(recorder.HasCutTake());
                    EXPECT_EQ(recorder.GetCutReason(), reason);
                    const std::string take = before == OlderFile ? beside : path;
                    EXPECT_EQ(recorder.GetCutTake()->GetPath(), take);
                    EXPECT_EQ(recorder.GetCutTake()->GetChosenPath(), path);
                    // Whole on disk, and nothing the user had is touched yet.
                    EXPECT_TRUE(isTake(take));
                    if (before == OlderFile) {
                        EXPECT_EQ(ReadFileBytes(path), old);
                    }
                    if (answer == Keep) {
                        EXPECT_TRUE(recorder.KeepCut()) << recorder.GetErrorText();
                        EXPECT_EQ(recorder.GetRecordingPath(), path);
                    } else if (answer == Drop) {
                        recorder.DropCut();
                        EXPECT_EQ(recorder.GetRecordingPath(), "");
                    }
                    EXPECT_EQ(recorder.HasCutTake(), answer == NoAnswer);
                }
                if (answer == Keep) {
                    EXPECT_TRUE(isTake(path));
                    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"take.wav"});
                } else if (answer == Drop) {
                    // As before the recording.
                    EXPECT_EQ(FilesIn(folder.path()), files);
                    if (before != Nothing) {
                        EXPECT_EQ(ReadFileBytes(path), before == OlderFile ? old : std::vector<unsigned char>{});
                    }
                } else if (before == OlderFile) {
                    // Left where it was written.
                    EXPECT_EQ(ReadFileBytes(path), old);
                    EXPECT_TRUE(isTake(beside));
                } else {
                    EXPECT_TRUE(isTake(path));
                    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"take.wav"});
                }
            }
}

// An input device lost in the middle of a recording (its sound server went away: a warning, or none, and
// then its old buffer again at once) ends the recording as a failed write does: the take holds what was
// captured, whole, and waits for its answer; the capture has ended and the level falls to silence. The meter
// alone loses it the same way, told once. Nothing starts while the server is away, and the error says it cannot
// be reached; once it is back, the next recording works.
TEST_F(WaveFileRecorderTest, ALostInputDeviceEndsTheRecordingWithWhatWasCaptured)
{
    const std::string lost = "The wave input device was lost: the sound server stopped or the device was removed.";
    const std::string unreachable =
        "The wave input device cannot be reached: its sound server does not run or the device is not there.";
    for (const bool warns : {true, false}) {
        SCOPED_TRACE(warns ? "warned" : "unwarned");
        TVirtualWaveScope server;
        server->Generator = Sine;
        server->InputFrameLimit = 0;
        server->LossWarns = warns;
        TempDir folder;
        const std::string path = folder.file("take.wav");
        TWaveFileRecorder recorder;
        TSignalLevel* meter = &recorder.GetSignalLevel();
        meter->SetEnabled(true);
        ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16));
        meter = &recorder.GetSignalLevel(); // made anew for the format
        ASSERT_TRUE(recorder.Record());
        // Three buffers and part of a fourth.
        const unsigned frames = 3 * 4410 + 1000;
        server->InputFrameLimit = frames;
        ASSERT_TRUE(server->WaitForFrames(frames, 10000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return meter->GetLevel(0) > TSignalLevel::SilenceDb; }));
        server->ServerLost = true;
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetState() == TWaveFileRecorder::Idle; }));
        EXPECT_EQ(meter->GetLevel(0), TSignalLevel::SilenceDb);
        EXPECT_EQ(meter->GetLevel(1), TSignalLevel::SilenceDb);
        EXPECT_TRUE(server->WaitForStoppedStreams(1, 5000));
        EXPECT_TRUE(recorder.HasWriteFailed());
        EXPECT_EQ(recorder.GetErrorText(), lost);
        recorder.Stop(false);
        EXPECT_FALSE(recorder.GetRecorder().IsRunning());
        EXPECT_FALSE(recorder.TakeMonitorLoss()); // told as the recording's end, not again
        ASSERT_TRUE(recorder.HasCutTake());
        EXPECT_EQ(recorder.GetCutReason(), lost);
        EXPECT_EQ(recorder.GetCutTake()->GetPath(), path);
        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 46u + frames * 4u);
        EXPECT_EQ(Le32(bytes.data() + 42), bytes.size() - 46);
        const std::vector<unsigned char> captured = Generated(frames);
        EXPECT_TRUE(std::equal(captured.begin(), captured.end(), bytes.begin() + 46));
        if (warns) {
            EXPECT_EQ(bytes.size(), 46u + frames * 4u); // nothing of the old buffer again
        } else {
            // Five seconds of the old buffer, and the little time the repeats took.
            EXPECT_LE(bytes.size(), 46u + frames * 4u + 6 * 176400u);
        }
        EXPECT_TRUE(recorder.KeepCut());
        EXPECT_EQ(recorder.GetRecordingPath(), path);

        // While the server is away, nothing starts.
        const std::string next = folder.file("next.wav");
        EXPECT_FALSE(recorder.Open(next.c_str(), 44100, 2, 16));
        EXPECT_EQ(recorder.GetErrorText(), unreachable);
        EXPECT_FALSE(std::filesystem::exists(next));
        EXPECT_FALSE(recorder.Prepare(22050, 1, 8));
        EXPECT_EQ(recorder.GetErrorText(), unreachable);
        // It is back: the meter runs, loses it once more (told once, and falls to silence), and then a recording
        // works.
        server->ServerLost = false;
        ASSERT_TRUE(recorder.Prepare(44100, 2, 16));
        meter = &recorder.GetSignalLevel();
        server->InputFrameLimit = server->FramesGenerated() + 4410;
        ASSERT_TRUE(ProcessEventsUntil([&] { return meter->GetLevel(0) > TSignalLevel::SilenceDb; }));
        server->ServerLost = true;
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.TakeMonitorLoss(); }));
        EXPECT_EQ(recorder.GetErrorText(), lost);
        EXPECT_EQ(meter->GetLevel(0), TSignalLevel::SilenceDb);
        EXPECT_FALSE(recorder.GetRecorder().IsRunning());
        EXPECT_FALSE(recorder.TakeMonitorLoss());
        EXPECT_FALSE(recorder.HasCutTake());
        server->ServerLost = false;
        ASSERT_TRUE(recorder.Open(next.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
        ASSERT_TRUE(recorder.Record());
        server->InputFrameLimit = server->FramesGenerated() + 4410;
        ASSERT_TRUE(server->WaitForFrames(server->InputFrameLimit, 10000));
        recorder.Stop(true);
        EXPECT_FALSE(recorder.HasWriteFailed());
        EXPECT_EQ(ReadFileBytes(next).size(), 46u + 4410u * 4u);
    }
}

// A sound server that stops answering (held, not gone) while a take is recorded: stopping returns all the same, within
// the answer bound; the take holds what was captured, whole, and waits for its answer, with the reason. The meter alone
// is let go the same way, told once. The stops that were let go end when the server answers.
TEST_F(WaveFileRecorderTest, AServerThatStopsAnsweringEndsTheTakeWholeAndSaysSo)
{
    const std::string hung = "The wave input device stopped answering: its sound server does not respond.";
    TWaveBoundsScope bound(1000);
    TempDir folder;
    const std::string path = folder.file("take.wav");
    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16));
    ASSERT_TRUE(recorder.Record());
    const unsigned frames = 3 * 4410 + 1000;
    wave->InputFrameLimit = frames;
    ASSERT_TRUE(wave->WaitForFrames(frames, 10000));
    wave->Hold();
    recorder.Stop(true);
    EXPECT_FALSE(recorder.GetRecorder().IsRunning());
    EXPECT_EQ(wave->BlockedStops(), 1u);
    EXPECT_TRUE(recorder.HasWriteFailed());
    EXPECT_EQ(recorder.GetErrorText(), hung);
    ASSERT_TRUE(recorder.HasCutTake());
    EXPECT_EQ(recorder.GetCutReason(), hung);
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 46u + frames * 4u);
    EXPECT_EQ(Le32(bytes.data() + 42), frames * 4u);
    const std::vector<unsigned char> captured = Generated(frames);
    EXPECT_TRUE(std::equal(captured.begin(), captured.end(), bytes.begin() + 46));
    EXPECT_TRUE(recorder.KeepCut());
    wave->Answer();
    ASSERT_TRUE(wave->WaitForStopsFinishedAfterBlocking(1, 5000));

    // Held before the meter opens its device: the open is let go within the answer bound, with the reason.
    const unsigned waiting = GetWaveAccessesWaiting();
    wave->Hold();
    EXPECT_FALSE(recorder.Prepare(44100, 2, 16));
    EXPECT_EQ(recorder.GetErrorText(), hung);
    wave->Answer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetWaveAccessesWaiting() != waiting && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(GetWaveAccessesWaiting(), waiting);

    ASSERT_TRUE(recorder.Prepare(44100, 2, 16));
    wave->Hold();
    EXPECT_TRUE(recorder.Unprepare());
    EXPECT_TRUE(recorder.TakeMonitorLoss());
    EXPECT_EQ(recorder.GetErrorText(), hung);
    EXPECT_FALSE(recorder.TakeMonitorLoss());
    wave->Answer();
    ASSERT_TRUE(wave->WaitForStopsFinishedAfterBlocking(2, 5000));
    // Answering again, the server records.
    ASSERT_TRUE(recorder.Prepare(44100, 2, 16)) << recorder.GetErrorText();
    wave->InputFrameLimit = wave->FramesGenerated() + 4410;
    ASSERT_TRUE(wave->WaitForFrames(wave->InputFrameLimit, 10000));
    recorder.Unprepare();
    EXPECT_FALSE(recorder.TakeMonitorLoss());
}

// A recording that ends without sample data or is discarded never takes the chosen file's place,
// and leaves nothing beside it: no file stays no file, an empty file stays empty, an older file
// stays as it was.
TEST_F(WaveFileRecorderTest, ADiscardedOrEmptyRecordingLeavesTheChosenFileAsItWas)
{
    enum TBefore { Nothing, EmptyFile, OlderFile };
    struct TCase {
        const char* name;
        TBefore before;
        unsigned frames; // recorded before the end
        bool discard;    // else stopped
    };
    const TCase cases[] = {
        {"discarded before data, over a file", OlderFile, 0, true},
        {"discarded before data, over an empty file", EmptyFile, 0, true},
        {"discarded before data, no file", Nothing, 0, true},
        {"discarded while recording, over a file", OlderFile, 4410, true},
        {"discarded while recording, over an empty file", EmptyFile, 4410, true},
        {"discarded while recording, no file", Nothing, 4410, true},
        {"stopped before data, over a file", OlderFile, 0, false},
        {"stopped before data, over an empty file", EmptyFile, 0, false},
        {"stopped before data, no file", Nothing, 0, false},
    };
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.file("take.wav");
        if (c.before != Nothing)
            WriteFileBytes(path, c.before == OlderFile ? old : std::vector<unsigned char>{});
        const std::vector<std::string> before = FilesIn(folder.path());
        TWaveFileRecorder recorder;
        ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
        if (c.frames) {
            ASSERT_TRUE(recorder.Record());
            wave->InputFrameLimit = wave->FramesGenerated() + c.frames;
            ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= c.frames * 4; }));
        }
        if (c.discard)
            recorder.Discard();
        else
            recorder.Stop(false);
        EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Idle);
        EXPECT_FALSE(recorder.HasWriteFailed());
        recorder.Stop(true);
        if (c.before != Nothing) {
            EXPECT_EQ(ReadFileBytes(path), c.before == OlderFile ? old : std::vector<unsigned char>{});
        }
        EXPECT_EQ(FilesIn(folder.path()), before);
    }
}

// A recording over an older file goes into a take beside it, which takes its place at Stop; the
// older file stays until then.
TEST_F(WaveFileRecorderTest, ARecordingOverAnOlderFileTakesItsPlaceAtStop)
{
    const std::string path = tmp.file("song.wav");
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    WriteFileBytes(path, old);
    WriteFileBytes(tmp.file("song (take 1).wav"), {'m', 'i', 'n', 'e'}); // the user's: never touched
    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
    ASSERT_TRUE(recorder.Record());
    wave->InputFrameLimit = wave->FramesGenerated() + 4410;
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 4410 * 4; }));
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"song (take 1).wav", "song (take 2).wav", "song.wav"}));
    recorder.Stop(true);
    EXPECT_FALSE(recorder.HasWriteFailed()) << recorder.GetErrorText();
    EXPECT_EQ(recorder.GetRecordingPath(), path);
    const std::vector<unsigned char> file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 46u + 4410u * 4);
    EXPECT_TRUE(std::equal(file.begin() + 46, file.end(), Generated(4410).begin()));
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"song (take 1).wav", "song.wav"}));
    EXPECT_EQ(ReadFileBytes(tmp.file("song (take 1).wav")), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
}

// What is found wrong only at Stop over an older file: the disk refusing the last of the take cuts it
// short there (it waits beside the older file for its answer, as after a failed write), and a take
// that cannot take the older file's place stays beside it, and the error text says so.
TEST_F(WaveFileRecorderTest, FailuresFoundAtStopLeaveTheOlderFileAsItWas)
{
    // A writer whose closing fails, as when the disk refuses data still on its way.
    class TClosingFails : public TFullDiskWriter {
    public:
        TClosingFails() : TFullDiskWriter(~0u) {}
        void Close() override
        {
            TFullDiskWriter::Close();
            closed = true;
        }
        const char* GetErrorText() const override { return closed ? "Cannot write file" : nullptr; }
        int GetErrorCode() const override { return closed ? EIO : 0; }

    private:
        bool closed = false;
    };
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    for (const bool closingFails : {true, false}) {
        SCOPED_TRACE(closingFails ? "closing fails" : "the older file's place is taken by a folder");
        TempDir folder;
        const std::string path = folder.file("song.wav"), take = folder.file("song (take 1).wav");
        WriteFileBytes(path, old);
        TWaveFileRecorder recorder(closingFails ? std::make_unique<TClosingFails>() : nullptr);
        ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
        ASSERT_TRUE(recorder.Record());
        wave->InputFrameLimit = wave->FramesGenerated() + 4410;
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 4410 * 4; }));
        if (!closingFails) {
            // Someone else puts a folder with a file in it where the older file was.
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
            WriteFileBytes(path + "/inside", old);
        }
        recorder.Stop(true);
        EXPECT_TRUE(recorder.HasWriteFailed());
        EXPECT_EQ(recorder.HasCutTake(), closingFails);
        EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::string>{"song (take 1).wav", "song.wav"}));
        EXPECT_EQ(ReadFileBytes(take).size(), 46u + 4410u * 4);
        if (closingFails) {
            EXPECT_EQ(recorder.GetErrorText(), std::string("Cannot write file: ") + std::strerror(EIO));
            EXPECT_EQ(recorder.GetCutTake()->GetPath(), take);
            EXPECT_EQ(ReadFileBytes(path), old);
            recorder.DropCut();
            EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"song.wav"});
            EXPECT_EQ(ReadFileBytes(path), old);
        } else {
            EXPECT_EQ(recorder.GetErrorText(),
                      "The recording could not take the place of " + path + ": " + std::strerror(EISDIR) +
                          "\nIt is kept in " + take + ".");
            EXPECT_EQ(recorder.GetRecordingPath(), take);
            EXPECT_EQ(ReadFileBytes(path + "/inside"), old);
        }
    }
}

// A chosen name that is a symbolic link stays one: the recording takes the place of the file it leads
// to (made when missing); links that lead round in a circle are refused.
TEST_F(WaveFileRecorderTest, ARecordingThroughALinkKeepsTheLink)
{
    const struct {
        const char* Name;
        const char* Target; // relative to the link's folder
        bool Older;         // the file the link leads to holds an older recording
    } cases[] = {
        {"a link to an older file", "real/song.wav", true},
        {"a link to a missing file", "real/new.wav", false},
        {"a link to a link", "again.wav", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir folder;
        std::filesystem::create_directories(folder.file("real"));
        std::filesystem::create_symlink("real/song.wav", folder.file("again.wav"));
        const std::string end = folder.file(std::string(c.Target) == "again.wav" ? "real/song.wav" : c.Target);
        if (c.Older)
            WriteFileBytes(end, {'o', 'l', 'd'});
        const std::string path = folder.file("chosen.wav");
        std::filesystem::create_symlink(c.Target, path);
        TWaveFileRecorder recorder;
        ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
        ASSERT_TRUE(recorder.Record());
        wave->InputFrameLimit = wave->FramesGenerated() + 4410;
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 4410 * 4; }));
        recorder.Stop(true);
        EXPECT_FALSE(recorder.HasWriteFailed()) << recorder.GetErrorText();
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path).string(), c.Target);
        const std::vector<unsigned char> file = ReadFileBytes(end);
        ASSERT_EQ(file.size(), 46u + 4410u * 4);
        EXPECT_TRUE(std::equal(file.begin() + 46, file.end(), Generated(4410).begin()));
        EXPECT_EQ(FilesIn(folder.file("real")), std::vector<std::string>{std::filesystem::path(end).filename()});
    }
    TempDir folder;
    std::filesystem::create_symlink("b.wav", folder.file("a.wav"));
    std::filesystem::create_symlink("a.wav", folder.file("b.wav"));
    TWaveFileRecorder recorder;
    EXPECT_FALSE(recorder.Open(folder.file("a.wav").c_str(), 44100, 2, 16));
    EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// A device stays what it is: the recording is written into it at Stop, and nothing is left behind.
TEST_F(WaveFileRecorderTest, ARecordingIntoADeviceIsWrittenThroughIt)
{
    const std::vector<std::string> before = FilesIn(GetTempFolder());
    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open("/dev/null", 44100, 2, 16)) << recorder.GetErrorText();
    ASSERT_TRUE(recorder.Record());
    wave->InputFrameLimit = wave->FramesGenerated() + 4410;
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 4410 * 4; }));
    recorder.Stop(true);
    EXPECT_FALSE(recorder.HasWriteFailed()) << recorder.GetErrorText();
    EXPECT_EQ(recorder.GetRecordingPath(), "/dev/null");
    EXPECT_EQ(FilesIn(GetTempFolder()), before);
}

// Recordings of the real writer stopped by the system, each in a process of its own: a small file
// system filled up, the file-size limit, and the program killed while it records.
constexpr const char* CaseVariable = "ZARN_TEST_RECORDING_CUT";
constexpr const char* FolderVariable = "ZARN_TEST_RECORDING_FOLDER";
constexpr const char* CutTest = "WaveFileRecorderTest.CutShortInItsOwnProcess";
// Stereo 16-bit at 44100 Hz: 176,400 bytes a second, as the recording dialog records by default.
constexpr unsigned BytesPerSecond = 176400;

// What the program's WAV reader reads of the file: its frames' bytes (empty when it cannot open it).
std::vector<unsigned char> ReadBack(const std::string& path)
{
    TWaveReader reader;
    if (!reader.OpenNative(path.c_str())) {
        ADD_FAILURE() << path << ": " << reader.GetErrorText();
        return {};
    }
    EXPECT_EQ(reader.GetSampleRate(), 44100u);
    EXPECT_EQ(reader.GetChannels(), 2);
    std::vector<unsigned char> data(static_cast<std::size_t>(reader.GetLength()) * 4);
    EXPECT_EQ(reader.Read(data.data(), reader.GetLength()), reader.GetLength());
    return data;
}

TEST_F(WaveFileRecorderTest, CutShortInItsOwnProcess)
{
    const char* cut = std::getenv(CaseVariable);
    const char* root = std::getenv(FolderVariable);
    if (!cut || !root)
        GTEST_SKIP() << "the part of the tests below that runs in a process of its own";
    const std::string how = cut, folder = std::string(root) + "/documents";
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/" + (how == "empty file on a full disk" ? "z_Rec1.wav" : "take.wav");
    // Before the capture starts a thread: the threads see the small file system too.
    std::unique_ptr<SmallFileSystem> disk;
    std::unique_ptr<FileSizeLimit> limit;
    std::uint64_t room = 0;
    std::string reason;
    if (how == "empty file on a full disk") {
        // As the recording dialog records into a temporary file, which it makes empty.
        disk = std::make_unique<SmallFileSystem>(folder, 400 << 10);
        if (!disk->Active())
            std::_Exit(NoSmallFileSystem);
        WriteFileBytes(path, {});
        room = disk->FreeBytes();
        reason = std::strerror(ENOSPC);
    } else if (how == "older file on a full disk") {
        disk = std::make_unique<SmallFileSystem>(folder, 1 << 20);
        if (!disk->Active())
            std::_Exit(NoSmallFileSystem);
        WriteFileBytes(path, PcmWav(44100, 2, 16, Generated(50000)));
        room = disk->FreeBytes();
        reason = std::strerror(ENOSPC);
    } else if (how == "past the file-size limit") {
        limit = std::make_unique<FileSizeLimit>(256 << 10);
        ASSERT_TRUE(limit->Active());
        room = 256 << 10;
        reason = std::strerror(EFBIG);
    }
    const std::vector<unsigned char> old =
        std::filesystem::exists(path) ? ReadFileBytes(path) : std::vector<unsigned char>{'n', 'o', 'n', 'e'};

    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
    ASSERT_TRUE(recorder.Record());
    if (how == "killed" || how == "killed over an older file") {
        // Killed 3 s into the recording: nothing of the program's own ends it.
        wave->InputFrameLimit = 3 * 44100;
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 3 * BytesPerSecond; }));
        ::kill(::getpid(), SIGKILL);
    }
    wave->InputFrameLimit = 20 * 44100; // far more than the file takes
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetState() == TWaveFileRecorder::Idle; }, 60000));
    const std::uint64_t recorded = recorder.GetWriter().GetDataSize();
    recorder.Stop(true);
    EXPECT_TRUE(recorder.HasWriteFailed());
    EXPECT_EQ(recorder.GetErrorText(), "Cannot write file: " + reason);
    // The take waits for its answer where it was written; an older file is as it was.
    ASSERT_TRUE(recorder.HasCutTake());
    const std::string take = recorder.GetCutTake()->GetPath();
    if (how == "older file on a full disk") {
        EXPECT_EQ(take, folder + "/take (take 1).wav");
        EXPECT_EQ(ReadFileBytes(path), old);
    } else {
        EXPECT_EQ(take, path);
    }
    EXPECT_EQ(ReadBack(take).size(), recorded / 4 * 4);
    // Kept, as Done keeps it: in the chosen file's place.
    EXPECT_TRUE(recorder.KeepCut()) << recorder.GetErrorText();

    // At least 90 % of the room the file had is audio that reads back as it was recorded.
    const std::vector<unsigned char> data = ReadBack(path);
    EXPECT_GE(data.size(), room * 9 / 10);
    EXPECT_EQ(data.size(), recorded / 4 * 4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), Generated(static_cast<unsigned>(data.size() / 4)).begin()));
    EXPECT_NE(ReadFileBytes(path), old);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{std::filesystem::path(path).filename().string()});
}

int RunCut(const std::string& how, const TempDir& root)
{
    return RunTestInOwnProcess(
        CutTest, {std::string(CaseVariable) + "=" + how, std::string(FolderVariable) + "=" + root.path().string()},
        std::chrono::seconds(300));
}

TEST_F(WaveFileRecorderTest, ARecordingCutShortByTheSystemKeepsWhatWasRecorded)
{
    if (std::getenv(CaseVariable))
        GTEST_SKIP();
    for (const char* how : {"empty file on a full disk", "older file on a full disk", "past the file-size limit"}) {
        SCOPED_TRACE(how);
        TempDir root;
        const int status = RunCut(how, root);
        if (status == NoSmallFileSystem) {
            ADD_FAILURE() << "the system refused a file system of the test's own (only root may mount one)";
            continue;
        }
        EXPECT_EQ(status, 0);
    }
}

TEST_F(WaveFileRecorderTest, AKilledRecordingLeavesItsAudioWhereTheUserFindsIt)
{
    if (std::getenv(CaseVariable))
        GTEST_SKIP();
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "into a new file");
        TempDir root;
        const std::string folder = root.file("documents"), path = folder + "/take.wav";
        std::filesystem::create_directory(folder);
        const std::vector<unsigned char> old = PcmWav(44100, 2, 16, Generated(1000));
        if (older)
            WriteFileBytes(path, old);
        EXPECT_EQ(RunCut(older ? "killed over an older file" : "killed", root), -2) << "ended by the signal";
        // The older file stays until Stop; the take beside it holds the recording.
        const std::string kept = older ? folder + "/take (take 1).wav" : path;
        EXPECT_EQ(FilesIn(folder),
                  older ? (std::vector<std::string>{"take (take 1).wav", "take.wav"})
                        : std::vector<std::string>{"take.wav"});
        if (older) {
            EXPECT_EQ(ReadFileBytes(path), old);
        }
        const std::vector<unsigned char> data = ReadBack(kept);
        EXPECT_GE(data.size(), 3 * BytesPerSecond * 9 / 10);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), Generated(static_cast<unsigned>(data.size() / 4)).begin()));
        // The audio document opens all of it (at 22050 Hz: a frame for every two recorded).
        TPtr<TWavData> document;
        TWavData::Open(kept, document, false);
        EXPECT_NEAR(document->SourceLength, data.size() / 8, 1);
    }
}

// Left (the session's end): the recording ends whole (its header tells the data written) where it
// is being written, as a kill would leave it but with the header patched: in a new file, or in the
// take beside an older file, which stays as it was; recording or paused.
TEST_F(WaveFileRecorderTest, LeftTheRecordingStaysWholeWhereItIsWritten)
{
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    for (const bool older : {false, true})
        for (const bool paused : {false, true}) {
            SCOPED_TRACE(std::string(older ? "over an older file" : "into a new file") +
                         (paused ? ", paused" : ", recording"));
            TempDir folder;
            const std::string path = folder.file("song.wav");
            if (older)
                WriteFileBytes(path, old);
            TWaveFileRecorder recorder;
            ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 2, 16)) << recorder.GetErrorText();
            ASSERT_TRUE(recorder.Record());
            wave->InputFrameLimit = wave->FramesGenerated() + 4410;
            ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 4410 * 4; }));
            if (paused) {
                ASSERT_TRUE(recorder.Pause());
            }
            recorder.Leave(true);
            EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Idle);
            EXPECT_FALSE(recorder.GetRecorder().IsRunning());
            EXPECT_FALSE(recorder.HasWriteFailed()) << recorder.GetErrorText();
            recorder.Finish(true); // nothing is left to put in place
            const std::string take = older ? folder.file("song (take 1).wav") : path;
            EXPECT_EQ(FilesIn(folder.path()),
                      older ? (std::vector<std::string>{"song (take 1).wav", "song.wav"})
                            : std::vector<std::string>{"song.wav"});
            if (older) {
                EXPECT_EQ(ReadFileBytes(path), old);
            }
            const std::vector<unsigned char> file = ReadFileBytes(take);
            ASSERT_EQ(file.size(), 46u + 4410u * 4);
            const std::uint32_t told =
                file[42] | file[43] << 8 | file[44] << 16 | static_cast<std::uint32_t>(file[45]) << 24;
            EXPECT_EQ(told, 4410u * 4) << "the header tells the data written";
            EXPECT_TRUE(std::equal(file.begin() + 46, file.end(), Generated(4410).begin()));
        }
}

// A file that cannot be made says why.
TEST_F(WaveFileRecorderTest, OpenSaysWhyItFails)
{
    TWaveFileRecorder recorder;
    EXPECT_FALSE(recorder.Open(tmp.file("missing/take.wav").c_str(), 44100, 2, 16));
    EXPECT_EQ(recorder.GetErrorText(), "Cannot open file: " + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Idle);
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
}

TEST_F(WaveFileRecorderTest, StateMachine)
{
    TWaveFileRecorder recorder;
    EXPECT_FALSE(recorder.Record());
    EXPECT_EQ(recorder.GetErrorText(), "Recorder is not prepared.");
    EXPECT_FALSE(recorder.Pause());
    EXPECT_EQ(recorder.GetErrorText(), "Invalid State.");

    ASSERT_TRUE(recorder.Prepare(22050, 1, 16));
    ASSERT_TRUE(recorder.Prepare(22050, 1, 16)); // the running format: no restart
    EXPECT_EQ(wave->InputAttempts().size(), 1u);
    ASSERT_TRUE(recorder.Open(tmp.file("s.wav").c_str(), 22050, 1, 16));
    EXPECT_EQ(wave->InputAttempts().size(), 1u);
    EXPECT_FALSE(recorder.Prepare(22050, 1, 16));
    EXPECT_EQ(recorder.GetErrorText(), "Invalid State.");
    EXPECT_FALSE(recorder.Unprepare());
    EXPECT_TRUE(recorder.Pause()); // open, not writing: already paused
    ASSERT_TRUE(recorder.Record());
    EXPECT_TRUE(recorder.Record());
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Recording);
    ASSERT_TRUE(recorder.Pause());
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::FileOpen);
    recorder.Stop(false);
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Idle);
    EXPECT_TRUE(recorder.GetRecorder().IsRunning());
    EXPECT_TRUE(recorder.Unprepare());
    EXPECT_FALSE(recorder.GetRecorder().IsRunning());
}

TEST_F(WaveFileRecorderTest, DevicesAndMissingDevices)
{
    wave->Inputs = 2;
    EXPECT_EQ(GetWaveInDeviceCount(), 3u);
    EXPECT_EQ(GetWaveInDeviceName(0), "Wave Mapper");
    EXPECT_EQ(FindWaveInDevice("Virtual Input 2"), 2u);
    EXPECT_EQ(FindWaveInDevice("none"), 0u);

    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open(tmp.file("d.wav").c_str(), 8000, 1, 8));
    ASSERT_TRUE(recorder.SetDeviceByName("Virtual Input 2"));
    EXPECT_EQ(recorder.GetRecorder().GetDeviceId(), 1);
    EXPECT_TRUE(recorder.GetRecorder().IsRunning()); // restarted on the new device
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::FileOpen);

    // A device change that cannot restart closes the file and returns to idle.
    wave->AcceptInput = [](const TPcmFormat&) { return false; };
    ASSERT_TRUE(recorder.SetDeviceByName("Virtual Input 1"));
    EXPECT_FALSE(recorder.GetRecorder().IsRunning());
    EXPECT_EQ(recorder.GetState(), TWaveFileRecorder::Idle);

    wave->Inputs = 0;
    wave->AcceptInput = nullptr;
    ASSERT_TRUE(recorder.SetDeviceByName("Wave Mapper"));
    EXPECT_FALSE(recorder.Prepare(8000, 1, 8));
    EXPECT_EQ(recorder.GetErrorText(), "There is no wave input device.");
}

// ---- a real sound server, lost mid-recording --------------------------------------------------------------

// Set in the environment of the process that records through a sound server of its own: the server's folder.
constexpr const char* SoundServerVariable = "ZARN_TEST_SOUND_SERVER";
// The process could not start a sound server here.
constexpr int NoSoundServer = 77;

// Through the real backend and a sound server that is killed a second into the recording: the recording ends
// there, whole and no longer than the time it ran, and says the input device was lost; once a server runs again,
// the next recording records, without a restart.
TEST(WaveRecorderOnASoundServer, AServerKilledMidRecordingInItsOwnProcess)
{
    const char* root = std::getenv(SoundServerVariable);
    if (!root)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = root;
    TSoundServer server(folder + "/server");
    if (!server.Start())
        std::_Exit(NoSoundServer);
    SetWaveBackend(MakeRtAudioWaveBackend());

    const std::string path = folder + "/take.wav";
    TWaveFileRecorder recorder;
    ASSERT_TRUE(recorder.Open(path.c_str(), 44100, 1, 16)) << recorder.GetErrorText();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.Record());
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 88200; }, 20000));
    server.Kill();
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetState() == TWaveFileRecorder::Idle; }, 20000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(recorder.HasWriteFailed());
    const std::string lost = "The wave input device was lost: the sound server stopped or the device was removed.";
    EXPECT_EQ(recorder.GetErrorText(), lost);
    recorder.Stop(false);
    EXPECT_FALSE(recorder.GetRecorder().IsRunning());
    ASSERT_TRUE(recorder.HasCutTake());
    EXPECT_EQ(recorder.GetCutReason(), lost);
    ASSERT_TRUE(recorder.KeepCut());
    // Whole (the header tells the file's length), and no more than the time it ran.
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 46u + 88200u);
    EXPECT_EQ(Le32(bytes.data() + 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes.data() + 42), bytes.size() - 46);
    // The server's sine source posts two seconds at a time.
    EXPECT_LE(bytes.size() - 46, static_cast<std::size_t>((seconds + 2.5) * 88200));

    // Nothing records while the server is away, and the error says so; once one runs again, the next recording
    // does.
    const std::string next = folder + "/next.wav";
    EXPECT_FALSE(recorder.Open(next.c_str(), 44100, 1, 16));
    EXPECT_EQ(recorder.GetErrorText(),
              "The wave input device cannot be reached: its sound server does not run or the device is not there.");
    EXPECT_FALSE(std::filesystem::exists(next));
    TSoundServer again(folder + "/server");
    ASSERT_TRUE(again.Start());
    ASSERT_TRUE(recorder.Open(next.c_str(), 44100, 1, 16)) << recorder.GetErrorText();
    ASSERT_TRUE(recorder.Record());
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.GetWriter().GetDataSize() >= 8820; }, 20000));
    recorder.Stop(true);
    EXPECT_FALSE(recorder.HasWriteFailed()) << recorder.GetErrorText();
    EXPECT_GE(std::filesystem::file_size(next), 46u + 8820u);

    // A player on the same server: killed while it plays ten seconds, playback ends there and says so.
    EnsureQtApplication();
    TMessageWindow owner;
    const std::string music = folder + "/music.wav";
    WriteFileBytes(music, PcmWav(44100, 2, 16, std::vector<unsigned char>(10 * 176400, 0x10)));
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(music.c_str()));
    ASSERT_TRUE(player.Play()) << player.GetErrorText();
    ASSERT_TRUE(ProcessEventsUntil([&] { return player.GetPosition() >= 300; }, 20000));
    again.Kill();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }, 20000));
    EXPECT_EQ(owner.Received[0].Msg, unsigned(ZM_PLAY_END));
    EXPECT_TRUE(player.HasDeviceFailed());
    EXPECT_EQ(player.GetErrorText(),
              "The wave output device was lost: the sound server stopped or the device was removed.");
    EXPECT_LT(player.GetPosition(), 9000u);
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetErrorText(),
              "The wave output device cannot be reached: its sound server does not run or the device is not there.");
    SetWaveBackend(nullptr);
}

TEST(WaveRecorderOnASoundServer, AServerKilledMidRecordingEndsTheTakeWholeAndSaysSo)
{
    if (std::getenv(SoundServerVariable))
        GTEST_SKIP();
    TempDir root;
    const std::string client = root.file("client.conf");
    const std::string text = "autospawn = no\n";
    WriteFileBytes(client, std::vector<unsigned char>(text.begin(), text.end()));
    const int status = RunTestInOwnProcess("WaveRecorderOnASoundServer.AServerKilledMidRecordingInItsOwnProcess",
                                           {std::string(SoundServerVariable) + "=" + root.path().string(),
                                            "PULSE_SERVER=" + TSoundServer(root.file("server")).Address(),
                                            "PULSE_CLIENTCONFIG=" + client, "ZARN_WAVE_API=pulse"},
                                           std::chrono::seconds(120));
    if (status == NoSoundServer)
        GTEST_SKIP() << "no PulseAudio server could be started here";
    EXPECT_EQ(status, 0);
}

// Set in the environment of the process that starts with its sound server down: "1".
constexpr const char* NoServerVariable = "ZARN_TEST_NO_SOUND_SERVER";

// The Pulse interface chosen, and no server at the address from the start: it lists no device, and every open says
// that the device cannot be reached, as the recorder and a player then do.
TEST(WaveRecorderOnASoundServer, AServerDownFromTheStartInItsOwnProcess)
{
    if (!std::getenv(NoServerVariable))
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    SetWaveBackend(MakeRtAudioWaveBackend());
    unsigned code = 0;
    EXPECT_EQ(GetWaveBackend()->OpenInput(
                  -1, {44100, 1, 16}, [](TWaveBuffer*) {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_UNREACHABLE);
    code = 0;
    EXPECT_EQ(GetWaveBackend()->OpenOutput(
                  -1, {22050, 2, 16}, [] {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_UNREACHABLE);
    TWaveFileRecorder recorder;
    EXPECT_FALSE(recorder.Prepare(44100, 1, 16));
    EXPECT_EQ(recorder.GetErrorText(),
              "The wave input device cannot be reached: its sound server does not run or the device is not there.");
    SetWaveBackend(nullptr);
}

TEST(WaveRecorderOnASoundServer, AServerDownFromTheStartCannotBeReached)
{
    if (std::getenv(NoServerVariable))
        GTEST_SKIP();
    TempDir root;
    const std::string client = root.file("client.conf");
    const std::string text = "autospawn = no\n";
    WriteFileBytes(client, std::vector<unsigned char>(text.begin(), text.end()));
    EXPECT_EQ(RunTestInOwnProcess("WaveRecorderOnASoundServer.AServerDownFromTheStartInItsOwnProcess",
                                  {std::string(NoServerVariable) + "=1",
                                   "PULSE_SERVER=" + TSoundServer(root.file("server")).Address(),
                                   "PULSE_CLIENTCONFIG=" + client, "ZARN_WAVE_API=pulse"},
                                  std::chrono::seconds(120)),
              0);
}

} // namespace
