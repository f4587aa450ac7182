/*
 * Runs the whole recognition over generated sound and checks the notes, the level matrix, the
 * progress reports and the failures that come out. The fixture writes samples to a WAV file, opens
 * it as a source, passes it to RunRecognition and gathers the notes into a TRun. Sounds are built
 * from known MIDI numbers and times, so expectations are computed from the same events. The
 * comment and cancel hooks are state shared by the whole process, so a guard clears them after
 * each test that could set them.
 */
#include "recognition/Recognizer.h"

#include "audio/Hwav.h"
#include "foundation/LongTask.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/EuclidRecognizer.h"
#include "recognition/Features.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include <vector>

using namespace zarn;

namespace {

// Handles left empty are filled in by the run, and handles set beforehand are used as they are.
// All is read from Notes once the run has finished.
struct TRun {
    TPtr<HSpectralMatrix> Matrix;
    TPtr<TNotes> Notes;
    TPtr<TFeatures> Features;
    TNoteArray All;
};

// Removes the engine's hooks when a test ends, however it ends.
struct THookGuard {
    ~THookGuard()
    {
        SetRecognitionCommentHook(nullptr);
        SetRecognitionCancelHook(nullptr);
    }
};

class RecognitionTest : public test::TempDirTest {
protected:
    TPtr<hwav> Open(const std::vector<std::int16_t>& samples)
    {
        // The counter gives each source its own file, so opening a second one does not overwrite
        // the first within a test.
        return synth::OpenSamples(tmp.file("in" + std::to_string(files++) + ".wav"), samples);
    }
    // The run comes in by value: a caller can preset some outputs, and the copied handles still
    // refer to the caller's objects.
    TRun Recognize(const std::vector<std::int16_t>& samples, const halgdat& settings, TRun run = {})
    {
        TPtr<hwav> source = Open(samples);
        RunRecognition(source, run.Matrix, run.Notes, &settings, run.Features);
        run.Notes->GetAllNotes(run.All);
        return run;
    }
    int files = 0;
    // The test framework makes a new fixture for each test, so this member's destructor clears the
    // hooks even when an assertion or exception ends the test early.
    THookGuard hooks;
};

// Samples per analysis frame: 22050 / 100, so one frame lasts 10 ms.
constexpr double FrameStep = 220.5;

TEST_F(RecognitionTest, AHarmonicMelodyComesOutAsItsNotes)
{
    const std::vector<synth::TNoteEvent> melody = {{60, 0.2, 0.5}, {64, 0.8, 0.5}, {67, 1.4, 0.5}, {72, 2.0, 0.5}};
    halgdat settings;
    TRun run = Recognize(synth::Render(melody, 3.0), settings);
    ASSERT_EQ(run.All.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TNote* note = run.All[i];
        const double begin = melody[i].Start * synth::Rate;
        const double end = (melody[i].Start + melody[i].Length) * synth::Rate;
        // Pitches count from MIDI 24, so MIDI 60 comes out as pitch 36.
        EXPECT_EQ(note->GetPitch(), melody[i].Midi - 24);
        EXPECT_NEAR(note->GetBegin(), begin, 2 * FrameStep);
        // The resonators ring on after the tone stops; the note ends by the next one's beginning.
        EXPECT_GE(note->GetEnd(), end - 2 * FrameStep);
        const double next = i + 1 < 4 ? melody[i + 1].Start * synth::Rate : 3.0 * synth::Rate;
        EXPECT_LE(note->GetEnd(), next + 2 * FrameStep);
        EXPECT_EQ(note->GetTrack(), 1);
        EXPECT_EQ(note->Channel, 1);
        EXPECT_GE(note->GetVelocity(), 120);
    }
    // The output matrix: 84 bands (MIDI 24..107) per 220.5-sample frame of the selection.
    const HSpectralMatrix& m = *run.Matrix;
    EXPECT_EQ(m.NoteCount, 84);
    EXPECT_EQ(m.StartNote, 0);
    EXPECT_EQ(m.BarLength, 220.5);
    EXPECT_EQ(m.BarCount, TEuclidRecognizer::FrameCount(3 * synth::Rate));
    // Time 0.45 s is about frame 45, in the middle of the first note (0.2 to 0.7 s). Its strongest
    // band must be 60 - 24 = 36.
    const HSpectralBar& during = m.Bars[std::size_t(0.45 * synth::Rate / FrameStep)];
    EXPECT_EQ(std::max_element(during.begin(), during.end()) - during.begin(), 36);
}

TEST_F(RecognitionTest, AChordGivesOneNotePerVoice)
{
    const std::vector<synth::TNoteEvent> chord = {{48, 0.2, 1.0, 6000}, {52, 0.2, 1.0, 6000}, {55, 0.2, 1.0, 6000}};
    halgdat settings;
    TRun run = Recognize(synth::Render(chord, 1.6), settings);
    std::vector<int> pitches, tracks;
    // Resonator leakage may add a quiet short phantom below the chord; the chord's notes are loud.
    for (const TNote* note : run.All) {
        if (note->GetVelocity() < 100)
            continue;
        pitches.push_back(note->GetPitch());
        tracks.push_back(note->GetTrack());
        EXPECT_NEAR(note->GetBegin(), 0.2 * synth::Rate, 4 * FrameStep);
        EXPECT_NEAR(note->GetEnd(), 1.2 * synth::Rate, 0.4 * synth::Rate);
    }
    // Sorting leaves the order of simultaneous notes, and which voice gets which track, out of the
    // comparison. What counts is that MIDI 48, 52 and 55 give 24, 28 and 31 on three separate
    // tracks.
    std::sort(pitches.begin(), pitches.end());
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(pitches, (std::vector<int>{24, 28, 31}));
    EXPECT_EQ(tracks, (std::vector<int>{1, 2, 3}));

    settings.NotesSingleTrack.SetValue(1);
    run = Recognize(synth::Render(chord, 1.6), settings);
    // Phantoms are not filtered out here, so more than three notes are accepted, but each of them
    // must be on track 1.
    ASSERT_GE(run.All.size(), 3u);
    for (const TNote* note : run.All)
        EXPECT_EQ(note->GetTrack(), 1);
}

TEST_F(RecognitionTest, SilenceAndNoiseOnlyGiveLevels)
{
    halgdat settings;
    TRun run = Recognize(synth::Silence(1.0), settings);
    EXPECT_TRUE(run.All.empty());
    // One second is 22050 / 220.5 = 100 frames, each holding the same lowest level in every band.
    ASSERT_EQ(run.Matrix->BarCount, 100);
    for (const HSpectralBar& bar : run.Matrix->Bars)
        for (std::int16_t level : bar)
            ASSERT_EQ(level, -5756);
}

TEST_F(RecognitionTest, TheThreadsFloatingPointModeIsLeftAsItWas)
{
#if defined(__x86_64__)
    // The mode: rounding, flushing and the exception masks. The six low bits are the flags that any
    // computation raises and that stay raised (the test's own sound raises underflow), not the mode.
    constexpr unsigned Mode = ~0x3Fu;
    // The control register belongs to the thread, so a mode changed by a run and not put back
    // would alter the caller's later arithmetic. The three methods are tried because each takes a
    // different path through the engine.
    const unsigned before = _mm_getcsr() & Mode;
    halgdat settings;
    for (int method : {10, 3, 9}) {
        settings.PitchMethod.SetValue(method);
        Recognize(synth::Render({{60, 0.1, 0.3}}, 1.0), settings);
        EXPECT_EQ(_mm_getcsr() & Mode, before) << method;
    }
#endif
}

TEST_F(RecognitionTest, ResultsAreTheSameOnEveryRun)
{
    halgdat settings;
    const auto noise = synth::Noise(4.0);
    auto mix = synth::Render(synth::ChordEvents(4.0), 4.0);
    // The sum is computed as int and clamped before it is narrowed. For example 32000 + 8000 / 4 =
    // 34000 becomes 32767, where a bare cast would wrap to -31536 and add a loud click.
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] = std::int16_t(std::clamp(mix[i] + noise[i] / 4, -32768, 32767));
    const TRun a = Recognize(mix, settings);
    const TRun b = Recognize(mix, settings);
    ASSERT_EQ(a.All.size(), b.All.size());
    // Two empty results would also be equal, so at least one note is required for the comparison
    // to mean anything.
    EXPECT_FALSE(a.All.empty());
    // Notes are compared by value, since the two runs own separate note objects, and the matrices
    // must agree exactly, without a tolerance.
    for (std::size_t i = 0; i < a.All.size(); ++i)
        EXPECT_TRUE(*a.All[i] == *b.All[i]) << i;
    EXPECT_EQ(a.Matrix->Bars, b.Matrix->Bars);
}

