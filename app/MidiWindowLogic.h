// What the MIDI document window decides without a window: the slider's scale, the edits of the
// whole document (transpose, set instrument), and the clock that keeps MIDI playback in step with
// the audio window's playback.
#pragma once

#include "audio/Latency.h"
#include "model/Notes.h"

#include <cstdint>
#include <functional>

// The length of the notes in milliseconds: samples at 22050 Hz * 1000 / 22050, truncated.
int MidiLengthMs(const TNotes& notes);
// Shortest MIDI document a window opens (ms).
constexpr int MinMidiLengthMs = 100;

// The position slider: one step per 50 ms; ticks every 200 steps above 39999 ms, else every 20.
struct TMidiSliderScale {
    int Maximum = 0;
    int TickFrequency = 20;
};
TMidiSliderScale GetMidiSliderScale(int lengthMs);
// The position in ms of a slider position (trunc(length * position / maximum)); 0 for maximum 0.
int SliderToMs(int lengthMs, int position, int maximum);

// Transposing: every note not on channel 10 gets pitch (pitch + shift) mod 256; afterwards every
// note whose pitch is above 83 is deleted. Returns the number of deleted notes.
int TransposeNotes(TNotes& notes, int shift);
// How many notes a transposition by shift would delete (channel 10 notes never move).
int CountNotesLeavingRange(const TNotes& notes, int shift);

// The programme shared by every note (the first note's, compared with all); 128 when the notes
// use several programmes or there are none.
int CommonProgramme(const TNotes& notes);
// Writes the programme into every note (a plain field write).
void SetAllProgrammes(TNotes& notes, uint8_t programme);

// The MIDI window's sync clock: while the window's sync flag is set, the audio player's position
// (samples converted to ms), else the system tick count (the timer service's clock). The latency
// options are applied by the base.
class TMIDISyncPlayTimeManager final : public TLatencyTimeManager {
public:
    TMIDISyncPlayTimeManager(std::function<bool()> isSync, std::function<int()> wavePlayerPosition)
        : IsSync(std::move(isSync)), WavePlayerPosition(std::move(wavePlayerPosition))
    {
    }
    unsigned GetRawTime() override;

private:
    std::function<bool()> IsSync;
    std::function<int()> WavePlayerPosition; // samples at 22050 Hz
};
