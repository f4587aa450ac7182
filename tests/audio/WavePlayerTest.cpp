#include "audio/WavePlayer.h"

#include "foundation/Msgs.h"
#include "platform/BoundedServerAccess.h"
#include "platform/WaveFormatAdapter.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <filesystem>
#include <thread>

using namespace zarn::test;

namespace {

class WavePlayerTest : public TempDirTest {
protected:
    void SetUp() override { EnsureQtApplication(); }

    // A mono 16-bit file whose samples count up, so that any misplaced byte shows.
    std::string MakeFile(unsigned rate, unsigned frames, uint16_t channels = 1, uint16_t bits = 16)
    {
        std::vector<unsigned char> data(frames * channels * (bits / 8));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 7 + i / 256);
        const std::string path = tmp.file("f" + std::to_string(rate) + ".wav");
        WriteFileBytes(path, PcmWav(rate, channels, bits, data));
        return path;
    }

    // What the reader gives for [startMs, endMs) in the format.
    static std::vector<unsigned char> Expected(const std::string& path, const TPcmFormat& f, unsigned startMs,
                                               unsigned endMs)
    {
        TWaveReader reader;
        EXPECT_TRUE(reader.Open(path.c_str()));
        EXPECT_TRUE(reader.SetFormat(f.Rate, f.Channels, f.Bits));
        const unsigned first = static_cast<unsigned>(uint64_t(startMs) * f.Rate / 1000);
        const unsigned last = static_cast<unsigned>(uint64_t(endMs) * f.Rate / 1000);
        EXPECT_TRUE(reader.Seek(first));
        std::vector<unsigned char> out((last - first) * f.BlockAlign());
        out.resize(reader.Read(out.data(), last - first) * f.BlockAlign());
        return out;
    }

    // Manual device: plays until the player's position reaches ms.
    static void PlayTo(TVirtualWaveScope& wave, TWavePlayer& player, unsigned ms)
    {
        const unsigned bps = player.GetOutputFormat().BytesPerSecond();
        const unsigned block = player.GetOutputFormat().BlockAlign();
        for (int i = 0; i < 2000 && player.GetPosition() < ms; ++i) {
            // Whole frames, as a device plays them.
            const unsigned need = ((ms - player.GetPosition()) * bps / 1000 + block - 1) / block * block;
            if (wave->Consume(std::max(need, block)) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TVirtualWaveScope wave;
    TMessageWindow owner;
};

TEST_F(WavePlayerTest, PlaysExactlyTheRangeAndPostsTheEndMessage)
{
    const std::string path = MakeFile(22050, 22050 * 3);
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(path.c_str()));
    EXPECT_EQ(player.GetLength(), 3000u);
    player.SetRangeStart(200);
    player.SetRangeEnd(2700);
    ASSERT_TRUE(player.Play()) << player.GetErrorText();
    EXPECT_EQ(player.GetState(), TWavePlayer::Playing);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }));

    ASSERT_EQ(owner.Received.size(), 1u);
    EXPECT_EQ(owner.Received[0].Msg, unsigned(ZM_PLAY_END));
    EXPECT_EQ(owner.Received[0].WParam, reinterpret_cast<std::intptr_t>(&player));
    EXPECT_EQ(owner.Received[0].LParam, 0);
    EXPECT_EQ(player.GetState(), TWavePlayer::Opened);
    EXPECT_EQ(wave->Played(), Expected(path, {22050, 1, 16}, 200, 2700));
    EXPECT_EQ(wave->OpenOutputs(), 0u); // the device is closed at the end
}

