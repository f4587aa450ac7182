/*
 * Checks note recognition at two levels. The fixture tests render synthetic audio, pass it through
 * Recognize and then inspect the returned notes together with the matrix and notes that the run
 * leaves in the fixture. The NoteBuilding tests skip audio: they fill a map of levels by hand,
 * call BuildNotes on it and read the result from the map's notes, which FrameSpans turns back into
 * frame numbers. Positions are in samples, and a default frame is 220.5 of them, or 10 ms.
 */
#include "recognition/AdvSensRecognizer.h"

#include "audio/Hwav.h"
#include "model/NoteMap.h"
#include "model/Notes.h"
#include "recognition/Features.h"
#include "recognition/NoteBuilding.h"
#include "tests/recognition/RecognitionRun.h"

#include <gtest/gtest.h>

using namespace zarn;

namespace {

class AdvSensTest : public test::RecognitionRunTest {
protected:
    // Method is inherited, so it is set in the constructor body, which still runs before the test
    // body calls Recognize.
    AdvSensTest() { Method = 3; }
};

TEST_F(AdvSensTest, AMelodyComesOutPureAndHarmonic)
{
    const std::vector<synth::TNoteEvent> melody = {{48, 0.3, 0.5}, {52, 0.9, 0.5}, {55, 1.5, 0.5}, {60, 2.1, 0.5}};
    // A pure tone, and a harmonic one whose octave, twelfth and double octave follow the overtone
    // pattern of the detector's default weights (amplitudes 0.75, 0.5 and 0.25 of the fundamental).
    const std::vector<std::vector<double>> tones = {{1.0}, {1.0, 0.75, 0.5, 0.25}};
    for (const auto& partials : tones) {
        SCOPED_TRACE(partials.size());
        halgdat settings;
        settings.MIDITempo.SetValue(100);
        const TNoteArray all = Recognize(synth::Render(melody, 3.0, partials), settings);
        // The loud notes are the melody, late by the detector's latency (40 ms and more in low bands)
        // and its three frames of confirmation.
        TNoteArray loud, tails;
        for (TNote* note : all)
            (note->GetVelocity() >= 100 ? loud : tails).push_back(note);
        // A fatal check, because the loop below indexes four entries of loud.
        ASSERT_EQ(loud.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            // Note pitches lie 24 below MIDI numbers, so MIDI 48 is expected as pitch 24.
            EXPECT_EQ(loud[i]->GetPitch(), melody[i].Midi - 24);
            const double begin = melody[i].Start * synth::Rate;
            const double end = (melody[i].Start + melody[i].Length) * synth::Rate;
            EXPECT_GE(loud[i]->GetBegin(), begin);
            // Twelve frames allow a start up to 120 ms late, while the check above permits none
            // before the tone begins.
            EXPECT_LE(loud[i]->GetBegin(), begin + 12 * 220.5);
            EXPECT_GE(loud[i]->GetEnd(), end - 2 * 220.5);
            EXPECT_LE(loud[i]->GetEnd(), end + 16 * 220.5); // the low resonators ring longer
            EXPECT_EQ(loud[i]->GetTrack(), 1);
            EXPECT_EQ(loud[i]->Channel, 1);
            EXPECT_TRUE(loud[i]->HasFlag(TNoteFlags::fVisible));
            EXPECT_FALSE(loud[i]->HasFlag(TNoteFlags::fMapMark));
        }
        // Note picking ends a decaying note where its level falls far below its peak; the frames after
        // it are free and may give a short quiet tail note of the same pitch.
        for (const TNote* tail : tails) {
            EXPECT_LT(tail->GetDuration(), 0.1 * synth::Rate);
            // The melody's four pitches differ, so at most one loud note can match a tail.
            const auto same = std::find_if(loud.begin(), loud.end(),
                                           [tail](const TNote* n) { return n->GetPitch() == tail->GetPitch(); });
            ASSERT_NE(same, loud.end());
            EXPECT_NEAR(tail->GetBegin(), (*same)->GetEnd(), 2 * 220.5);
        }
        EXPECT_EQ(notes->Bars.Tempo, 100.0);
    }
}

TEST_F(AdvSensTest, SilenceGivesTheFloorLevelAndNoNotes)
{
    halgdat settings;
    EXPECT_TRUE(Recognize(synth::Silence(1.0), settings).empty());
    // One second at 10 ms a frame gives 100 frames. Without this check the loop below would also
    // pass on an empty matrix.
    ASSERT_EQ(matrix->BarCount, 100);
    for (const HSpectralBar& bar : matrix->Bars)
        for (std::int16_t level : bar)
            ASSERT_EQ(level, -11512);
}

TEST_F(AdvSensTest, FrameCountFollowsTheTimeTick)
{
    halgdat settings;
    // 110 samples are just under half a frame (110 / 220.5 = 0.499) and are refused, while 111
    // (0.503) already count as one frame.
    EXPECT_EQ(test::FailureText([&] { Recognize(synth::Silence(110.0 / synth::Rate), settings); }),
              "Selected audio is too short");
    Recognize(synth::Silence(111.0 / synth::Rate), settings);
    EXPECT_EQ(matrix->BarCount, 1);
    // A 20 ms tick doubles the frame to 441 samples, so one second holds 22050 / 441 = 50 frames.
    settings.PitchTimeTick.SetValue(20);
    Recognize(synth::Silence(1.0), settings);
    EXPECT_EQ(matrix->BarCount, 50);
    EXPECT_EQ(matrix->BarLength, 441.0);
}

// A map of `frames` frames at 220.5 samples, every cell empty.
hfnmap EmptyMap(int frames)
{
    hfnmap map;
    map.frameStep = 220.5;
    map.SetFrameCount(unsigned(frames));
    // The lowest 16-bit value marks a cell as empty; it lies well below the -11512 that real
    // silence yields.
    for (hnmap& frame : map.frames)
        std::fill(std::begin(frame.level), std::end(frame.level), std::int16_t(-32768));
    return map;
}

// Gives the begin and end frame of each note at one pitch, rounded to the nearest frame.
// BuildNotes must have run on the map first, since map.notes is dereferenced.
std::vector<std::pair<int, int>> FrameSpans(const hfnmap& map, int pitch)
{
    std::vector<std::pair<int, int>> out;
    TNoteArray all;
    map.notes->GetAllNotes(all);
    for (const TNote* note : all)
        if (note->GetPitch() == pitch)
            out.emplace_back(int(note->GetBegin() / 220.5 + 0.5), int(note->GetEnd() / 220.5 + 0.5));
    return out;
}

TEST(NoteBuilding, HeldTonesDipsAndReattacks)
{
    halgdat settings;
    hfnmap map = EmptyMap(40);
    for (int i = 2; i < 20; ++i)
        map.frames[std::size_t(i)].level[30] = 3000; // held tone
    for (int i = 5; i < 30; ++i)
        map.frames[std::size_t(i)].level[50] = std::int16_t(i < 15 ? 2500 : i == 15 ? 800 : 2400); // dip, rise
    BuildNotes(map, settings);
    // The end is the last sounding frame, not the one after it: frames 2 to 19 are filled, and the
    // note spans 17 steps.
    EXPECT_EQ(FrameSpans(map, 30), (std::vector<std::pair<int, int>>{{2, 19}}));
    // The single weak frame 15 splits the tone: the first note ends on it, and the rise to 2400
    // starts a second note at 16.
    EXPECT_EQ(FrameSpans(map, 50), (std::vector<std::pair<int, int>>{{5, 15}, {16, 29}}));
}

TEST(NoteBuilding, MinimumDurationBoundary)
{
    // 40 ms need 882 samples: four frames pass picking but make a 661-sample note; five frames stay.
    for (auto [frames, kept] : {std::pair{4, false}, {5, true}}) {
        halgdat settings;
        hfnmap map = EmptyMap(20);
        // A run of n frames makes a note of n - 1 steps, so five frames give 4 * 220.5 = 882
        // samples. That equals the minimum exactly, which shows that the limit is inclusive.
        for (int i = 3; i < 3 + frames; ++i)
            map.frames[std::size_t(i)].level[40] = 2000;
        BuildNotes(map, settings);
        EXPECT_EQ(map.notes->GetNoteCount(), kept ? 1u : 0u) << frames;
    }
}

TEST(NoteBuilding, PolyphonyKeepsTheLoudestVoices)
{
    halgdat settings;
    hfnmap map = EmptyMap(30);
    // Eight simultaneous voices, seven semitones apart, fall from level 3000 to 2300. Six survive,
    // so the two quietest, pitches 52 and 59, must be the ones dropped.
    for (int k = 0; k < 8; ++k)
        for (int i = 2; i < 25; ++i)
            map.frames[std::size_t(i)].level[10 + 7 * k] = std::int16_t(3000 - 100 * k);
    BuildNotes(map, settings);
    TNoteArray all;
    map.notes->GetAllNotes(all);
    ASSERT_EQ(all.size(), 6u);
    std::vector<int> pitches;
    for (const TNote* note : all) {
        pitches.push_back(note->GetPitch());
        // Two successive tracks share a channel: tracks 1 and 2 map to channel 1, tracks 3 and 4
        // to channel 2.
        EXPECT_EQ(note->Channel, (note->GetTrack() + 1) / 2);
    }
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, (std::vector<int>{10, 17, 24, 31, 38, 45}));

