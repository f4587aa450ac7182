#include "platform/WaveDevices.h"
#include "platform/BoundedServerAccess.h"
#include "platform/ServerPatience.h"
#include "platform/VirtualWaveDevices.h"
#include "tests/support/WaveBounds.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WaveDevices, AutoResetEventWakesOneWait)
{
    TAutoResetEvent event;
    EXPECT_FALSE(event.Wait(1));
    event.Set();
    EXPECT_TRUE(event.Wait(1));
    EXPECT_FALSE(event.Wait(1)); // reset by the wait
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(1));
}

TEST(WaveDevices, RealBackendWithoutSoundHardwareFailsWithACode)
{
    // Whatever this machine has, listing and opening never throw; with no device every open fails. However slowly they
    // answer (a sanitizer's build on a busy machine), they are waited for.
    TWaveBoundsScope patient(600000);
    auto backend = MakeRtAudioWaveBackend();
    const unsigned outputs = backend->OutputCount();
    const unsigned inputs = backend->InputCount();
    for (unsigned i = 0; i < outputs; ++i)
        EXPECT_FALSE(backend->OutputName(i).empty());
    unsigned code = 0;
    auto out = backend->OpenOutput(
        static_cast<int>(outputs), {22050, 1, 16}, [] {}, code);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(code, WAVE_BADDEVICEID);
    auto in = backend->OpenInput(
        static_cast<int>(inputs), {22050, 1, 16}, [](TWaveBuffer*) {}, code);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(code, WAVE_BADDEVICEID);
}

struct TBuffers {
    explicit TBuffers(unsigned count, unsigned length) : memory(count * length), buffers(count)
    {
        for (unsigned i = 0; i < count; ++i) {
            buffers[i].Data = memory.data() + i * length;
            buffers[i].Length = length;
            for (unsigned j = 0; j < length; ++j)
                buffers[i].Data[j] = static_cast<unsigned char>(i * length + j);
        }
    }
    std::vector<unsigned char> memory;
    std::vector<TWaveBuffer> buffers;
};

TEST(VirtualWaveOut, PlaysBuffersInOrderAndCountsThePosition)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    backend->ManualOutput = true;
    std::atomic<int> notified{0};
    unsigned code = 1;
    auto device = backend->OpenOutput(
        -1, {8000, 1, 8}, [&] { ++notified; }, code);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(code, WAVE_NOERROR);
    TBuffers b(3, 10);
    for (auto& buffer : b.buffers)
        device->Write(&buffer);

    EXPECT_EQ(backend->Consume(15), 15u);
    std::uint64_t position = 0;
    ASSERT_TRUE(device->GetPosition(position));
    EXPECT_EQ(position, 15u);
    EXPECT_TRUE(b.buffers[0].Flags & TWaveBuffer::Done);
    EXPECT_FALSE(b.buffers[1].Flags & TWaveBuffer::Done);
    EXPECT_EQ(notified, 1);

    device->Pause();
    EXPECT_EQ(backend->Consume(10), 0u); // paused: the position freezes
    device->Restart();
    EXPECT_EQ(backend->Consume(10), 10u);
    EXPECT_EQ(backend->Played(), std::vector<unsigned char>(b.memory.begin(), b.memory.begin() + 25));

    device->Reset(); // the rest comes back done, the position restarts
    EXPECT_TRUE(b.buffers[2].Flags & TWaveBuffer::Done);
    ASSERT_TRUE(device->GetPosition(position));
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(backend->Consume(100), 0u);
}

