// The note preview player: sounds single notes through the MIDI output device named in the general
// options, either for the note's own duration (a preview) or switched on and off by the caller. The
// device opens with the first note and closes by itself 300 ms after the last previewed note ended; a device that went
// away meanwhile (its sound server stopped) is opened anew by the next note.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "model/Notes.h"
#include "platform/TimerService.h"

class TNoteMIDIStream {
public:
    struct MIDINoteAttrib {
        uint8_t Pitch = 0;
        uint8_t Channel = 0; // 1 … 16 for a note; a close entry carries none
        uint8_t Close = 0;   // set: the entry that closes the device
    };

    class TAutoMutex {
    public:
        explicit TAutoMutex(TNoteMIDIStream& stream) : Guard(stream.Section) {}

    private:
        std::lock_guard<std::recursive_mutex> Guard;
    };

    TNoteMIDIStream() = default;
    ~TNoteMIDIStream();
    TNoteMIDIStream(const TNoteMIDIStream&) = delete;
    TNoteMIDIStream& operator=(const TNoteMIDIStream&) = delete;

    // Sounds the note for its duration; throws runtime_error when the device cannot be opened.
    void PlayNote(const TSimpleNote& note);
    // Switches the note on (opening the device when needed; nothing when that fails).
    void StartNote(const TSimpleNote& note);
    void StopNote(const TSimpleNote& note);
    // Switches pending notes off at once and gives the device back.
    void Close();

    // Timer tick (on the timer thread).
    void OnTimer(unsigned id);

    bool IsOpen();
    size_t PendingCount();

private:
    bool Open();

    std::recursive_mutex Section;
    TTimerTarget TimerTarget;
    bool IsDeviceOpen = false;
    unsigned Device = 0;
    int Slot = -1;
    unsigned Period = 0;
    std::map<unsigned, MIDINoteAttrib> Pending;
};