TEST_F(WavePlayerTest, TriesTheFormatLadderInOrder)
{
    struct TCase {
        unsigned FileRate;
        std::vector<unsigned> Rates;
    };
    for (const TCase& c : {TCase{8000, {11025, 8000, 44100, 22050}}, TCase{48000, {48000, 44100, 22050, 11025}},
                           TCase{11025, {11025, 44100, 22050, 11025}}, TCase{11024, {11025, 11024, 44100, 22050}}}) {
        TVirtualWaveScope ladder;
        ladder->AcceptOutput = [](const TPcmFormat&) { return false; };
        TWavePlayer player;
        ASSERT_TRUE(player.Open(MakeFile(c.FileRate, 100).c_str()));
        EXPECT_FALSE(player.Play());
        const auto attempts = ladder->OutputAttempts();
        ASSERT_EQ(attempts.size(), 36u) << c.FileRate;
        for (size_t i = 0; i < attempts.size(); ++i) {
            const TPcmFormat& f = attempts[i].Format;
            EXPECT_EQ(f.Rate, c.Rates[i / 9]) << c.FileRate << " attempt " << i;
            EXPECT_EQ(f.Channels, (std::vector<unsigned short>{1, 2, 1})[i / 3 % 3]);
            EXPECT_EQ(f.Bits, (std::vector<unsigned short>{16, 16, 8})[i % 3]);
            EXPECT_EQ(attempts[i].Index, -1); // the mapper
        }
        // The code of the last attempt is what is reported.
        EXPECT_EQ(player.GetError(), unsigned(WAVE_BADFORMAT));
        EXPECT_EQ(player.GetErrorText(), WaveErrorText(WAVE_BADFORMAT, true));
        EXPECT_EQ(player.GetState(), TWavePlayer::Opened);
    }
}

TEST_F(WavePlayerTest, PlaysInTheFirstFormatTheDeviceTakes)
{
    wave->AcceptOutput = [](const TPcmFormat& f) { return f.Rate == 44100 && f.Channels == 2 && f.Bits == 8; };
    const std::string path = MakeFile(22050, 4410);
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(path.c_str()));
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.GetOutputFormat(), (TPcmFormat{44100, 2, 8}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }));
    EXPECT_EQ(wave->Played(), Expected(path, {44100, 2, 8}, 0, 200));
}

// A device that takes none of the ladder's formats (a card of 48000 Hz only) plays the file in its own
// format through the conversion the real backend makes: the range, whole, and the end message.
TEST_F(WavePlayerTest, PlaysOnADeviceThatTakesNoneOfItsFormatsThroughConversion)
{
    wave->AcceptOutput = [](const TPcmFormat& f) { return f == TPcmFormat{48000, 2, 16}; };
    SetWaveBackend(MakeFormatAdaptingBackend(GetWaveBackend()));
    const std::string path = MakeFile(11025, 11025, 1, 8);
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(path.c_str()));
    player.SetRangeStart(100);
    player.SetRangeEnd(400);
    ASSERT_TRUE(player.Play()) << player.GetErrorText();
    EXPECT_EQ(player.GetOutputFormat(), (TPcmFormat{11025, 1, 8}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }));
    EXPECT_EQ(owner.Received[0].Msg, unsigned(ZM_PLAY_END));
    EXPECT_EQ(wave->OutputAttempts().back().Format, (TPcmFormat{48000, 2, 16}));
    // The range's 3,308 frames at the device's rate, to the last; both channels carry the file's one.
    const std::vector<unsigned char> played = wave->Played();
    EXPECT_EQ(played.size() / 4, 3308u * 48000 / 11025);
    for (std::size_t at = 0; at + 4 <= played.size(); at += 4)
        ASSERT_TRUE(played[at] == played[at + 2] && played[at + 1] == played[at + 3]) << at;
    EXPECT_EQ(wave->OpenOutputs(), 0u);
}

TEST_F(WavePlayerTest, StopEndsWithoutMessageAndRewindsOnlyARunningPlayer)
{
    wave->ManualOutput = true;
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(MakeFile(22050, 22050).c_str()));
    player.SetPosition(300);
    player.Stop(true); // no thread: not even the rewind
    EXPECT_EQ(player.GetPosition(), 300u);

    ASSERT_TRUE(player.Play());
    PlayTo(wave, player, 500);
    EXPECT_GE(player.GetPosition(), 500u);
    player.Stop(true);
    EXPECT_EQ(player.GetState(), TWavePlayer::Opened);
    EXPECT_EQ(player.GetPosition(), 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.Received.empty());
}