TEST(VirtualWaveOut, RefusesFormatsAndMissingDevices)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    backend->AcceptOutput = [](const TPcmFormat& f) { return f.Rate == 44100; };
    unsigned code = 0;
    EXPECT_EQ(backend->OpenOutput(
                  0, {22050, 2, 16}, [] {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_BADFORMAT);
    EXPECT_EQ(backend->OpenOutput(
                  0, {44100, 2, 24}, [] {}, code),
              nullptr); // PCM is 8 or 16 bits
    EXPECT_EQ(code, WAVE_BADFORMAT);
    EXPECT_EQ(backend->OpenOutput(
                  1, {44100, 2, 16}, [] {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_BADDEVICEID);
    EXPECT_NE(backend->OpenOutput(
                  0, {44100, 2, 16}, [] {}, code),
              nullptr);
    EXPECT_EQ(backend->OutputAttempts().size(), 4u);
}

TEST(VirtualWaveIn, FillsBuffersFromTheGeneratorAndHandsBackTheRestOnReset)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    backend->Generator = [](std::uint64_t frame, unsigned channel) { return static_cast<int>(frame * 2 + channel); };
    backend->InputFrameLimit = 6;
    std::mutex mutex;
    std::vector<TWaveBuffer*> returned;
    unsigned code = 1;
    auto device = backend->OpenInput(
        -1, {8000, 2, 16},
        [&](TWaveBuffer* b) {
            std::lock_guard lock(mutex);
            returned.push_back(b);
        },
        code);
    ASSERT_NE(device, nullptr);
    TBuffers b(3, 16); // 4 stereo frames each
    for (auto& buffer : b.buffers)
        device->AddBuffer(&buffer);
    device->Start();
    ASSERT_TRUE(backend->WaitForFrames(6, 5000));
    device->Reset();
    std::lock_guard lock(mutex);
    ASSERT_EQ(returned.size(), 3u);
    EXPECT_EQ(returned[0]->BytesRecorded, 16u);
    EXPECT_EQ(returned[1]->BytesRecorded, 8u); // the limit cut the second buffer short
    EXPECT_EQ(returned[2]->BytesRecorded, 0u);
    const auto* s = reinterpret_cast<const std::int16_t*>(returned[1]->Data);
    EXPECT_EQ(s[0], 8); // frame 4, channel 0
    EXPECT_EQ(s[3], 11);
}

TEST(WaveDeviceLoss, TheLibrarysWarningsTellALostDeviceFromAHiccup)
{
    // The sound library's own texts (its callbacks' warnings end with the sound system's reason: ALSA's snd_strerror,
    // PulseAudio's pa_strerror).
    const struct {
        const char* Text;
        bool Lost;
    } cases[] = {
        // An underrun or overrun the library recovered from: the device was prepared again. A recovered overrun
        // repeats the stream's last text, which is empty or a recovered underrun's.
        {"RtApiAlsa::callbackEvent: audio write error, underrun.", false},
        {"RtApiAlsa::callbackEvent: audio read error, overrun.", false},
        {"", false},
        // One it could not recover from.
        {"RtApiAlsa::callbackEvent: error preparing device after underrun, Broken pipe.", true},
        {"RtApiAlsa::callbackEvent: error preparing device after overrun, No such device.", true},
        {"RtApiAlsa::callbackEvent: error preparing device after underrun, File descriptor in bad state.", true},
        {"RtApiAlsa::callbackEvent: error, current state is DISCONNECTED, Broken pipe.", true},
        {"RtApiAlsa::callbackEvent: error, current state is SUSPENDED, Broken pipe.", true},
        // A read or write that failed: a removed device, a broken connection.
        {"RtApiAlsa::callbackEvent: audio read error, No such device.", true},
        {"RtApiAlsa::callbackEvent: audio write error, Input/output error.", true},
        {"RtApiAlsa::callbackEvent: audio write error, Streams pipe error.", true},
        {"RtApiAlsa::callbackEvent: audio read error, File descriptor in bad state.", true},
        {"RtApiPulse::callbackEvent: audio read error, Connection terminated.", true},
        {"RtApiPulse::callbackEvent: audio write error, Connection terminated.", true},
        {"RtApiPulse::callbackEvent: audio write error, Bad state.", true},
        {"RtApiPulse::callbackEvent: audio read error, Timeout.", true},
        {"RtApiPulse::callbackEvent: audio read error, Entity killed.", true},
        {"RtApiJack: the Jack server is shutting down this client ... stream stopped and closed!!", true},
        // Warnings that are no part of a running stream.
        {"RtApiPulse::startStream(): the stream is already running!", false},
        {"RtApiAlsa::getDeviceInfo: snd_pcm_open error for device (hw:1,0), Device or resource busy.", false},
        {"RtApiAlsa::stopStream: error draining output pcm device, Broken pipe.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDeviceLostWarning(c.Text), c.Lost) << c.Text;
}

TEST(WaveDeviceLoss, TheWatchLetsRealTimePassAndStopsAStreamThatRunsAhead)
{
    using namespace std::chrono_literals;
    const TStreamWatch::TClock::time_point t0{};
    // 1000 frames a second: a source that posts two seconds at once, as a sound server's sine source does, for
    // ten minutes with a clock 1 % fast; then a stall of two seconds whose frames come at once.
    TStreamWatch watch(1000);
    auto t = t0;
    for (int i = 0; i < 300; ++i, t += 1980ms)
        ASSERT_TRUE(watch.Pass(2000, t)) << i;
    t += 2s;
    ASSERT_TRUE(watch.Pass(2000, t));
    ASSERT_TRUE(watch.Pass(2000, t));
    // A lost server: the old buffer again at once. Five seconds of frames ahead pass, and the drift, no more.
    int passed = 0;
    while (watch.Pass(100, t) && passed < 1000)
        ++passed;
    EXPECT_LE(passed, 50 + 120 + 1); // five seconds, and 2 % of ten minutes
    EXPECT_FALSE(watch.Pass(100, t + 10ms));

    // A device with large buffers may be ahead by four of them; a restart forgets what came before.
    TStreamWatch large(100);
    EXPECT_TRUE(large.Pass(1000, t0));
    EXPECT_TRUE(large.Pass(1000, t0 + 1ms));
    EXPECT_TRUE(large.Pass(1000, t0 + 2ms));
    EXPECT_TRUE(large.Pass(1000, t0 + 3ms));
    EXPECT_FALSE(large.Pass(1000, t0 + 4ms));
    large.Restart();
    EXPECT_TRUE(large.Pass(1000, t0 + 1h));
}

// A queue fed as a real device's callback feeds it.
class TCallbackInput : public TQueuedWaveIn {
public:
    using TQueuedWaveIn::TQueuedWaveIn;
    unsigned Start() override { return WAVE_NOERROR; }
};

class TCallbackOutput : public TQueuedWaveOut {
public:
    using TQueuedWaveOut::TQueuedWaveOut;
};

TEST(WaveDeviceLoss, AnInputThatIsLostHandsBackWhatItRecordedAndTakesNothingMore)
{
    std::vector<TWaveBuffer*> returned;
    TCallbackInput in([&](TWaveBuffer* b) { returned.push_back(b); }, {8000, 1, 16});
    TBuffers b(3, 8); // 4 frames each
    for (auto& buffer : b.buffers)
        ASSERT_EQ(in.AddBuffer(&buffer), WAVE_NOERROR);
    const std::int16_t fresh[6] = {1, 2, 3, 4, 5, 6};
    auto from = [](const std::int16_t* samples, unsigned count) {
        return [samples, count, used = 0u](unsigned char* destination, unsigned room) mutable {
            const unsigned n = std::min((count - used) * 2, room / 2 * 2);
            std::memcpy(destination, samples + used, n);
            used += n / 2;
            return n;
        };
    };
    ASSERT_TRUE(in.Deliver(6, from(fresh, 6)));
    ASSERT_EQ(returned.size(), 1u);
    // An overrun recovered from is no loss; a read that failed is.
    in.Warn("RtApiAlsa::callbackEvent: audio read error, overrun.");
    EXPECT_FALSE(in.HasFailed());
    in.Warn("RtApiPulse::callbackEvent: audio read error, Connection terminated.");
    EXPECT_TRUE(in.HasFailed());
    ASSERT_EQ(returned.size(), 3u);
    EXPECT_EQ(returned[1]->BytesRecorded, 4u); // the head keeps the two frames it had
    EXPECT_EQ(returned[1]->Flags, TWaveBuffer::Done | TWaveBuffer::Failed);
    EXPECT_EQ(returned[2]->BytesRecorded, 0u);
    // The old buffer handed over again goes nowhere, and the device is told to stop.
    EXPECT_FALSE(in.Deliver(6, from(fresh, 6)));
    EXPECT_EQ(in.AddBuffer(&b.buffers[0]), WAVE_ERROR);
    EXPECT_EQ(returned.size(), 3u);
}

TEST(WaveDeviceLoss, AnOutputThatIsLostHandsBackItsBuffersAsFailedAndRefusesMore)
{
    int notified = 0;
    TCallbackOutput out([&] { ++notified; }, {8000, 1, 16});
    TBuffers b(3, 8);
    for (auto& buffer : b.buffers)
        ASSERT_EQ(out.Write(&buffer), WAVE_NOERROR);
    std::vector<unsigned char> played;
    auto sink = [&](const unsigned char* data, unsigned bytes) { played.insert(played.end(), data, data + bytes); };
    ASSERT_TRUE(out.Render(5, sink)); // the first buffer and a frame of the second
    EXPECT_EQ(played.size(), 10u);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(out.HasFailed());
    out.Warn("RtApiPulse::callbackEvent: audio write error, Connection terminated.");
    EXPECT_TRUE(out.HasFailed());
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(b.buffers[1].Flags, TWaveBuffer::Done | TWaveBuffer::Failed);
    EXPECT_EQ(b.buffers[2].Flags, TWaveBuffer::Done | TWaveBuffer::Failed);
    EXPECT_FALSE(out.Render(5, sink));
    EXPECT_EQ(played.size(), 10u);
    EXPECT_EQ(out.Write(&b.buffers[0]), WAVE_ERROR);
    EXPECT_EQ(b.buffers[0].Flags, TWaveBuffer::Done | TWaveBuffer::Failed);
    std::uint64_t position = 0;
    ASSERT_TRUE(out.GetPosition(position));
    EXPECT_EQ(position, 10u);
}

TEST(WaveDeviceLoss, VirtualDevicesLoseTheirServerAsTheRealOnesDo)
{
    for (const bool warns : {true, false}) {
        SCOPED_TRACE(warns ? "warned" : "unwarned");
        auto backend = std::make_shared<TVirtualWaveBackend>();
        backend->Generator = [](std::uint64_t frame, unsigned) { return static_cast<int>(frame % 1000) + 1; };
        backend->LossWarns = warns;
        std::mutex mutex;
        std::vector<TWaveBuffer*> returned;
        unsigned code = 1;
        auto in = backend->OpenInput(
            -1, {8000, 1, 16},
            [&](TWaveBuffer* b) {
                std::lock_guard lock(mutex);
                returned.push_back(b);
            },
            code);
        auto out = backend->OpenOutput(
            -1, {8000, 1, 16}, [] {}, code);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        TBuffers b(2, 160000); // 10 s each
        for (auto& buffer : b.buffers)
            ASSERT_EQ(in->AddBuffer(&buffer), WAVE_NOERROR);
        backend->InputFrameLimit = 400;
        in->Start();
        ASSERT_TRUE(backend->WaitForFrames(400, 5000));
        TBuffers o(2, 16);
        out->Pause(); // the output holds its buffers until the server goes
        for (auto& buffer : o.buffers)
            ASSERT_EQ(out->Write(&buffer), WAVE_NOERROR);
        backend->ServerLost = true;
        ASSERT_TRUE(backend->WaitForStoppedStreams(2, 5000));
        EXPECT_TRUE(out->HasFailed());
        EXPECT_EQ(o.buffers[1].Flags, TWaveBuffer::Done | TWaveBuffer::Failed);
        std::lock_guard lock(mutex);
        ASSERT_EQ(returned.size(), 2u);
        EXPECT_TRUE(returned[0]->Flags & TWaveBuffer::Failed);
        const unsigned recorded = returned[0]->BytesRecorded + returned[1]->BytesRecorded;
        if (warns) {
            // Told at once: the take is what was captured, nothing of it again.
            EXPECT_EQ(recorded, 800u);
            EXPECT_EQ(backend->CallsAfterLoss(), 2u); // one call each, which stopped its stream
        } else {
            // Told by the time alone: five seconds of the old buffer, and the little time that took.
            EXPECT_GT(recorded, 800u);
            EXPECT_LE(recorded, 800u + 2 * 48000u);
        }
        // While the server is away no stream opens: the device cannot be reached, whatever the format.
        backend->AcceptOutput = [](const TPcmFormat& f) { return f.Rate == 8000; };
        EXPECT_EQ(backend->OpenInput(
                      -1, {8000, 1, 16}, [](TWaveBuffer*) {}, code),
                  nullptr);
        EXPECT_EQ(code, WAVE_UNREACHABLE);
        EXPECT_EQ(backend->OpenOutput(
                      -1, {11025, 1, 8}, [] {}, code),
                  nullptr);
        EXPECT_EQ(code, WAVE_UNREACHABLE);
        EXPECT_EQ(backend->OpenOutput(
                      1, {8000, 1, 16}, [] {}, code),
                  nullptr);
        EXPECT_EQ(code, WAVE_BADDEVICEID);
    }
}

// What the sound libraries say when a device will not open: a server that does not run or refuses the connection,
// or a device that is not there, cannot be reached; a busy device or a refused format is another failure.
TEST(WaveDeviceReach, TheLibrarysComplaintsTellAServerOrDeviceThatCannotBeReached)
{
    struct TCase {
        const char* Text;
        bool Unreachable;
    };
    for (const TCase& c : {
             // RtAudio's Pulse interface, whose list outlives its server.
             TCase{"RtApiPulse::probeDeviceOpen: error connecting input to PulseAudio server.", true},
             TCase{"RtApiPulse::probeDeviceOpen: error connecting output to PulseAudio server.", true},
             TCase{"RtApiPulse::DeviceInfo pa_context_connect() failed: Connection refused", true},
             // ALSA's default device served by PulseAudio, through ALSA's own error handler.
             TCase{"PulseAudio: Unable to connect: Connection refused", true},
             TCase{"PulseAudio: Unable to create stream: No such entity", true},
             TCase{"RtApiAlsa::probeDeviceOpen: pcm device (default) won't open for input.\n"
                   "PulseAudio: Unable to connect: Connection refused\n",
                   true},
             // A device that went away between the list and the open.
             TCase{"RtApi::openStream: output device parameter value is invalid.", true},
             TCase{"RtApiAlsa::probeDeviceOpen: device ID is invalid!", true},
             TCase{"snd_pcm_open: No such device", true},
             // Other failures.
             TCase{"RtApiAlsa::probeDeviceOpen: pcm device (hw:0,0) won't open for output.", false},
             TCase{"RtApiAlsa::probeDeviceOpen: error setting sample rate on device (hw:0,0) for output.", false},
             TCase{"RtApiPulse::probeDeviceOpen: error allocating user buffer memory.", false},
             TCase{"RtApiPulse::probeDeviceOpen: duplex not supported for PulseAudio.", false},
             // ALSA without a sound card or its configuration: no device, not a server out of reach.
             TCase{"cannot find card '0'\nfunction snd_func_card_inum returned error: No such file or directory\n"
                   "Invalid CTL default\n",
                   false},
             TCase{"", false},
         })
        EXPECT_EQ(IsUnreachableDeviceError(c.Text), c.Unreachable) << c.Text;
}

} // namespace

// A sound server that is held, not gone: its streams' stops and closes block. A device waits for them within the
// stop bound, then lets its stream go (an input fails as a lost one does); the stop finishes when the server answers.
class WaveDeviceHang : public ::testing::Test {
protected:
    TWaveBoundsScope bounds{1000};
};

TEST_F(WaveDeviceHang, AnInputThatDoesNotStopInTimeHandsBackWhatItRecordedAsFailed)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    backend->Generator = [](std::uint64_t frame, unsigned) { return static_cast<int>(frame % 1000) + 1; };
    std::mutex mutex;
    std::vector<TWaveBuffer*> returned;
    unsigned code = 1;
    auto in = backend->OpenInput(
        -1, {8000, 1, 16},
        [&](TWaveBuffer* b) {
            std::lock_guard lock(mutex);
            returned.push_back(b);
        },
        code);
    ASSERT_NE(in, nullptr);
    TBuffers b(3, 160000);
    for (auto& buffer : b.buffers)
        ASSERT_EQ(in->AddBuffer(&buffer), WAVE_NOERROR);
    backend->InputFrameLimit = 400;
    ASSERT_EQ(in->Start(), WAVE_NOERROR);
    ASSERT_TRUE(backend->WaitForFrames(400, 5000));
    const unsigned letGo = GetWaveStreamsLetGo();
    backend->Hold();
    in->Reset();
    EXPECT_EQ(GetWaveStreamsLetGo(), letGo + 1);
    EXPECT_EQ(backend->BlockedStops(), 1u);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(returned.size(), 3u);
        EXPECT_EQ(returned[0]->Flags, TWaveBuffer::Done | TWaveBuffer::Failed);
        EXPECT_EQ(returned[0]->BytesRecorded, 800u);
        EXPECT_EQ(returned[1]->BytesRecorded, 0u);
    }
    EXPECT_EQ(in->AddBuffer(&b.buffers[0]), WAVE_ERROR);
    EXPECT_EQ(in->Start(), WAVE_ERROR);
    // The device goes at once; the stop it let go ends when the server answers, and reaches nothing of it.
    in.reset();
    EXPECT_EQ(backend->BlockedStops(), 1u);
    backend->Answer();
    ASSERT_TRUE(backend->WaitForStopsFinishedAfterBlocking(1, 5000));
    EXPECT_EQ(backend->BlockedStops(), 0u);
}

// Held as an input starts: the start is waited for within the answer bound, then its stream is let go and the device
// fails as a lost one does (its buffer back, failed). The start finishes when the server answers, reaching nothing.
TEST_F(WaveDeviceHang, AnInputThatDoesNotStartInTimeIsLetGo)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    std::atomic<unsigned> failed{0};
    unsigned code = 1;
    auto in = backend->OpenInput(
        -1, {8000, 1, 16},
        [&failed](TWaveBuffer* b) {
            if (b->Flags.load() & TWaveBuffer::Failed)
                ++failed;
        },
        code);
    ASSERT_NE(in, nullptr);
    TBuffers b(2, 1600);
    ASSERT_EQ(in->AddBuffer(&b.buffers[0]), WAVE_NOERROR);
    const unsigned letGo = GetWaveStreamsLetGo();
    backend->Hold();
    EXPECT_EQ(in->Start(), WAVE_HUNG);
    EXPECT_EQ(GetWaveStreamsLetGo(), letGo + 1);
    EXPECT_EQ(failed.load(), 1u);
    EXPECT_EQ(in->AddBuffer(&b.buffers[1]), WAVE_ERROR);
    in->Reset();
    in.reset();
    EXPECT_EQ(backend->FramesGenerated(), 0u);
    backend->Answer();
    ASSERT_TRUE(backend->WaitForStopsFinishedAfterBlocking(1, 5000));
    EXPECT_EQ(backend->FramesGenerated(), 0u);
}

