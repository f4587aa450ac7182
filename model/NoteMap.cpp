/*
 * Holds band levels frame by frame, paints notes over them and measures them. SetFrameCount comes
 * first, then the levels; frameStep must be positive before notes are painted, or no marks are
 * written. AddNote stores a note and marks its frames at once. Normalize runs ComputeStats itself,
 * since it shifts by the peak found there.
 */
#include "model/NoteMap.h"

#include "model/Notes.h"
#include "model/SpectralMatrix.h"

#include <algorithm>
#include <cmath>

hnmap::hnmap()
{
    FillEmpty();
    std::fill(std::begin(mark), std::end(mark), int16_t(0));
}

void hnmap::FillEmpty()
{
    std::fill(std::begin(level), std::end(level), EmptyLevel);
}

void hnmap::SetLevels(const int16_t levels[Bands])
{
    std::copy(levels, levels + Bands, level);
    std::fill(std::begin(mark), std::end(mark), int16_t(0));
    ClearStats();
}

void hnmap::SetLevels(const HSpectralBar& bar)
{
    FillEmpty();
    std::copy_n(bar.begin(), std::min<size_t>(bar.size(), Bands), level);
    std::fill(std::begin(mark), std::end(mark), int16_t(0));
    ClearStats();
}

void hnmap::ClearStats()
{
    peak = 0;
    energy = 0;
    mean = 0;
}

int hnmap::FindPeak()
{
    peak = int(std::max_element(std::begin(level), std::end(level)) - std::begin(level));
    return peak;
}

hfnmap::~hfnmap() = default;

void hfnmap::SetFrameCount(unsigned count)
{
    frames.clear();
    frames.resize(count);
}

void hfnmap::AddNote(int begin, int end, int pitch, int level, int patch, int track, int channel)
{
    if (notes.IsEmpty())
        notes = TPtr<TNotes>::New();
    TNote* note = notes->AddNote(uint32_t(begin), uint32_t(end), uint8_t(pitch), level, uint8_t(patch), uint8_t(track),
                                 uint8_t(channel));
    // Flagged before painting, because PaintNote chooses the mark value by it.
    note->SetFlag(TNoteFlags::fMapMark, true);
    PaintNote(*note);
}

void hfnmap::PaintNote(const TNote& note)
{
    const unsigned pitch = note.GetPitch();
    if (pitch >= unsigned(hnmap::Bands) || !(frameStep > 0) || frames.empty())
        return;
    const double begin = note.GetBegin();
    // Note positions are frame starts truncated to whole samples, up to one sample before the frame
    // itself: the first frame is the last one whose truncated start is not after the begin, and the
    // length may lack one sample of whole frames.
    const double first = std::ceil((begin + 1) / frameStep) - 1;
    // With frameStep 2.5, frames 2 and 3 start at 5 and 7.5, truncated to 5 and 7. A note 5..7
    // gets first = ceil(6 / 2.5) - 1 = 2 and count = trunc(3 / 2.5) = 1; without the added sample
    // count would be 0.
    const double count = std::trunc((double(note.GetEnd()) - begin + 1) / frameStep);
    const int16_t value =
        note.HasFlag(TNoteFlags::fMapMark | TNoteFlags::fMark2) ? int16_t(1024) : int16_t(256 + note.GetVelocity());
    const double frameCount = double(frames.size());
    if (first >= frameCount)
        return;
    const size_t from = size_t(first);
    const size_t to = size_t(std::clamp(first + count, first, frameCount));
    for (size_t i = from; i < to; ++i)
        frames[i].mark[pitch] = value;
    // Set even when the note spans no whole frame and the loop wrote nothing. Velocity 100 paints
    // 356, which becomes 868 here.
    frames[from].mark[pitch] = int16_t(frames[from].mark[pitch] | 0x200);
}

void hfnmap::ComputeStats()
{
    maxPeakLevel = hnmap::EmptyLevel;
    for (hnmap& f : frames) {
        const int p = f.FindPeak();
        float sum = 0;
        int total = 0;
        for (int b = 0; b < hnmap::Bands; ++b) {
            // Even EmptyLevel adds exp(-64), which a float still holds, so the sum stays above 0
            // and its logarithm finite.
            sum += float(std::exp(f.level[b] * 2 * 0.001));
            total += f.level[b];
        }
        f.energy = float(0.5 * std::log(sum) * 1000);
        maxPeakLevel = std::max(maxPeakLevel, int(f.level[p]));
        f.mean = float(total * (1.0 / 84));
    }
}

void hfnmap::Normalize()
{
    ComputeStats();
    for (hnmap& f : frames) {
        for (int16_t& l : f.level)
            l = int16_t(std::max(int(l) - maxPeakLevel, -6000));
        // Shifting all levels by a constant shifts energy and mean by the same, so neither is
        // recomputed; both leave the clipping at -6000 out of account.
        f.energy -= float(maxPeakLevel);
        f.mean -= float(maxPeakLevel);
    }
    maxPeakLevel = 0;
}
