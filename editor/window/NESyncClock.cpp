#include "editor/window/NESyncClock.h"

#include <chrono>

int64_t TNESyncPlayTimeManager::TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TNESyncPlayTimeManager::SetAudioPosition(int32_t samples)
{
    // Samples at 22050 per second to ms, truncating.
    AudioBase.store(int64_t(samples) * 1000 / 22050 - TickMs(), std::memory_order_relaxed);
}

unsigned TNESyncPlayTimeManager::GetRawTime()
{
    const int64_t now = TickMs();
    if (Mode.load(std::memory_order_relaxed) == AudioAndMidiMode)
        return unsigned(uint64_t(now + AudioBase.load(std::memory_order_relaxed)));
    return unsigned(uint64_t(now));
}