TEST_F(WaveDeviceHang, AnOutputThatDoesNotCloseInTimeIsLetGo)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    unsigned code = 1;
    auto out = backend->OpenOutput(
        -1, {8000, 1, 16}, [] {}, code);
    ASSERT_NE(out, nullptr);
    backend->Hold();
    TBuffers o(2, 16);
    for (auto& buffer : o.buffers)
        ASSERT_EQ(out->Write(&buffer), WAVE_NOERROR);
    const unsigned letGo = GetWaveStreamsLetGo();
    out.reset();
    EXPECT_EQ(GetWaveStreamsLetGo(), letGo + 1);
    EXPECT_TRUE(backend->Played().empty()); // nothing played while held
    backend->Answer();
    ASSERT_TRUE(backend->WaitForStopsFinishedAfterBlocking(1, 5000));
}

TEST_F(WaveDeviceHang, AStopThatAnswersInTimeLetsNothingGo)
{
    const unsigned letGo = GetWaveStreamsLetGo();
    EXPECT_TRUE(RunBounded([] {}));
    auto release = std::make_shared<TAutoResetEvent>();
    auto ended = std::make_shared<TAutoResetEvent>();
    EXPECT_FALSE(RunBounded([release, ended] {
        release->Wait(60000);
        ended->Set();
    }));
    release->Set();
    EXPECT_TRUE(ended->Wait(60000));
    EXPECT_EQ(GetWaveStreamsLetGo(), letGo); // only streams count
}

