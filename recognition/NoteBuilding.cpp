/*
 * Turns a map of band levels over time into notes. BuildNotes runs the steps in a fixed order,
 * since each works on what the one before left in the map: equaliser, bass shift, normalising,
 * PickPeaks, AssignNoteVoices. The voice number from AssignNoteVoices is a loudness rank among
 * overlapping notes, which lets BuildNotes cut the polyphony by comparing track numbers. Notes
 * carry fMapMark until that cut confirms them, and those still marked are deleted.
 */
#include "recognition/NoteBuilding.h"

#include "foundation/AlgData.h"
#include "model/NoteMap.h"
#include "model/Notes.h"
#include "recognition/NoteFrequencies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int FillValue = -32768;
constexpr std::uint32_t Unconfirmed = TNoteFlags::fMapMark | TNoteFlags::fMark2;

int MinDurationSamples(const halgdat& settings)
{
    // Converts milliseconds to samples at 22050 per second, rounding down: 50 gives 1102.
    return settings.NotesMinDuration.GetValue() * 22050 / 1000;
}

} // namespace

void ApplyEqualizerToMap(hfnmap& map, const halgdat& settings)
{
    int weights[BandCount];
    settings.GetEqualizerWeights(weights);
    int offsets[hnmap::Bands];
    // Levels are logarithmic, so weighting becomes an addition. Weight 1000 gives offset 0, 500
    // gives -693 and 0 gives -11512; the small constant keeps the logarithm finite.
    for (int k = 0; k < hnmap::Bands; ++k)
        offsets[k] = int(std::trunc(std::log(weights[k] * 0.001 + 0.00001) * 1000));
    for (hnmap& frame : map.frames) {
        // The sum is formed as int and clamped before narrowing, so it cannot wrap around. The
        // lower limit also lifts cells at the fill value to -32000 or more.
        for (int k = 0; k < hnmap::Bands; ++k)
            frame.level[k] = std::int16_t(std::clamp(frame.level[k] + offsets[k], -32000, 32767));
        frame.FindPeak();
    }
}

void ApplyBassShift(hfnmap& map, int bassShift)
{
    const double step = map.frameStep;
    const double count = double(map.frames.size());
    for (int k = 0; k < hnmap::Bands; ++k) {
        // The shift is inversely proportional to the frequency: bassShift 1 moves band 0 (32.70
        // Hz) by 107 samples and band 83 by 0.
        const int shift = int(std::trunc(bassShift * 0.04 * 22050 / (0.25132 * NoteFrequencies[k])));
        for (std::size_t i = 0; i < map.frames.size(); ++i) {
            const double x = (double(i) * step + shift) / step;
            // Reads from a later frame of the same array. This works in place because frames are
            // visited in ascending order and bassShift is expected not to be negative, so the
            // source is not yet overwritten. With a step of 50 samples, a shift of 107 reads two
            // frames ahead. Frames whose source lies past the end get a low level.
            map.frames[i].level[k] = x < count ? map.frames[std::size_t(x)].level[k] : std::int16_t(-6000);
        }
    }
}

void PickPeaks(hfnmap& map, const halgdat& settings)
{
    const int frameCount = int(map.frames.size());
    const double step = map.frameStep;
    const int minDuration = MinDurationSamples(settings);
    const double velocityScale = std::exp(settings.NotesVelocityRange.GetValue() * 0.125);
    const int minVelocity = settings.NotesMinVelocity.GetValue();
    const int patch = settings.NotesMusicPatch.GetValue();
    std::vector<int> candidates;
    for (int i = 0; i < frameCount; ++i) {
        const hnmap& frame = map.frames[std::size_t(i)];
        const int c = *std::max_element(std::begin(frame.level), std::end(frame.level));
        // A candidate must be within 1600 of the frame's loudest band and above -4000. A maximum
        // of -500 sets the threshold to -2100; a maximum of -4000 or less yields no candidate.
        const int threshold = std::max(c - 1600, -4000);
        candidates.clear();
        for (int k = 0; k < hnmap::Bands; ++k) {
            const int l = frame.level[k];
            // Equal neighbours both pass, so a flat top gives several candidates; the outermost
            // bands are compared with their one neighbour.
            if (l > threshold && (k == 0 || l >= frame.level[k - 1]) &&
                (k == hnmap::Bands - 1 || l >= frame.level[k + 1]))
                candidates.push_back(k);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&frame](int a, int b) { return frame.level[a] < frame.level[b]; });
        for (int k : candidates) {
            if (map.frames[std::size_t(i)].mark[k] != 0)
                continue;
            const int l0 = frame.level[k];
            // f is the highest level so far, h the lowest since frame i, g the frame of that
            // lowest level and e the last frame accepted.
            int f = l0, h = l0, g = i, e = i;
            int last = l0;
            for (int o = i + 1; o < frameCount; ++o) {
                const hnmap& next = map.frames[std::size_t(o)];
                const int d = next.level[k];
                const int energy = int(std::trunc(next.energy));
                last = d;
                // The note ends when the band falls 2500 below its peak or 3000 below the frame's
                // energy, or when it climbs 1500 above its lowest level, which is taken as a new
                // attack.
                if (d <= f - 2500 || d <= energy - 3000 || d >= h + 1500)
                    break;
                if (d < h) {
                    h = d;
                    g = o;
                }
                f = std::max(f, d);
                e = o;
            }
            // After a new attack the end moves back to the lowest frame. For levels -500, -1800,
            // -200 the last one reaches -1800 + 1500, so the note ends at the -1800 frame and the
            // rise is left for another note.
            if (last >= h + 1500)
                e = g;
            int s = i;
            // Going back, the limits are tighter (1500 and 2000) and a marked cell stops the
            // search. f carries on from the forward pass, so it ends as the highest level of the
            // whole run.
            for (int t = i - 1; t >= 0; --t) {
                const hnmap& before = map.frames[std::size_t(t)];
                const int u = before.level[k];
                if (u <= f - 1500 || u <= int(std::trunc(before.energy)) - 2000 || before.mark[k] != 0)
                    break;
                f = std::max(f, u);
                s = t;
            }
            if (minDuration > (e - s + 1) * step)
                continue;
            // A scale above 1 moves negative levels further from 0, which widens the spread
            // between loud and quiet notes.
            const int level = int(std::trunc(f * velocityScale));
            if (LevelToVelocity(level) < minVelocity)
                continue;
            map.AddNote(int(std::trunc(s * step)), int(std::trunc(e * step)), k, level, patch, 255, 255);
        }
    }
}

