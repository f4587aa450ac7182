// The sync clock the notes player reads on its timer thread while the window thread feeds it: built
// under ThreadSanitizer as well, where a shared value that is not atomic is reported.
#include "editor/window/NESyncClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(NESyncClockTest, TheTimerThreadReadsOnlyWhatTheWindowThreadPublished)
{
    TNESyncPlayTimeManager clock;
    clock.SetPlayMode(TNESyncPlayTimeManager::AudioAndMidiMode);
    clock.SetAudioPosition(22050 * 60);
    std::atomic<bool> done{false};
    std::atomic<unsigned> lowest{~0u};
    std::thread timer([&] {
        while (!done.load()) {
            const unsigned t = clock.GetRawTime();
            if (t < lowest.load())
                lowest.store(t);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        clock.SetAudioPosition(22050 * 60 + i * 22);
        clock.SetPlayMode(TNESyncPlayTimeManager::AudioAndMidiMode);
    }
    done = true;
    timer.join();
    // In audio + MIDI mode the clock reads the audio position (from 60 s on) and runs on from it.
    EXPECT_GE(lowest.load(), 60000u);
    EXPECT_LT(clock.GetRawTime(), 70000u);
    // Otherwise it is the tick count.
    clock.SetPlayMode(0);
    const int64_t tick = TNESyncPlayTimeManager::TickMs();
    EXPECT_LE(int64_t(clock.GetRawTime()) - int64_t(unsigned(uint64_t(tick))), 1000);
}