// An action's waits share one bound: once one of them was given up, every later one of the scope (and of a scope nested
// in it) is given up after a single look, however long the bounds; a wait after the scope has its own bound again.
TEST_F(WaveDeviceHang, AnActionsWaitsShareOneBound)
{
    std::promise<void> server;
    const std::shared_future<void> answered = server.get_future().share();
    const auto held = [answered] { answered.wait(); };
    const unsigned cutShort = GetServerWaitsCutShort();
    {
        TServerWaitBudget action;
        EXPECT_TRUE(RunAnswered([] {}));
        EXPECT_FALSE(TServerWaitBudget::Spent());
        EXPECT_FALSE(RunAnswered(held));
        EXPECT_TRUE(TServerWaitBudget::Spent());
        EXPECT_EQ(GetServerWaitsCutShort(), cutShort);
        // Were any of these to wait for its own bound, the test would not end in time.
        TWaveBoundsScope patient(600000);
        EXPECT_FALSE(RunAnswered(held));
        EXPECT_FALSE(RunBounded(held));
        {
            TServerWaitBudget inner;
            EXPECT_FALSE(RunAnswered(held));
        }
        EXPECT_TRUE(TServerWaitBudget::Spent());
        EXPECT_EQ(GetServerWaitsCutShort(), cutShort + 3);
    }
    EXPECT_FALSE(TServerWaitBudget::Spent());
    TServerWaitBudget next;
    EXPECT_FALSE(TServerWaitBudget::Spent());
    server.set_value();
    EXPECT_TRUE(RunAnswered(held));
}