void AssignNoteVoices(hfnmap& map, const halgdat& settings)
{
    TNoteArray all;
    if (map.notes)
        map.notes->GetAllNotes(all);
    // Loudest first; equal levels in begin order, then by pitch (the notes object's own order of equal
    // begins is not fixed from run to run).
    std::stable_sort(all.begin(), all.end(), [](const TNote* a, const TNote* b) {
        if (a->Level != b->Level)
            return a->Level > b->Level;
        if (a->GetBegin() != b->GetBegin())
            return a->GetBegin() < b->GetBegin();
        return a->GetPitch() < b->GetPitch();
    });
    TPtr<TNotes> placed;
    CreateNotesFromSettings(settings, placed);
    const std::uint32_t minDuration = std::uint32_t(MinDurationSamples(settings));
    TNoteArray overlapping;
    for (const TNote* note : all) {
        if (note->GetDuration() < minDuration)
            continue;
        // Must come before the copy is added, or the note would find itself and block a track.
        placed->GetNotesInRange(overlapping, note->GetBegin(), note->GetEnd());
        bool used[84] = {};
        for (const TNote* other : overlapping)
            if (other->GetTrack() >= 1 && other->GetTrack() <= 83)
                used[other->GetTrack()] = true;
        TNote* copy = placed->AddNoteCopy(*note);
        // Takes the lowest free track. Three notes sounding together get tracks 1, 2 and 3 from
        // loudest to quietest, and channels 1, 1 and 2. With tracks 1 to 83 taken, the copy's
        // track is left unchanged.
        int track = 1;
        while (track <= 83 && used[track])
            ++track;
        if (track <= 83)
            copy->SetTrack(std::uint8_t(track));
        copy->Channel = std::uint8_t((copy->GetTrack() + 1) / 2);
        copy->SetFlag(TNoteFlags::fMapMark, true);
    }
    // Replaced at the end, because the loop still reads notes of the old object.
    map.notes = placed;
}

void BuildNotes(hfnmap& map, const halgdat& settings)
{
    // Must be tested before the equaliser runs, since its clamp removes the fill value from the
    // cells.
    bool hasLevel = false;
    for (const hnmap& frame : map.frames)
        for (std::int16_t l : frame.level)
            hasLevel = hasLevel || l != FillValue;

    ApplyEqualizerToMap(map, settings);
    ApplyBassShift(map, settings.PitchAdvSensorsBassShift.GetValue());
    CreateNotesFromSettings(settings, map.notes);
    map.Normalize();
    const int method = settings.NotesMethod.GetValue();
    if (method == 1)
        throw std::runtime_error("Sorry, this Pitch to MIDI method is not supported any more.");
    if (method != 2)
        throw std::invalid_argument("Unknown Note Determination method set");
    // Without a single level every normalised cell would be 0 and a candidate: no notes instead.
    if (!hasLevel)
        return;

    PickPeaks(map, settings);
    AssignNoteVoices(map, settings);

    const int polyphony = settings.NotesPeakPolyphony.GetValue();
    TNoteArray all;
    map.notes->GetAllNotes(all);
    for (TNote* note : all) {
        // With a polyphony of 2, tracks 1 and 2 are confirmed and painted into the map, while
        // track 3 keeps its mark and is deleted below.
        if (note->HasFlag(TNoteFlags::fMapMark) && note->GetTrack() <= polyphony) {
            note->SetFlag(Unconfirmed, false);
            map.PaintNote(*note);
        }
    }
    for (TNote* note : all) {
        if (note->HasFlag(Unconfirmed) || note->GetTrack() > 100)
            note->Delete();
        else
            note->SetFlag(TNoteFlags::fVisible, true);
    }
    // Comes last because the cut above needs the separate track numbers. The list is fetched
    // again, as the old one still names deleted notes.
    if (settings.NotesSingleTrack.GetValue() != 0) {
        map.notes->GetAllNotes(all);
        for (TNote* note : all) {
            note->SetTrack(1);
            note->Channel = 1;
        }
    }
}