TEST_F(RecognitionTest, TheSelectionDecidesWhatIsAnalysedAndWhetherItIsTooShort)
{
    halgdat settings;
    const auto melody = synth::Render({{60, 1.0, 0.5}, {67, 2.0, 0.5}}, 3.0);
    TPtr<hwav> source = Open(melody);
    // 551 samples are two frames: too short; 552 are three.
    for (auto [length, text] : {std::pair{551, "Selected audio is too short"}, {552, "(no failure)"}}) {
        // The limit lies at 2.5 frames, 551.25 samples, where the frame count rounds up to three.
        source->SetSelection(1000, 1000 + length);
        TPtr<HSpectralMatrix> matrix;
        TPtr<TNotes> notes;
        TPtr<TFeatures> features;
        EXPECT_EQ(test::FailureText([&] { RunRecognition(source, matrix, notes, &settings, features); }), text);
        // The outputs are made before the length is checked, so they exist after the failure too,
        // with an empty matrix.
        EXPECT_TRUE(matrix && notes && features);
        EXPECT_EQ(matrix->BarCount, length == 551 ? 0 : 3);
    }
    // Times are offsets from the selection's begin.
    source->SetSelection(int(1.8 * synth::Rate), 3 * synth::Rate);
    TPtr<HSpectralMatrix> matrix;
    TPtr<TNotes> notes;
    TPtr<TFeatures> features;
    RunRecognition(source, matrix, notes, &settings, features);
    TNoteArray all;
    notes->GetAllNotes(all);
    // The first note sounds from 1.0 to 1.5 s, before the selection. The second begins at 2.0 -
    // 1.8 = 0.2 s into it, sample 4410.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetPitch(), 67 - 24);
    EXPECT_NEAR(all[0]->GetBegin(), 0.2 * synth::Rate, 2 * FrameStep);
}