namespace {

// An output whose close hands its queue back, as the real one's does: with a notification.
class TClosingOutput : public TQueuedWaveOut {
public:
    TClosingOutput(TWaveOutNotify notify, std::shared_ptr<TAutoResetEvent> closed)
        : TQueuedWaveOut(std::move(notify), {8000, 1, 16}), closed(std::move(closed))
    {
    }
    ~TClosingOutput() override
    {
        Reset();
        closed->Set();
    }

private:
    std::shared_ptr<TAutoResetEvent> closed;
};

bool AccessesWaitingReach(unsigned count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetWaveAccessesWaiting() != count)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

} // namespace

// What is waited for is given up only when it shows no sign of life for the bound: work that keeps its thread active (a
// listing or an open on a busy machine, running or ready to run and waiting for its turn on a CPU) is waited for, one
// that sleeps (waits for a held server) is not, nor one that wakes now and then for a moment; and none for ten bounds
// in all.
TEST(ServerPatience, GivesUpOnlyAfterTheBoundWithoutSignOfLife)
{
    using namespace std::chrono_literals;
    using TClock = TServerPatience::TClock;
    struct TCase {
        const char* name;
        std::chrono::nanoseconds runningPerLook; // CPU time used between two looks 20 ms apart
        std::chrono::nanoseconds readyPerLook;   // time ready to run, waiting for a CPU, between them
        int runnableEvery;                       // found running or ready to run at every n-th look (0: never)
        int busyLooks;                           // looks like that, then asleep
        int givenUpAt;                           // the look that gives up
    };
    const TCase cases[] = {
        {"asleep from the start", 0ns, 0ns, 0, 0, 50},
        {"a moment's wake now and then", 100us, 0ns, 0, 1000, 50},
        {"a moment's wake now and then, after a wait for a CPU", 100us, 3ms, 0, 1000, 50},
        {"a moment's wake, found awake at every other look", 100us, 0ns, 2, 1000, 50},
        {"busy a quarter of the time", 5ms, 0ns, 0, 60, 110},
        {"busy half of the time, then asleep", 10ms, 0ns, 0, 30, 80},
        {"busy for ever", 20ms, 0ns, 1, 1000, 500},
        {"ready for ever, running a twentieth of the time on a busy CPU", 1ms, 19ms, 0, 1000, 500},
        {"ready to run, its wait for a CPU not counted yet", 0ns, 0ns, 1, 60, 110},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TClock::time_point start{};
        TServerPatience patience(1000ms, start);
        TServerPatience::TThreadActivity activity;
        int look = 1;
        for (; look <= 1000; ++look) {
            const bool busy = look <= c.busyLooks;
            if (busy) {
                activity.Running += c.runningPerLook;
                activity.Ready += c.readyPerLook;
            }
            activity.Runnable = busy && c.runnableEvery > 0 && look % c.runnableEvery == 0;
            if (patience.GiveUp(start + look * 20ms, activity))
                break;
        }
        EXPECT_EQ(look, c.givenUpAt);
    }
}

