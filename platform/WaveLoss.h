// The loss rule: which of a sound library's words say that a device is lost or cannot be reached, and a stream that
// runs far ahead of real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Whether a sound library's warning says that the device is lost: a read or a write that failed, a connection to the
// sound server that ended, a device that was removed, an overrun or underrun the library could not recover from. An
// overrun or underrun it recovered from is no loss: the stream goes on.
bool IsDeviceLostWarning(const std::string& text);

// Watches the frames a stream's callback hands over against the time. A device never delivers (or takes) more than
// real time allows, give or take its clock's drift and its buffering (five seconds); a stream whose sound server
// went away is called again at once with its old buffer and runs far ahead. Not thread-safe: its queue's lock guards
// it.
class TStreamWatch {
public:
    using TClock = std::chrono::steady_clock;

    explicit TStreamWatch(unsigned rate) : rate(rate) {}
    // One callback of `frames` frames at `now`; false when the stream has run too far ahead of real time. The first
    // callback after a Restart starts the clock.
    bool Pass(unsigned frames, TClock::time_point now = TClock::now());
    void Restart();

private:
    unsigned rate;
    bool started = false;
    TClock::time_point start;
    std::uint64_t frames = 0;
    unsigned largest = 0; // the largest callback so far, for a device with large buffers
};

// Whether a sound library's complaints about a device that would not open (or list) say that the device or its sound
// server cannot be reached: a server that does not run or refuses the connection, a device that is not there.
// Other failures (a busy device, a format it refuses) are not.
bool IsUnreachableDeviceError(const std::string& text);
