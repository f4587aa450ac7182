/*
 * Checks how far a recording is judged to be out of tune, from whole melodies down to the bare
 * arithmetic. DetectTuning and TAutoTune::Run go from an audio source through a recognition run to
 * candidate notes, a few measured peaks and one estimate in cents. The later tests enter that path
 * halfway: one fills the detector's notes by hand and calls ChoosePeaks, another gives
 * EstimateTuning a list of detunes.
 */
#include "recognition/TuningDetection.h"

#include "audio/Hwav.h"
#include "recognition/Recognizer.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zarn;

namespace {

class TuningTest : public test::TempDirTest {
protected:
    TPtr<hwav> Open(const std::vector<std::int16_t>& samples)
    {
        return synth::OpenSamples(tmp.file("in" + std::to_string(files++) + ".wav"), samples);
    }
    // A melody of 12 s with every note detuned by `cents`.
    TPtr<hwav> DetunedMelody(double cents)
    {
        // The fixed seed gives the same notes for each detune, so results differ through the
        // tuning alone.
        auto events = synth::MelodyEvents(12.0, 7);
        for (auto& e : events)
            e.Cents = cents;
        return Open(synth::Render(events, 12.0));
    }
    int files = 0;
};

TEST_F(TuningTest, ASharpRecordingIsMeasured)
{
    for (double cents : {20.0, -20.0, 0.0}) {
        SCOPED_TRACE(cents);
        TPtr<hwav> source = DetunedMelody(cents);
        const TTuningInfo info = DetectTuning("melody", source.Get());
        EXPECT_EQ(info.State, TTuningInfo::Detected) << info.Comment;
        EXPECT_NEAR(info.Detune, cents, 2.0);
        EXPECT_GT(info.Quality, 0.9);
        EXPECT_EQ(info.Comment, "Tuning is excellent");
    }
}

TEST_F(TuningTest, AQuarterToneSharpRecordingWrapsToTheEdge)
{
    TPtr<hwav> source = DetunedMelody(50.0);
    const TTuningInfo info = DetectTuning("melody", source.Get());
    // Fifty cents up from one semitone is fifty cents down from the next, so either sign is right
    // and the magnitude is compared.
    EXPECT_NEAR(std::fabs(info.Detune), 50.0, 3.0);
}

TEST_F(TuningTest, TooFewNotesFail)
{
    // Four long notes give four candidates: not enough.
    TPtr<hwav> four = Open(synth::Render({{60, 0.2, 0.6}, {64, 1.0, 0.6}, {67, 1.8, 0.6}, {72, 2.6, 0.6}}, 3.5));
    TTuningInfo info = DetectTuning("four", four.Get());
    EXPECT_EQ(info.State, TTuningInfo::Failed);
    EXPECT_EQ(info.Comment, "Too few notes to determine tuning");
    EXPECT_EQ(info.Detune, 0.0);

    // Five candidates: three peaks are measured.
    TPtr<hwav> five =
        Open(synth::Render({{60, 0.2, 0.6}, {64, 1.0, 0.6}, {67, 1.8, 0.6}, {72, 2.6, 0.6}, {62, 3.4, 0.6}}, 4.3));
    TAutoTune detector(five.Get());
    info = detector.Run();
    EXPECT_EQ(detector.GetCandidateCount(), 5u);
    EXPECT_EQ(detector.GetUsedCount(), 3u);
    EXPECT_EQ(info.State, TTuningInfo::Detected);
    EXPECT_NEAR(info.Detune, 0.0, 2.0);

    // A selection too short for the recognition run is an error of the detection.
    five->SetSelection(0, 300);
    // 300 samples are about one frame, below the three a recognition needs. This is thrown to the
    // caller, whereas too few notes come back as a result in the Failed state.
    EXPECT_EQ(test::FailureText([&] { DetectTuning("short", five.Get()); }), "Selected audio is too short");
}

TEST_F(TuningTest, TheCommentHookIsSilencedAndRestored)
{
    static int comments = 0;
    // The counter would rise if the detection's inner recognition reported its stages. The earlier
    // hook is kept and put back at the end, as this fixture has no guard.
    const TRecognitionCommentHook previous = SetRecognitionCommentHook([](const char*) { ++comments; });
    TPtr<hwav> source = DetunedMelody(0);
    DetectTuning("melody", source.Get());
    EXPECT_EQ(comments, 0);
    EXPECT_NE(GetRecognitionCommentHook(), nullptr);
    SetRecognitionCommentHook(previous);
}

TEST(TuningCandidates, OnlyLongLoudNotesOfInnerBandsCount)
{
    // No source is needed, because the notes are added by hand and ChoosePeaks works on them
    // without a recognition run.
    TAutoTune detector(nullptr);
    TNotes& notes = detector.GetNotes();
    const int loud = VelocityToLevel(100);
    notes.AddNote(0, 22050, 0, loud, 0, 1, 1);                 // band 0
    notes.AddNote(0, 22050, 83, loud, 0, 1, 1);                // band 83
    notes.AddNote(0, 22050, 40, VelocityToLevel(14), 0, 1, 1); // too quiet
    notes.AddNote(0, 300, 40, loud, 0, 1, 1);                  // too short to resolve a tenth of a semitone
    for (int i = 0; i < 4; ++i)
        notes.AddNote(22050 * i, 22050 * (i + 1), std::uint8_t(30 + i), loud, 0, 1, 1);
    // Called directly, ChoosePeaks throws this text. Through DetectTuning the same text is the
    // comment of a Failed result.
    EXPECT_EQ(test::FailureText([&] { detector.ChoosePeaks(); }), "Too few notes to determine tuning");
    EXPECT_EQ(detector.GetCandidateCount(), 4u);

    notes.AddNote(0, 22050, 60, loud, 0, 1, 1);
    // Candidates are collected afresh on each call: the count becomes 5, not 4 + 5 = 9. Three of
    // the five are then used.
    detector.ChoosePeaks();
    EXPECT_EQ(detector.GetCandidateCount(), 5u);
    EXPECT_EQ(detector.GetUsedCount(), 3u);
    // The highest of these bands has the largest pitch term and comes first.
    EXPECT_EQ(detector.GetPeaks()[0].Note->GetPitch(), 60);
}

TEST(TuningEstimate, QualityAndComments)
{
    struct Case {
        // In semitones, while the expected detune below is a magnitude in cents.
        std::vector<double> detunes;
        std::uint8_t state;
        double detune;
        const char* comment;
    };
    // Detunes are averaged on a circle one semitone round, where -0.49 is the same as 0.51. The
    // second case therefore averages 0.49, 0.51, 0.5, 0.48, 0.5 and 0.49 to 0.495, or 49.5 cents,
    // while a plain mean would give about 16. In the third, 0 and 0.5 lie opposite each other and
    // cancel. For 0.0, 0.12 and -0.4 the closest two average 0.06, and sigma is 0.12 / 1.414,
    // about 0.085.
    const Case cases[] = {
        {{0.2, 0.2, 0.2, 0.2}, TTuningInfo::Detected, 20, "Tuning is excellent"},
        {{0.49, -0.49, 0.5, 0.48, -0.5, 0.49}, TTuningInfo::Detected, 49.5, "Tuning is excellent"},
        {{0.0, 0.5, 0.0, -0.5}, TTuningInfo::Failed, 0, "Tuning cannot be captured"}, // no direction
        // Three peaks: the two closest to the mean decide; sigma is their distance over sqrt(2).
        {{0.0, 0.12, -0.4}, TTuningInfo::Detected, 6, "Tuning is good"},
        {{0.0, 0.18, -0.4}, TTuningInfo::Detected, 9, "Tuning is poor"},
        {{0.0, 0.25, -0.4}, TTuningInfo::Failed, 12.5, "Tuning cannot be captured"},
    };
    for (const Case& c : cases) {
        TTuningInfo info;
        EstimateTuning(c.detunes, info);
        EXPECT_EQ(info.State, c.state);
        EXPECT_EQ(info.Comment, c.comment);
        // Failed estimates must hold finite numbers too, including the case whose directions
        // cancel and leave no mean.
        EXPECT_TRUE(std::isfinite(info.Detune));
        EXPECT_NEAR(std::fabs(info.Detune), c.detune, 0.6);
        EXPECT_TRUE(std::isfinite(info.Quality));
    }
}

} // namespace