namespace {

void BusyFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    volatile unsigned long spins = 0;
    while (std::chrono::steady_clock::now() < end)
        spins = spins + 1;
}

} // namespace

// Work that waits for its server longer than the bound but keeps its thread busy meanwhile (a slow listing, an open on
// a machine under load) is waited for, and what it opened is handed out.
TEST_F(WaveDeviceHang, WorkThatIsOnlySlowIsWaitedFor)
{
    TWaveBoundsScope bounds(300);
    EXPECT_TRUE(RunAnswered([] { BusyFor(std::chrono::milliseconds(1200)); }));

    TWaveServerAccess access;
    EXPECT_EQ(access.Count(true,
                           [] {
                               BusyFor(std::chrono::milliseconds(1200));
                               return 3u;
                           }),
              3u);
    unsigned code = 0;
    auto closed = std::make_shared<TAutoResetEvent>();
    auto out = access.OpenOutput([] {},
                                 [closed](TWaveOutNotify notify, unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                                     BusyFor(std::chrono::milliseconds(1200));
                                     c = WAVE_NOERROR;
                                     return std::make_unique<TClosingOutput>(std::move(notify), closed);
                                 },
                                 code);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(code, WAVE_NOERROR);
}

// Work on a CPU that eight busy threads share with it runs about a ninth of the time, and waits for its turn the rest:
// it is as alive as work that runs all the time, and is waited for.
TEST_F(WaveDeviceHang, WorkThatWaitsForItsTurnOnABusyCpuIsWaitedFor)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    const auto pin = [cpu] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    };
    constexpr int Loops = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<int> pinned{0};
    std::vector<std::thread> loops;
    for (int i = 0; i < Loops; ++i)
        loops.emplace_back([&] {
            if (pin())
                ++pinned;
            ++started;
            // Stops by itself should the test end before it tells it to.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stop.load() && std::chrono::steady_clock::now() < end) {}
        });
    while (started.load() < Loops)
        std::this_thread::yield();
    EXPECT_EQ(pinned.load(), Loops);
    {
        TWaveBoundsScope bounds(300);
        auto workPinned = std::make_shared<std::atomic<bool>>(false);
        EXPECT_TRUE(RunAnswered([pin, workPinned] {
            *workPinned = pin();
            BusyFor(std::chrono::milliseconds(1200));
        }));
        EXPECT_TRUE(workPinned->load());
    }
    stop = true;
    for (std::thread& loop : loops)
        loop.join();
}

