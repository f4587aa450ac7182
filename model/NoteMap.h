// The note-level map: the working surface of note building in recognition. Frames of 84 band
// levels, each level with a mark telling whether a note already covers it, and per-frame statistics.
#pragma once

#include "foundation/Ptr.h"

#include <cstdint>
#include <vector>

class HSpectralBar;
class TNote;
class TNotes;

// One frame of the map.
struct hnmap {
    static constexpr int Bands = 84;
    static constexpr int16_t EmptyLevel = -32000;

    int16_t level[Bands]; // band = MIDI note - 24
    int16_t mark[Bands];  // 0 free; 256..383 a note sounds (by velocity), | 0x200 its onset; 1024 a map note
    int peak = 0;         // index of the strongest band (FindPeak)
    float energy = 0;     // 500 * ln(sum of exp(level / 500)) (hfnmap::ComputeStats)
    float mean = 0;       // mean level (hfnmap::ComputeStats)

    hnmap();
    void FillEmpty();
    // Copies the 84 levels, clears the marks and the statistics.
    void SetLevels(const int16_t levels[Bands]);
    // The same from a spectral frame; levels missing from a short frame stay empty.
    void SetLevels(const HSpectralBar& bar);
    void ClearStats();
    // Index of the highest level; the lowest band wins among equal levels.
    int FindPeak();
};

class hfnmap {
public:
    TPtr<TNotes> notes; // the notes made through the map; empty until the first one
    std::vector<hnmap> frames;
    double frameStep = 0; // samples at 22050 Hz per frame
    int maxPeakLevel = 0; // highest peak level over all frames (ComputeStats)

    virtual ~hfnmap();

    // Starts over with count empty frames.
    void SetFrameCount(unsigned count);
    void ClearStats() { maxPeakLevel = 0; }
    // Adds a note to the map's notes (marked as made from the map) and paints it.
    void AddNote(int begin, int end, int pitch, int level, int patch, int track, int channel);
    // Writes the note's marks on the frames it covers; positions that lie up to one sample before a
    // frame start (frame starts truncated to whole samples) count as that frame. Parts of a note outside the frames,
    // and notes of a pitch outside the 84 bands, write nothing.
    void PaintNote(const TNote& note);
    void ComputeStats();
    // Shifts every level so that the strongest of the map is 0, and clips at -6000.
    void Normalize();
};
