// The clock that makes the notes player follow the audio window in audio + MIDI mode.
#pragma once

#include "audio/Latency.h"

#include <atomic>
#include <cstdint>

// In audio + MIDI mode it reads the audio position in ms, else the tick count. The window thread
// stores the audio position it polls (a snapshot with the tick at which it was taken); the notes
// player's timer thread extrapolates from it and touches nothing else, so the two threads share only
// atomics.
class TNESyncPlayTimeManager final : public TLatencyTimeManager {
public:
    static constexpr int AudioAndMidiMode = 3;

    ~TNESyncPlayTimeManager() = default;
    // Timer thread.
    unsigned GetRawTime() override;
    // Window thread.
    void SetPlayMode(int mode) { Mode.store(mode, std::memory_order_relaxed); }
    void SetAudioPosition(int32_t samples);
    static int64_t TickMs();

private:
    std::atomic<int> Mode{0};
    std::atomic<int64_t> AudioBase{0}; // audio position in ms minus the tick at the snapshot
};
