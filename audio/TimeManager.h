// ITimeManager: an outside clock for the notes player, in milliseconds. Start restarts the clock and
// returns its reading; GetTime returns the current reading. The latency clocks implement it so that
// MIDI playback can follow audio playback.
#pragma once

class ITimeManager {
public:
    virtual unsigned Start() = 0;
    virtual unsigned GetTime() = 0;

protected:
    ~ITimeManager() = default; // never deleted through this interface
};