TEST_F(RecognitionTest, OutputsAreMadeWhenMissingAndKeptWhenGiven)
{
    halgdat settings;
    settings.MIDITempo.SetValue(90);
    settings.MIDIKey.SetValue(-2);
    const auto melody = synth::Render({{60, 0.2, 0.5}}, 1.0);
    TRun fresh = Recognize(melody, settings);
    // Tempo and key are taken from the settings when the run makes the notes object itself.
    EXPECT_EQ(fresh.Notes->Bars.Tempo, 90.0);
    EXPECT_EQ(fresh.Notes->Key, -2);
    EXPECT_EQ(fresh.Features->Tuning.State, TTuningInfo::Unknown);
    EXPECT_EQ(fresh.All.size(), 1u);

    TRun given;
    given.Notes = TPtr<TNotes>::New();
    given.Notes->Bars.Tempo = 140;
    given.Notes->Key = 3;
    given.Notes->AddNote(5, 10, 70, 0, 0, 9, 1);
    given.Matrix = MakeHSpectralMatrix();
    given.Features = MakeFeatures();
    const TNotes* notesObject = given.Notes.Get();
    const HSpectralMatrix* matrixObject = given.Matrix.Get();
    TRun after = Recognize(melody, settings, given);
    EXPECT_EQ(after.Notes.Get(), notesObject);
    EXPECT_EQ(after.Matrix.Get(), matrixObject);
    // The recognised note joins the one already there. The given tempo and key win over the
    // settings' 90 and -2.
    EXPECT_EQ(after.All.size(), 2u);
    EXPECT_EQ(after.Notes->Bars.Tempo, 140.0);
    EXPECT_EQ(after.Notes->Key, 3);
}

TEST_F(RecognitionTest, EveryMethodNumberButThreeAndNineRunsEuclid)
{
    const auto melody = synth::Render({{60, 0.2, 0.5}}, 1.0);
    for (int method : {1, 2, 7, 10}) {
        halgdat settings;
        settings.PitchMethod.SetValue(method);
        std::vector<std::string> comments;
        // The hook's lambda captures nothing, so it reaches the local vector through a static
        // pointer. The vector dies with its iteration, which is why the pointer is set anew before
        // each run.
        static std::vector<std::string>* sink;
        sink = &comments;
        SetRecognitionCommentHook([](const char* text) { sink->push_back(text); });
        TRun run = Recognize(melody, settings);
        EXPECT_EQ(run.All.size(), 1u) << method;
        EXPECT_EQ(comments, (std::vector<std::string>{"Calculating Spectra - Euclid...", "Getting Notes - Euclid..."}));
        // A finished run leaves the progress at its maximum, 1000 of 1000.
        EXPECT_EQ(GetProgressPosition(), 1000);
        EXPECT_EQ(GetProgressMax(), 1000);
    }
}

TEST_F(RecognitionTest, MethodsThreeAndNineRunAdvancedSensorsAndDrumDetection)
{
    struct Case {
        int method;
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {3, {"Calculating Spectra - Advanced Sensors...", "Getting Notes - Advanced Sensors..."}},
        {9, {"Calculating Spectra...", "Detecting drums..."}},
    };
    for (const Case& c : cases) {
        halgdat settings;
        settings.PitchMethod.SetValue(c.method);
        static std::vector<std::string>* sink;
        std::vector<std::string> comments;
        sink = &comments;
        SetRecognitionCommentHook([](const char* text) { sink->push_back(text); });
        // Silence is enough, because the stage comments are reported whether or not notes are
        // found.
        Recognize(synth::Silence(0.5), settings);
        EXPECT_EQ(comments, c.comments);
    }
}

