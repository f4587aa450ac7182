// The recording of live recognition: TRTRecording (a note output, realtime/NoteOut.h) keeps the
// recognised notes as timed MIDI messages. A note not longer than the minimum note length is
// dropped, a re-onset of a band within the minimum gap after its release continues the old note,
// and every note's velocity comes from the loudest detector level seen while it sounded.
// MessagesToNotes and MessagesToNoteLayers convert the messages into notes.
//
// Times are signed 64-bit samples since the recording started, at the rate the recording was made
// at (GetRate). The time line continues over stops and starts; when the recorder's clock was set
// back or its rate changed since (a detector change), the recording carries its time line over:
// earlier messages are rescaled to the new rate and the new part continues where the old one
// stopped, so that times never go negative and never mix two rates.
#pragma once

#include "realtime/NoteOut.h"

#include <cstdint>
#include <vector>

class TNotes;

struct TMidiMessageItem {
    int64_t Time;
    uint32_t Message;
};
using TMidiMessageArray = std::vector<TMidiMessageItem>;

struct TNoteRecorderRecItem {
    int64_t Time;
    uint32_t Message;
    float Level;
};

class TRTRecording : public TmtNoteOut {
public:
    TRTRecording();

    void NoteOn(int band) override;
    void NoteOff(int band) override;
    // The flush: finishes every band and appends the pending notes, whether active or not.
    void AllNotesOff() override;
    void Update() override;
    void SendMessage(uint32_t message) override;
    void DoStart() override;
    void DoStop() override;

    // Forgets the time line and empties the messages (interface thread, while inactive).
    void Clear();
    // Samples since the recording started (0 before it started).
    int64_t Elapsed() const;
    const TMidiMessageArray& GetMessages() const { return Messages; }
    // The rate of the recorded times (0 before the first start).
    int GetRate() const { return Rate; }

private:
    struct TBandRecord {
        int State; // 0 idle, 1 sounding, 2 released
        int64_t Onset;
        int64_t Release;
    };
    void StartTimeLine();
    void FinishBand(int band);

    TBandRecord Bands[128] = {};
    float Peak[128] = {};
    std::vector<TNoteRecorderRecItem> Pending;
    TMidiMessageArray Messages;
    bool Started = false;
    int64_t StartClock = 0;
    unsigned Epoch = 0;
    int Rate = 0;
    int64_t StoppedAt = 0; // elapsed time at the last stop
};

// Adds the notes of the messages (times in samples at `rate`) to the collection, all on `track`.
void MessagesToNotes(const TMidiMessageArray& messages, TNotes& notes, int track, int rate);
// The same with the notes spread over `layers` tracks (1..9) by velocity, the loudest on track 1.
void MessagesToNoteLayers(const TMidiMessageArray& messages, TNotes& notes, int layers, int rate);