    settings.NotesSingleTrack.SetValue(1);
    hfnmap again = EmptyMap(30);
    for (int k = 0; k < 3; ++k)
        for (int i = 2; i < 25; ++i)
            again.frames[std::size_t(i)].level[10 + 7 * k] = 3000;
    BuildNotes(again, settings);
    // The array still holds the six notes of the first map, so the count of 3 also relies on
    // GetAllNotes replacing its contents.
    again.notes->GetAllNotes(all);
    ASSERT_EQ(all.size(), 3u);
    for (const TNote* note : all) {
        EXPECT_EQ(note->GetTrack(), 1);
        EXPECT_EQ(note->Channel, 1);
    }
}

TEST(NoteBuilding, AnEmptyMapGivesNoNotesAndOldMethodsFail)
{
    halgdat settings;
    hfnmap map = EmptyMap(50);
    BuildNotes(map, settings);
    // Even without a single note BuildNotes must leave a notes object, so callers can ask for its
    // count.
    ASSERT_TRUE(map.notes);
    EXPECT_EQ(map.notes->GetNoteCount(), 0u);

    settings.NotesMethod.SetValue(1);
    hfnmap other = EmptyMap(5);
    EXPECT_EQ(test::FailureText([&] { BuildNotes(other, settings); }),
              "Sorry, this Pitch to MIDI method is not supported any more.");
}

} // namespace
