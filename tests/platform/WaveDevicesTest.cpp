#include "platform/WaveDevices.h"
#include "platform/VirtualWaveDevices.h"

#include <gtest/gtest.h>

#include <atomic>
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
    // Whatever this machine has, listing and opening never throw; with no device every open fails.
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

} // namespace