TEST_F(WavePlayerTest, PositionsFollowTheDeviceAndPauseHoldsThem)
{
    wave->ManualOutput = true;
    const std::string path = MakeFile(22050, 22050 * 2);
    TWavePlayer player;
    ASSERT_TRUE(player.Open(path.c_str()));
    ASSERT_TRUE(player.Pause()); // prepared, paused
    EXPECT_EQ(player.GetState(), TWavePlayer::Prepared);
    EXPECT_FALSE(player.Pause());
    EXPECT_EQ(player.GetErrorText(), "Invalid State.");
    player.SetPosition(1000);
    ASSERT_TRUE(player.Play());
    PlayTo(wave, player, 1250);
    EXPECT_EQ(player.GetPosition(), 1250u);
    ASSERT_TRUE(player.Pause());
    EXPECT_EQ(wave->Consume(4410), 0u); // the device is paused
    ASSERT_TRUE(player.Play());
    PlayTo(wave, player, 1400);
    // Everything played so far is the file from 1000 ms on.
    const auto played = wave->Played();
    const auto expected = Expected(path, {22050, 1, 16}, 1000, 2000);
    ASSERT_LE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
    player.Close();
    EXPECT_EQ(player.GetState(), TWavePlayer::NoFile);
}

// The sound server goes away while the player plays (or pauses): playback ends where it was, as at its end, and
// the error says the device was lost. Once the server is back, Play plays again.
TEST_F(WavePlayerTest, ALostDeviceEndsPlaybackAndSaysSo)
{
    wave->ManualOutput = true;
    const std::string path = MakeFile(22050, 22050 * 2);
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        owner.Received.clear();
        TWavePlayer player;
        player.SetOwner(&owner);
        ASSERT_TRUE(player.Open(path.c_str()));
        ASSERT_TRUE(player.Play());
        PlayTo(wave, player, 500);
        if (paused) {
            ASSERT_TRUE(player.Pause());
        }
        wave->ServerLost = true;
        EXPECT_EQ(wave->Consume(4410), 0u);
        EXPECT_TRUE(wave->WaitForStoppedStreams(paused ? 2 : 1, 5000));
        if (paused) {
            EXPECT_TRUE(owner.Received.empty());
            ASSERT_TRUE(player.Play());
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }));
        EXPECT_EQ(owner.Received[0].Msg, unsigned(ZM_PLAY_END));
        EXPECT_EQ(player.GetState(), TWavePlayer::Opened);
        EXPECT_TRUE(player.HasDeviceFailed());
        EXPECT_EQ(player.GetError(), unsigned(WAVE_LOST));
        EXPECT_EQ(player.GetErrorText(),
                  "The wave output device was lost: the sound server stopped or the device was removed.");
        EXPECT_EQ(wave->OpenOutputs(), 0u);
        EXPECT_EQ(player.GetPosition(), 500u);

        // While the server is away nothing plays, and the error says it cannot be reached (told by the first open:
        // no other format is tried); once it is back, playback works and the loss is forgotten.
        const std::size_t attempts = wave->OutputAttempts().size();
        EXPECT_FALSE(player.Play());
        EXPECT_EQ(player.GetError(), unsigned(WAVE_UNREACHABLE));
        EXPECT_EQ(
            player.GetErrorText(),
            "The wave output device cannot be reached: its sound server does not run or the device is not there.");
        EXPECT_EQ(wave->OutputAttempts().size(), attempts + 1);
        wave->ServerLost = false;
        owner.Received.clear();
        wave->ClearPlayed();
        ASSERT_TRUE(player.Play()) << player.GetErrorText();
        EXPECT_FALSE(player.HasDeviceFailed());
        PlayTo(wave, player, 2000);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }));
        EXPECT_FALSE(player.HasDeviceFailed());
        EXPECT_EQ(wave->Played(), Expected(path, {22050, 1, 16}, 500, 2000));
    }
}