TEST_F(RecognitionTest, ADetectedTuningTunesTheResonators)
{
    // Notes 60 cents sharp sit nearer the semitone above unless the bank is tuned to them.
    const auto sharp = synth::Render({{60, 0.2, 0.5, 8000, 60}, {67, 0.8, 0.5, 8000, 60}}, 1.5);
    halgdat settings;
    TRun plain = Recognize(sharp, settings);
    ASSERT_EQ(plain.All.size(), 2u);
    // MIDI 60 raised by 60 cents is 40 cents below 61, so the untuned bank reports 61 - 24 = 37. A
    // bank shifted by the same 60 cents brings it back to 36.
    EXPECT_EQ(plain.All[0]->GetPitch(), 37);

    TRun tuned;
    tuned.Features = MakeFeatures();
    tuned.Features->Tuning.State = TTuningInfo::Detected;
    tuned.Features->Tuning.Detune = 60;
    tuned = Recognize(sharp, settings, tuned);
    ASSERT_EQ(tuned.All.size(), 2u);
    EXPECT_EQ(tuned.All[0]->GetPitch(), 36);
    EXPECT_EQ(tuned.All[1]->GetPitch(), 43);

    // A failed detection leaves the manual tuning in charge.
    TRun failed;
    failed.Features = MakeFeatures();
    failed.Features->Tuning.State = TTuningInfo::Failed;
    failed.Features->Tuning.Detune = 60;
    settings.TuningManualTuning.SetValue(50);
    failed = Recognize(sharp, settings, failed);
    ASSERT_EQ(failed.All.size(), 2u);
    // With no tuning applied this would be 37, as in the plain run, so 36 shows that the bank was
    // shifted.
    EXPECT_EQ(failed.All[0]->GetPitch(), 36);
}

TEST(RecognitionProgress, PositionsAndHooks)
{
    // This test has no fixture, so it carries its own guard.
    THookGuard guard;
    SetProgress(0.9999f);
    // The position is the fraction times 1000, cut off rather than rounded: 999.9 gives 999, so
    // 1000 is not shown early.
    EXPECT_EQ(GetProgressPosition(), 999);
    SetProgress(0.5f);
    EXPECT_EQ(GetProgressPosition(), 500);
    SetProgressComment("nobody listens");

    static int ticks = 0;
    EXPECT_EQ(SetRecognitionCancelHook([] { ++ticks; }), nullptr);
    SetProgress(0.25f);
    ProgressTick();
    // SetProgress and ProgressTick each call the cancel hook once. Setting a hook returns the one
    // before it, which is null at first and the lambda when it is removed.
    EXPECT_EQ(ticks, 2);
    EXPECT_NE(SetRecognitionCancelHook(nullptr), nullptr);
    SetProgress(0.1f);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RecognitionTest, CancellingStopsAtAReportAndLeavesTheNotesAlone)
{
    halgdat settings;
    const auto melody = synth::Render({{60, 0.2, 0.5}}, 2.0);
    TPtr<hwav> source = Open(melody);
    static int reports;
    // A static is initialised once per process, so the count is reset here in case the test is
    // repeated.
    reports = 0;
    SetRecognitionCancelHook([] {
        if (++reports == 50)
            throw cancel_error("The operation was canceled by user.");
    });
    TPtr<HSpectralMatrix> matrix;
    TPtr<TNotes> notes;
    TPtr<TFeatures> features;
    try {
        RunRecognition(source, matrix, notes, &settings, features);
        // Reached when the run finishes without an exception. The cancellation must arrive with
        // its own type, or the handler below would not take it.
        FAIL() << "not cancelled";
    } catch (const cancel_error&) {
    }
    // Two seconds are 200 frames and the scale has two steps per frame, 400 in all. The first
    // report is step 0, so the fiftieth is step 49, and 49 / 400 * 1000 = 122.5 is cut to 122. The
    // position is thus stored before the hook is called.
    EXPECT_EQ(GetProgressPosition(), int(49.0f / float(2 * TEuclidRecognizer::FrameCount(2 * synth::Rate)) * 1000));
    EXPECT_EQ(notes->GetNoteCount(), 0u);

    // An exception of no standard kind names the file.
    SetRecognitionCancelHook([] { throw 42; });
    // The outputs of the cancelled run are passed in again, so a run has to cope with objects that
    // an interrupted one left behind.
    EXPECT_EQ(test::FailureText([&] { RunRecognition(source, matrix, notes, &settings, features); }),
              "Unknown error processing " + source->GetFileName());
}

} // namespace