// Once the program ends, nothing waits for a server: a held server's open gives up at once, whatever the bound.
TEST_F(WaveDeviceHang, NothingWaitsOnceTheProgramEnds)
{
    TWaveBoundsScope bounds(600000);
    auto backend = std::make_shared<TVirtualWaveBackend>();
    const unsigned waiting = GetWaveAccessesWaiting();
    backend->Hold();
    SetServerWaitsAbandoned(true);
    unsigned code = 0;
    EXPECT_EQ(backend->OpenOutput(
                  -1, {8000, 1, 16}, [] {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    SetServerWaitsAbandoned(false);
    backend->Answer();
    ASSERT_TRUE(AccessesWaitingReach(waiting));
}

// An open and a count that do not answer within the answer bound: the open fails with WAVE_HUNG, the count gives the
// last one known. While either waits, the next opens and counts return at once without asking. The device that opened
// late is closed where it opened, and neither its open nor its close reaches the owner; the late count is the next.
TEST_F(WaveDeviceHang, AnOpenOrACountThatAnswersLateIsFinishedWhereItAnswers)
{
    TWaveServerAccess access;
    const unsigned waiting = GetWaveAccessesWaiting();
    auto answer = std::make_shared<TAutoResetEvent>();
    auto closed = std::make_shared<TAutoResetEvent>();
    auto notified = std::make_shared<std::atomic<int>>(0);
    auto asked = std::make_shared<std::atomic<int>>(0);
    unsigned code = 0;
    auto out =
        access.OpenOutput([notified] { ++*notified; },
                          [answer, closed](TWaveOutNotify notify, unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                              answer->Wait(60000);
                              notify();
                              c = WAVE_NOERROR;
                              return std::make_unique<TClosingOutput>(std::move(notify), closed);
                          },
                          code);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    EXPECT_EQ(GetWaveAccessesWaiting(), waiting + 1);
    code = 0;
    EXPECT_EQ(access.OpenInput([](TWaveBuffer*) {},
                               [asked](TWaveInNotify, unsigned&) -> std::unique_ptr<IWaveInDevice> {
                                   ++*asked;
                                   return nullptr;
                               },
                               code),
              nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    EXPECT_EQ(access.Count(true, [asked] { return static_cast<unsigned>(++*asked); }), 0u);
    answer->Set();
    ASSERT_TRUE(closed->Wait(10000));
    ASSERT_TRUE(AccessesWaitingReach(waiting));
    EXPECT_EQ(notified->load(), 0);
    EXPECT_EQ(asked->load(), 0);

    // Answering, the next open is handed out, and its notifications reach the owner.
    out = access.OpenOutput([notified] { ++*notified; },
                            [closed](TWaveOutNotify notify, unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                                c = WAVE_NOERROR;
                                return std::make_unique<TClosingOutput>(std::move(notify), closed);
                            },
                            code);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(code, WAVE_NOERROR);
    out.reset();
    EXPECT_EQ(notified->load(), 1);

    // A count: the last known while it waits, the late one next, then a fresh one.
    EXPECT_EQ(access.Count(false, [] { return 2u; }), 2u);
    EXPECT_EQ(access.Count(false,
                           [answer] {
                               answer->Wait(60000);
                               return 4u;
                           }),
              2u);
    EXPECT_EQ(access.Count(false, [asked] { return static_cast<unsigned>(++*asked); }), 2u);
    answer->Set();
    ASSERT_TRUE(AccessesWaitingReach(waiting));
    EXPECT_EQ(access.Count(false, [asked] { return static_cast<unsigned>(++*asked); }), 4u);
    EXPECT_EQ(asked->load(), 0);
    EXPECT_EQ(access.Count(false, [] { return 5u; }), 5u);
}

namespace {

// A device whose close takes its time, as a stream's that plays out what the server holds.
class TSlowClosingOutput : public TQueuedWaveOut {
public:
    TSlowClosingOutput(TWaveOutNotify notify, std::shared_ptr<TAutoResetEvent> closing,
                       std::shared_ptr<TAutoResetEvent> release)
        : TQueuedWaveOut(std::move(notify), {8000, 1, 16}), closing(std::move(closing)), release(std::move(release))
    {
    }
    ~TSlowClosingOutput() override
    {
        closing->Set();
        release->Wait(60000);
    }

private:
    std::shared_ptr<TAutoResetEvent> closing;
    std::shared_ptr<TAutoResetEvent> release;
};

} // namespace

// Once the server answers an open that was let go, the next open asks it again and is handed out, while the device that
// opened late still closes on its thread.
TEST_F(WaveDeviceHang, TheNextOpenGoesThroughOnceTheServerAnswers)
{
    TWaveServerAccess access;
    const unsigned waiting = GetWaveAccessesWaiting();
    auto answer = std::make_shared<TAutoResetEvent>();
    auto closing = std::make_shared<TAutoResetEvent>();
    auto release = std::make_shared<TAutoResetEvent>();
    unsigned code = 0;
    EXPECT_EQ(access.OpenOutput(
                  [] {},
                  [answer, closing, release](TWaveOutNotify notify, unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                      answer->Wait(60000);
                      c = WAVE_NOERROR;
                      return std::make_unique<TSlowClosingOutput>(std::move(notify), closing, release);
                  },
                  code),
              nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    answer->Set();
    ASSERT_TRUE(closing->Wait(10000));
    code = 0;
    auto closed = std::make_shared<TAutoResetEvent>();
    auto out = access.OpenOutput([] {},
                                 [closed](TWaveOutNotify notify, unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                                     c = WAVE_NOERROR;
                                     return std::make_unique<TClosingOutput>(std::move(notify), closed);
                                 },
                                 code);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(code, WAVE_NOERROR);
    EXPECT_EQ(GetWaveAccessesWaiting(), waiting + 1); // until the late device has closed
    release->Set();
    ASSERT_TRUE(AccessesWaitingReach(waiting));
}

// The virtual server held before an open or a count: they block as the real library's do, and are waited for within
// the answer bound; once it answers, the device that opened late is gone and the next open works.
TEST_F(WaveDeviceHang, AHeldVirtualServerOpensAndCountsNothingInTime)
{
    auto backend = std::make_shared<TVirtualWaveBackend>();
    backend->Outputs = 2;
    ASSERT_EQ(backend->OutputCount(), 2u);
    const unsigned waiting = GetWaveAccessesWaiting();
    backend->Hold();
    unsigned code = 0;
    EXPECT_EQ(backend->OpenOutput(
                  -1, {8000, 1, 16}, [] {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    EXPECT_EQ(backend->BlockedOpens(), 1u);
    code = 0;
    EXPECT_EQ(backend->OpenInput(
                  -1, {8000, 1, 16}, [](TWaveBuffer*) {}, code),
              nullptr);
    EXPECT_EQ(code, WAVE_HUNG);
    EXPECT_EQ(backend->OutputCount(), 2u);
    EXPECT_EQ(backend->InputCount(), 0u); // none known yet
    EXPECT_EQ(backend->BlockedOpens(), 1u);
    backend->Answer();
    ASSERT_TRUE(AccessesWaitingReach(waiting));
    EXPECT_EQ(backend->OpenOutputs(), 0u);
    ASSERT_EQ(backend->OutputAttempts().size(), 1u);
    auto in = backend->OpenInput(
        -1, {8000, 1, 16}, [](TWaveBuffer*) {}, code);
    EXPECT_NE(in, nullptr);
    EXPECT_EQ(code, WAVE_NOERROR);
    EXPECT_EQ(backend->InputCount(), 1u);

    // A count held: the last one known, and the one that answered late next.
    backend->Hold();
    EXPECT_EQ(backend->OutputCount(), 2u);
    backend->Outputs = 3;
    backend->Answer();
    ASSERT_TRUE(AccessesWaitingReach(waiting));
    EXPECT_EQ(backend->OutputCount(), 3u);
}
