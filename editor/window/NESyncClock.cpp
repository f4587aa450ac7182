#include "editor/window/NESyncClock.h"

#include <chrono>

int64_t TNESyncPlayTimeManager::TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TNESyncPlayTimeManager::SetAudioPosition(int32_t samples)
{
    // Samples at 22050 per second to ms, truncating. Released with the tick it was taken at, so that a
    // reader that sees it reads a tick no earlier.
    AudioBase.store(int64_t(samples) * 1000 / 22050 - TickMs(), std::memory_order_release);
}

unsigned TNESyncPlayTimeManager::GetRawTime()
{
    if (Mode.load(std::memory_order_relaxed) == AudioAndMidiMode) {
        // The snapshot first, then the tick: read the other way round, a snapshot taken meanwhile would
        // put the time before the audio position it was taken at.
        const int64_t base = AudioBase.load(std::memory_order_acquire);
        return unsigned(uint64_t(TickMs() + base));
    }
    return unsigned(uint64_t(TickMs()));
}