// A sound server that stops answering while a file plays or waits paused: Stop and Close return all the same (the
// device is let go within the stop bound), no end message comes; Play and Pause open nothing meanwhile and say why,
// trying one format only; once the server answers playback works again.
TEST_F(WavePlayerTest, StopAndCloseReturnWhenTheServerStopsAnswering)
{
    const std::string hung = "The wave output device stopped answering: its sound server does not respond.";
    TWaveBoundsScope bound(1000);
    wave->ManualOutput = true;
    const std::string path = MakeFile(22050, 22050 * 2);
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(path.c_str()));
    ASSERT_TRUE(player.Play());
    PlayTo(wave, player, 500);
    wave->Hold();
    player.Stop(true);
    EXPECT_EQ(player.GetState(), TWavePlayer::Opened);
    EXPECT_EQ(wave->BlockedStops(), 1u);
    EXPECT_EQ(wave->OpenOutputs(), 0u);
    const unsigned waiting = GetWaveAccessesWaiting();
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetErrorText(), hung);
    EXPECT_FALSE(player.Pause());
    EXPECT_EQ(player.GetErrorText(), hung);
    EXPECT_EQ(wave->BlockedOpens(), 1u);
    wave->Answer();
    ASSERT_TRUE(wave->WaitForStopsFinishedAfterBlocking(1, 5000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
    EXPECT_EQ(wave->OutputAttempts().size(), 2u); // the one of the take, and the one that answered late
    EXPECT_EQ(wave->OpenOutputs(), 0u);

    ASSERT_TRUE(player.Pause());
    wave->Hold();
    player.Close();
    EXPECT_EQ(player.GetState(), TWavePlayer::NoFile);
    EXPECT_EQ(wave->BlockedStops(), 1u);
    wave->Answer();
    ASSERT_TRUE(wave->WaitForStopsFinishedAfterBlocking(2, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.Received.empty());

    wave->ClearPlayed();
    ASSERT_TRUE(player.Open(path.c_str()));
    ASSERT_TRUE(player.Play()) << player.GetErrorText();
    PlayTo(wave, player, 2000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !owner.Received.empty(); }));
    EXPECT_EQ(wave->Played(), Expected(path, {22050, 1, 16}, 0, 2000));
}

TEST_F(WavePlayerTest, RangeEndBeforeThePositionRestartsAtTheRangeStart)
{
    wave->ManualOutput = true;
    const std::string path = MakeFile(22050, 22050 * 2);
    TWavePlayer player;
    player.SetOwner(&owner);
    ASSERT_TRUE(player.Open(path.c_str()));
    player.SetRangeStart(100);
    player.SetPosition(1900); // at or after the range end below: playing starts at the range start
    player.SetRangeEnd(1800);
    ASSERT_TRUE(player.Play());
    PlayTo(wave, player, 600);
    player.SetRangeEnd(400);
    EXPECT_EQ(player.GetPosition(), 100u);
    EXPECT_EQ(player.GetState(), TWavePlayer::Playing);
    wave->ClearPlayed();
    PlayTo(wave, player, 400);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        wave->Consume(1000);
        return !owner.Received.empty();
    }));
    EXPECT_EQ(wave->Played(), Expected(path, {22050, 1, 16}, 100, 400));
}

TEST_F(WavePlayerTest, ASilentDeviceIsResynchronisedWithoutLosingAudio)
{
    // No buffer comes back for longer than the player waits: it flushes the device and refills from
    // where the device says it is (in whole ms), so the audio goes on where it stopped. The device
    // may also have played on after the player gave up waiting and before it looked.
    for (const unsigned playedOn : {0u, 4410u}) {
        TVirtualWaveScope device;
        device->ManualOutput = true;
        const std::string path = MakeFile(22050, 22050);
        std::atomic<bool> hookRan{false};
        TWavePlayer player;
        player.SetOwner(&owner);
        owner.Received.clear();
        ASSERT_TRUE(player.Open(path.c_str()));
        ASSERT_TRUE(player.Play());
        PlayTo(device, player, 130); // part of the first buffer
        const size_t before = device->Played().size();
        const unsigned resets = device->OutputResets();
        // The playback thread first asks the position when its wait has timed out: the device plays
        // on right then.
        if (playedOn)
            device->SetPositionHook([&] {
                if (!hookRan.exchange(true))
                    device->Consume(playedOn);
            });
        // Otherwise nothing is played until the player has flushed the device, however late its
        // thread gets to notice the time-out.
        ASSERT_TRUE(device->WaitForOutputResets(resets + 1, TWavePlayer::WaitMs + 30000)) << playedOn;
        device->SetPositionHook({});
        const size_t heard = before + playedOn;
        ASSERT_EQ(device->Played().size(), heard) << playedOn;
        EXPECT_EQ(player.GetPosition(), heard * 1000 / 44100) << playedOn;
        ASSERT_TRUE(ProcessEventsUntil([&] {
            device->Consume(4410);
            return !owner.Received.empty();
        }));
        const auto played = device->Played();
        const auto all = Expected(path, {22050, 1, 16}, 0, 1000);
        const size_t resume = heard * 1000 / 44100 * 22050 / 1000 * 2;
        EXPECT_LT(heard - resume, 44u) << playedOn; // less than 1 ms is heard twice
        EXPECT_TRUE(std::equal(played.begin(), played.begin() + heard, all.begin())) << playedOn;
        EXPECT_EQ(std::vector<unsigned char>(played.begin() + heard, played.end()),
                  std::vector<unsigned char>(all.begin() + resume, all.end()))
            << playedOn;
    }
}

TEST_F(WavePlayerTest, DevicesAndMissingDevices)
{
    wave->Outputs = 2;
    EXPECT_EQ(GetWaveOutDeviceCount(), 3u);
    EXPECT_EQ(GetWaveOutDeviceName(0), "Wave Mapper");
    EXPECT_EQ(GetWaveOutDeviceName(2), "Virtual Output 2");
    EXPECT_EQ(FindWaveOutDevice("Virtual Output 2"), 2u);
    EXPECT_EQ(FindWaveOutDevice("virtual output 2"), 0u);

    TWavePlayer player;
    EXPECT_FALSE(player.SetDevice(3));
    EXPECT_EQ(player.GetErrorText(), "Device ID out of range.");
    EXPECT_TRUE(player.SetDeviceByName("Virtual Output 1"));
    EXPECT_EQ(player.GetDeviceId(), 0);

    // No device at all: the mapper fails with "no driver", never a crash.
    wave->Outputs = 0;
    ASSERT_TRUE(player.SetDevice(0));
    ASSERT_TRUE(player.Open(MakeFile(22050, 1).c_str()));
    EXPECT_EQ(player.GetLength(), 1u); // one frame is 1 ms, rounded up
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetError(), unsigned(WAVE_NODRIVER));
    EXPECT_EQ(player.GetErrorText(), "There is no wave output device.");
    EXPECT_EQ(WaveErrorText(WAVE_NODRIVER, false), "There is no wave input device.");
    EXPECT_EQ(WaveErrorText(99, true), "Unknown sound device error 99.");

    // The program in German says it in German, for output and input devices alike.
    TempDir german;
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", german.file("translate.txt"));
    ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
    EXPECT_EQ(player.GetErrorText(), "Es gibt kein Wave-Ausgabegerät.");
    EXPECT_EQ(WaveErrorText(WAVE_NODRIVER, false), "Es gibt kein Wave-Eingabegerät.");
    LoadMessageTable("", "");
}

TEST_F(WavePlayerTest, TheRealBackendWithoutHardwareReportsAFailure)
{
    SetWaveBackend(MakeRtAudioWaveBackend());
    TWavePlayer player;
    ASSERT_TRUE(player.Open(MakeFile(22050, 2205).c_str()));
    if (GetWaveOutDeviceCount() == 1) {
        EXPECT_FALSE(player.Play());
        EXPECT_FALSE(player.GetErrorText().empty());
    }
    player.Close();
}

} // namespace
