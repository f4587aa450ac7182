#include "recognition/Conversion.h"

#include "audio/WavData.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/LongTask.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Plugins.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/KeyEstimation.h"
#include "recognition/Recognizer.h"
#include "recognition/Transcribe.h"
#include "recognition/TuningDetection.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// A melody in C major (one octave of white keys from C4), clearly ranked as a key.
std::vector<std::int16_t> CMajorMelody(double seconds)
{
    std::vector<zarn::synth::TNoteEvent> events;
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 60};
    int i = 0;
    for (double t = 0.05; t < seconds - 0.5; t += 0.35)
        events.push_back({scale[i++ % 11], t, 0.3});
    return zarn::synth::Render(events, seconds);
}

bool IsNeutral(const halgdat& settings)
{
    return std::all_of(std::begin(settings.Equalizer.ScaleMask), std::end(settings.Equalizer.ScaleMask),
                       [](int v) { return v == 1000; });
}

// Records every recognition pass (and whether its scale mask was neutral) and runs the tasks without
// a window; can cancel the recognition passes, and the tuning detection before its worker starts (so
// that it stops at its first check point, however the threads are scheduled).
class TPassRecorder {
public:
    TPassRecorder()
    {
        Previous = SetLongTaskRunner(
            [this](TLongTask& task, const std::string&, const std::string& description, const std::string&) {
                auto* pass = dynamic_cast<TConversionTask*>(&task);
                if (pass) {
                    NeutralMask.push_back(IsNeutral(*pass->GetSettings()));
                    Descriptions.push_back(description);
                }
                if (dynamic_cast<TAutoTuneTask*>(&task)) {
                    ++TuningRuns;
                    task.Cancelled = CancelTuning;
                }
                const bool cancel = pass && CancelPasses;
                ExecuteLongTask(task, [cancel](TLongTaskWorker& worker) {
                    if (cancel)
                        worker.RequestCancel();
                    worker.Join();
                });
                // An Esc that the progress window takes once the stage's task has ended.
                if (++Stages == CancelAfterStage)
                    CancelLongTaskSequence();
            });
    }
    ~TPassRecorder() { SetLongTaskRunner(Previous); }
    TPassRecorder(const TPassRecorder&) = delete;
    TPassRecorder& operator=(const TPassRecorder&) = delete;

    std::size_t Passes() const { return NeutralMask.size(); }
    std::vector<bool> NeutralMask;
    std::vector<std::string> Descriptions;
    bool CancelPasses = false;
    bool CancelTuning = false;
    int TuningRuns = 0;
    int Stages = 0;            // the tasks run, whatever their kind
    int CancelAfterStage = -1; // the stage after which the command is cancelled

private:
    TLongTaskRunner Previous;
};

class TEmptyState : public TSerial {
public:
    void ReadBinary(TBaseStream&) override {}
    void WriteBinary(TBaseStream&) const override {}
};

// A stand-in equalizer plug-in in the program's store that counts its window refreshes.
class TFakeEqualizer : public TPlugin {
public:
    std::string GetName() const override { return "Equalizer"; }
    void StateToDialog() override { ++Refreshes; }
    void DialogToState() override {}
    int Refreshes = 0;
};

TFakeEqualizer& FakeEqualizer()
{
    static TFakeEqualizer plugin;
    static TEmptyState state;
    static bool added = [] {
        GetAllPluginData().AddPlugin(&plugin, &state);
        return true;
    }();
    (void)added;
    return plugin;
}

// Whether the MIDI file holds the key-signature event with these two bytes.
bool HasKeySignature(const std::string& path, unsigned char key, unsigned char minor)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    const unsigned char event[] = {0xFF, 0x59, 0x02, key, minor};
    return std::search(bytes.begin(), bytes.end(), std::begin(event), std::end(event)) != bytes.end();
}

class ConversionTest : public TempDirTest {
protected:
    ConversionTest() : Saved(*GetAlgData()) {}
    ~ConversionTest() override
    {
        *GetAlgData() = Saved;
        GetConversionShell() = {};
        ReleaseConversionState();
    }

    TPtr<TWavData> OpenAudio(const std::vector<std::int16_t>& samples, const std::string& name = "in.wav")
    {
        const std::string path = tmp.file(name);
        zarn::synth::WriteWav(path, samples);
        TPtr<TWavData> document;
        TWavData::Open(path, document, false);
        return document;
    }

    void ExpectReleased()
    {
        const TConversionState& state = GetConversionState();
        EXPECT_FALSE(state.Source);
        EXPECT_FALSE(state.Matrix);
        EXPECT_FALSE(state.Notes);
        EXPECT_FALSE(state.Features);
        EXPECT_EQ(GetRecognitionCancelHook(), nullptr);
        EXPECT_EQ(GetRecognitionCommentHook(), nullptr);
    }

    halgdat Saved;
    zGenData Options;
    TPassRecorder Recorder;
};

TEST_F(ConversionTest, RoadsRunTheRightPassesAndKeys)
{
    struct TCase {
        const char* name;
        int method;
        int useRecognizedKey;
        int autoKey;
        bool silent;
        std::vector<bool> neutralPasses; // one entry per pass: whether its mask was neutral
        bool ranked;
    };
    const TCase cases[] = {
        {"defaults", 10, 0, 1, false, {false}, true},
        {"no key estimation", 10, 0, 0, false, {false}, false},
        {"drum detection stays single", 9, 1, 1, false, {false}, false},
        {"key-guided", 10, 1, 1, false, {true, false}, true},
        {"key-guided on silence", 10, 1, 1, true, {true, false}, false},
    };
    const std::vector<std::int16_t> melody = CMajorMelody(6);
    const std::vector<std::int16_t> silence = zarn::synth::Silence(3);
    TFakeEqualizer& equalizer = FakeEqualizer();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        *GetAlgData() = Saved;
        halgdat& settings = *GetAlgData();
        settings.PitchMethod.SetValue(c.method);
        settings.TuningDetectGlobal.SetValue(0);
        settings.Equalizer.UseRecognizedKey.SetValue(c.useRecognizedKey);
        settings.Equalizer.ScaleMask[1] = 0; // a user mask that the first key-guided pass must ignore
        settings.Equalizer.Validate();
        settings.Equalizer.Tonality.SetValue(5);
        settings.MIDIAutoDetermineKey.SetValue(c.autoKey);
        settings.MIDIKey.SetValue(-3);
        settings.MIDIMinor.SetValue(1);
        settings.MIDIMetreDown.SetValue(3);
        Recorder.NeutralMask.clear();
        const int refreshes = equalizer.Refreshes;

        TPtr<TWavData> document = OpenAudio(c.silent ? silence : melody);
        RunConversion(document, &Options, true);

        const TConversionState& state = GetConversionState();
        EXPECT_EQ(Recorder.NeutralMask, c.neutralPasses);
        ASSERT_TRUE(state.Notes);
        ASSERT_TRUE(state.Features);
        EXPECT_EQ(state.Features->Tonalities.empty(), !c.ranked);
        EXPECT_EQ(state.Notes->Bars.MetreDown, 8u);
        if (c.ranked) {
            const TTonality best = state.Features->Tonalities.begin()->second;
            EXPECT_EQ(state.Notes->Key, TonalityToKeySignature(best));
            EXPECT_EQ(state.Notes->Minor, !best.Major);
        } else {
            EXPECT_EQ(state.Notes->Key, -3);
            EXPECT_TRUE(state.Notes->Minor);
        }
        if (c.useRecognizedKey && c.ranked && c.method != 9) {
            // The recognised key went into the equalizer, and its window was refreshed.
            const TTonality key = KeySignatureToTonality(state.Notes->Key, !state.Notes->Minor);
            EXPECT_EQ(settings.Equalizer.Tonality.GetValue(), key.Key);
            EXPECT_EQ(equalizer.Refreshes, refreshes + 1);
            EXPECT_EQ(GetConversionState().RememberedKey, key);
        } else {
            EXPECT_EQ(settings.Equalizer.Tonality.GetValue(), 5);
            EXPECT_EQ(equalizer.Refreshes, refreshes);
        }
        EXPECT_EQ(settings.Equalizer.ScaleMask[1], 0); // the user's mask is kept
        ReleaseConversionState();
    }
}

TEST_F(ConversionTest, MidiSettingsGoIntoTheNotes)
{
    halgdat settings;
    settings.MIDITempo.SetValue(97);
    settings.MIDIMetreUp.SetValue(3);
    settings.MIDIKey.SetValue(2);
    settings.MIDIMinor.SetValue(1);
    for (auto [down, denominator] : {std::pair{0, 1u}, {2, 4u}, {4, 16u}}) {
        settings.MIDIMetreDown.SetValue(down);
        TNotes notes;
        ApplyMidiSettingsToNotes(notes, settings);
        EXPECT_EQ(notes.Bars.MetreDown, denominator);
        EXPECT_EQ(notes.Bars.MetreUp, 3u);
        EXPECT_EQ(notes.Bars.Tempo, 97.0);
        EXPECT_EQ(notes.Key, 2);
        EXPECT_TRUE(notes.Minor);
    }
}

TEST_F(ConversionTest, AnalysisDialogShownOnlyOutsideBatchesWithSomethingToShow)
{
    int shown = 0;
    GetConversionShell().ShowCompositionAnalysis = [&](TFeatures* features, TNotes* notes, bool&) {
        ++shown;
        ASSERT_TRUE(features && notes);
        EXPECT_FALSE(features->Tonalities.empty());
    };
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    TPtr<TWavData> melody = OpenAudio(CMajorMelody(4));
    RunConversion(melody, &Options, true);
    EXPECT_EQ(shown, 0);
    RunConversion(melody, &Options, false);
    EXPECT_EQ(shown, 1);
    Options.OpenCompositionAnalysis = false;
    RunConversion(melody, &Options, false);
    EXPECT_EQ(shown, 1);
    Options.OpenCompositionAnalysis = true;
    RunConversion(OpenAudio(zarn::synth::Silence(2), "silence.wav"), &Options, false);
    EXPECT_EQ(shown, 1); // no tuning detected and nothing ranked
}

TEST_F(ConversionTest, CancelledPassReleasesStateAndHooks)
{
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    Recorder.CancelPasses = true;
    TPtr<TWavData> document = OpenAudio(CMajorMelody(3));
    EXPECT_EQ(FailureText([&] { RunConversion(document, &Options, false); }), "The operation was canceled by user.");
    ExpectReleased();

    // The task itself releases the state when its pass failed, and only then.
    TConversionState& state = GetConversionState();
    const halgdat settings;
    for (bool failed : {false, true}) {
        state.Notes = TPtr<TNotes>::New();
        state.Features = MakeFeatures();
        SetRecognitionCancelHook(&CheckLongTaskCancel);
        TConversionTask task(&settings);
        if (failed)
            task.SetError("Bad audio");
        task.Finish();
        EXPECT_EQ(state.Notes.IsEmpty(), failed);
        EXPECT_EQ(GetRecognitionCancelHook() == nullptr, failed);
    }
}

// What ended the transcription decides what the user is told: a cancel shows nothing, in the first
// stage (the tuning) as in the recognition; a failure says why, also one that came after Cancel was
// pressed. A batch stopped so names no file and shows nothing either.
TEST_F(ConversionTest, ACancelAtAnyStageShowsNothingAndAFailureAlwaysSaysWhy)
{
    halgdat& settings = *GetAlgData();
    settings.TuningDetectGlobal.SetValue(1);
    settings.TuningDetectGlobalIfLocalUsed.SetValue(1);
    const std::string tooShort = "Error in conversion process: Selected audio is too short;";
    struct Case {
        const char* name;
        bool cancelTuning, cancelPasses, shortAudio;
        int passes;
        std::string shown;
    } cases[] = {
        {"cancel while the tuning is measured", true, false, false, 0, ""},
        {"cancel in the recognition", false, true, false, 1, ""},
        {"the tuning fails after Cancel was pressed", true, false, true, 0, tooShort},
        {"the tuning fails", false, false, true, 0, tooShort},
    };
    const std::vector<std::int16_t> melody = CMajorMelody(3), shortAudio(200, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder.CancelTuning = c.cancelTuning;
        Recorder.CancelPasses = c.cancelPasses;
        Recorder.TuningRuns = 0;
        Recorder.NeutralMask.clear();
        TPtr<TWavData> document = OpenAudio(c.shortAudio ? shortAudio : melody);
        TScriptedMessageBoxes boxes;
        try {
            RunConversion(document, &Options, false);
            ADD_FAILURE() << "the transcription ended normally";
        } catch (const std::exception& e) {
            ShowExceptionBox("Error in conversion process", e);
        }
        EXPECT_EQ(boxes.Transcript(), c.shown);
        EXPECT_EQ(Recorder.TuningRuns, 1);
        EXPECT_EQ(Recorder.Passes(), std::size_t(c.passes));
        ExpectReleased();
    }

    Recorder.CancelTuning = true;
    Recorder.CancelPasses = false;
    const std::string first = tmp.file("first.wav"), second = tmp.file("second.wav");
    zarn::synth::WriteWav(first, melody);
    zarn::synth::WriteWav(second, melody);
    TScriptedMessageBoxes boxes;
    try {
        BatchConvert({{first, second}, tmp.path().string(), true, false, &Options});
        ADD_FAILURE() << "the batch ended normally";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The operation was canceled by user.");
        ShowExceptionBox("Error in conversion process", e);
    }
    EXPECT_EQ(boxes.Transcript(), "");
    EXPECT_FALSE(fs::exists(tmp.file("first.mid")));
    EXPECT_FALSE(fs::exists(tmp.file("second.mid")));
    ExpectReleased();
}

// An Esc pressed between two stages of a transcription (taken by the progress window once a
// stage's task has ended) stops it as an orderly stop at every pair of stages: no later stage runs,
// the Composition Analysis does not open, no result shows and no file of a batch is written.
TEST_F(ConversionTest, ACancelBetweenTwoStagesStopsTheWholeTranscription)
{
    halgdat& settings = *GetAlgData();
    settings.TuningDetectGlobal.SetValue(1);
    settings.TuningDetectGlobalIfLocalUsed.SetValue(1);
    settings.Equalizer.UseRecognizedKey.SetValue(1); // two passes, the Composition Analysis between them
    settings.MIDIAutoDetermineKey.SetValue(1);
    int dialogs = 0, results = 0;
    GetConversionShell().ShowCompositionAnalysis = [&](TFeatures*, TNotes*, bool&) { ++dialogs; };
    GetConversionShell().ShowNoteEditorDocument = [&](const TPtr<TGSData>&, const TPtr<TNotes>&, const TPtr<TFeatures>&,
                                                      const std::string&) { ++results; };
    struct Case {
        const char* name;
        int cancelAfter, stages, dialogs;
    } cases[] = {
        {"tuning, recognition", 1, 1, 0},
        {"recognition, Composition Analysis", 2, 2, 0},
        {"the last pass, the result", 3, 3, 1},
    };
    TPtr<TWavData> document = OpenAudio(CMajorMelody(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder.Stages = dialogs = results = 0;
        Recorder.CancelAfterStage = c.cancelAfter;
        TScriptedMessageBoxes boxes;
        try {
            ConvertWave(document, &Options);
            ADD_FAILURE() << "the transcription ended normally";
        } catch (const cancel_error& e) {
            ShowExceptionBox("Error in conversion process", e);
        }
        EXPECT_EQ(boxes.Transcript(), "");
        EXPECT_EQ(Recorder.Stages, c.stages);
        EXPECT_EQ(dialogs, c.dialogs);
        EXPECT_EQ(results, 0);
        ExpectReleased();
        EXPECT_FALSE(IsLongTaskSequenceRunning());
    }
    // Without a cancel the same transcription runs to its result, and the next one starts afresh.
    Recorder.Stages = dialogs = 0;
    Recorder.CancelAfterStage = -1;
    ConvertWave(document, &Options);
    EXPECT_EQ(std::tie(Recorder.Stages, dialogs, results), std::make_tuple(3, 1, 1));

    // A batch: a cancel after the first file's last stage writes nothing and opens no other file.
    settings.Equalizer.UseRecognizedKey.SetValue(0);
    const std::string first = tmp.file("first.wav"), second = tmp.file("second.wav");
    zarn::synth::WriteWav(first, CMajorMelody(2));
    zarn::synth::WriteWav(second, CMajorMelody(2));
    for (const int cancelAfter : {1, 2}) {
        SCOPED_TRACE(cancelAfter);
        Recorder.Stages = 0;
        Recorder.CancelAfterStage = cancelAfter;
        EXPECT_THROW(BatchConvert({{first, second}, tmp.path().string(), true, false, &Options}), cancel_error);
        EXPECT_EQ(Recorder.Stages, cancelAfter);
        EXPECT_FALSE(fs::exists(tmp.file("first.mid")));
        EXPECT_FALSE(fs::exists(tmp.file("second.mid")));
        ExpectReleased();
    }
}

TEST_F(ConversionTest, ConvertWaveOpensTheRightWindowAndReleases)
{
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    TPtr<TWavData> document = OpenAudio(CMajorMelody(3), "take.1.wav");
    std::size_t editorNotes = 0, midiNotes = 0;
    bool withSpectrum = false;
    GetConversionShell().ShowNoteEditorDocument = [&](const TPtr<TGSData>& gs, const TPtr<TNotes>& notes,
                                                      const TPtr<TFeatures>& features, const std::string& name) {
        editorNotes = notes->GetNoteCount();
        withSpectrum = gs && gs->Matrix && features;
        EXPECT_EQ(name, "take.1");
    };
    GetConversionShell().ShowDocumentWindow = [&](const TPtr<TMidData>& midi) {
        midiNotes = midi->Notes->GetNoteCount();
    };
    ConvertWave(document, &Options);
    EXPECT_GT(editorNotes, 4u);
    EXPECT_TRUE(withSpectrum);
    EXPECT_EQ(midiNotes, 0u);
    ExpectReleased();

    Options.OpenNoteEditor = false;
    ConvertWave(document, &Options);
    EXPECT_EQ(midiNotes, editorNotes);
    ExpectReleased();
}

TEST(BatchOutputNames, NamesCutAtTheFirstDotInTheFolder)
{
    struct TCase {
        const char* source;
        const char* folder;
        const char* extension;
        const char* expected;
    };
    const TCase cases[] = {
        {"/music/take.1.wav", "/out", "zne", "/out/take.zne"},
        {"/music/take.1.wav", "/out/", "mid", "/out/take.mid"},
        {"/m.old/song", "/out", "mid", "/out/song.mid"},
        {"song.wav", "/out", "mid", "/out/song.mid"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetBatchOutputName(c.source, c.folder, c.extension), c.expected) << c.source;
}

TEST(BatchOutputNames, CollidingNamesInOneBatchBecomeUnique)
{
    const std::vector<std::string> sources = {"/a/take.1.wav", "/b/take.wav",     "/a/take.2.wav",
                                              "/c/other.wav",  "/d/take (2).wav", "/e/other.mp3"};
    const std::vector<std::string> expected = {"/o/take",  "/o/take (3)", "/o/take (4)",
                                               "/o/other", "/o/take (2)", "/o/other (2)"};
    EXPECT_EQ(GetBatchOutputStems(sources, "/o"), expected);
}

TEST_F(ConversionTest, BatchWritesEveryOutputAndKeepsCollisionsApart)
{
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    fs::create_directories(tmp.path() / "a");
    fs::create_directories(tmp.path() / "b");
    fs::create_directories(tmp.path() / "out");
    const std::string first = tmp.file("a/take.1.wav"), second = tmp.file("b/take.2.wav");
    zarn::synth::WriteWav(first, CMajorMelody(3));
    zarn::synth::WriteWav(second, zarn::synth::Render({{48, 0.1, 1.5}}, 2));
    std::vector<std::string> editorFiles;
    GetConversionShell().SaveNoteEditorDocument = [&](const TPtr<TGSData>&, const TPtr<TNotes>&, const TPtr<TFeatures>&,
                                                      const std::string&, const std::string& path) {
        editorFiles.push_back(path);
        std::ofstream(path) << "zne";
    };
    int shown = 0;
    GetConversionShell().ShowCompositionAnalysis = [&](TFeatures*, TNotes*, bool&) { ++shown; };
    const std::string out = tmp.file("out");
    BatchConvert({{first, second}, out, true, true, &Options});

    EXPECT_EQ(editorFiles, (std::vector<std::string>{out + "/take.zne", out + "/take (2).zne"}));
    TPtr<TMidData> one = TMidData::LoadMidiFile(out + "/take.mid");
    TPtr<TMidData> two = TMidData::LoadMidiFile(out + "/take (2).mid");
    EXPECT_GT(one->Notes->GetNoteCount(), two->Notes->GetNoteCount());
    EXPECT_GE(two->Notes->GetNoteCount(), 1u);
    EXPECT_EQ(shown, 0);
    ExpectReleased();
}

TEST_F(ConversionTest, BatchStopsAtTheFirstFailure)
{
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    const std::string good = tmp.file("good.wav"), later = tmp.file("later.wav");
    zarn::synth::WriteWav(good, CMajorMelody(2));
    zarn::synth::WriteWav(later, CMajorMelody(2));
    const std::string bad = tmp.file("bad.wav");
    WriteFileText(bad, "not audio");
    // The failure names the file, since the batch holds many.
    EXPECT_EQ(FailureText([&] { BatchConvert({{good, bad, later}, tmp.path().string(), true, false, &Options}); }),
              "This audio file type is not supported\n" + bad);
    EXPECT_TRUE(fs::exists(tmp.file("good.mid")));
    EXPECT_FALSE(fs::exists(tmp.file("bad.mid")));
    EXPECT_FALSE(fs::exists(tmp.file("later.mid")));
    ExpectReleased();
}

// Whatever fails, opening or the recognition, the message names the file; a file without a single
// sample says what File → Open says of it, and one removed before its turn says that it is gone.
TEST_F(ConversionTest, BatchFailuresNameTheirFile)
{
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    const std::string good = tmp.file("good.wav");
    zarn::synth::WriteWav(good, CMajorMelody(2));
    enum TMade { WithHeader, Empty, Removed };
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        TMade made;
        std::string text;
    } cases[] = {
        {"short.wav", std::vector<std::int16_t>(200, 1000), WithHeader, "Selected audio is too short"},
        {"no samples.wav", {}, WithHeader, "The file holds no audio"},
        {"empty.wav", {}, Empty, "The file holds no audio"},
        {"removed.wav", {}, Removed, "Error opening audio file\nFile does not exist"},
    };
    for (const Case& c : cases) {
        const std::string path = tmp.file(c.name);
        if (c.made == WithHeader)
            zarn::synth::WriteWav(path, c.samples);
        else if (c.made == Empty)
            WriteFileText(path, "");
        EXPECT_EQ(FailureText([&] { BatchConvert({{good, path}, tmp.path().string(), true, false, &Options}); }),
                  c.text + "\n" + path);
        ExpectReleased();
    }
}

// The batch and the tool open their sources without the window road's file check: a pipe among them
// is refused at once all the same, whatever kind of audio its name announces.
TEST_F(ConversionTest, PipesAmongTheSourcesAreRefusedWithoutWaiting)
{
    const std::string refusal = "This is not a regular file (a pipe, device or socket); it is not opened";
    for (const char* name : {"pipe.aif", "pipe.wav", "pipe.mp3", "pipe.wma"}) {
        SCOPED_TRACE(name);
        zarn::test::TFifoGuard pipe(tmp.file(name));
        EXPECT_EQ(FailureText([&] {
                      BatchConvert({{pipe.Path()}, tmp.path().string(), true, false, &Options});
                  }),
                  refusal + "\n" + pipe.Path());
        EXPECT_EQ(FailureText([&] { TranscribeToMidi({pipe.Path(), tmp.file("out.mid"), 0, ""}); }), refusal);
        EXPECT_FALSE(fs::exists(tmp.file("out.mid")));
        EXPECT_FALSE(pipe.Blocked());
        ExpectReleased();
    }
}

TEST_F(ConversionTest, TranscribeToolWritesAMidiFileOfTheNotesPlayed)
{
    // Defaults: tuning detection, Euclid, key estimation.
    const std::vector<zarn::synth::TNoteEvent> events = {
        {60, 0.1, 0.6}, {64, 0.8, 0.6}, {67, 1.5, 0.6}, {72, 2.2, 0.8}};
    const std::string in = tmp.file("tune.wav"), out = tmp.file("tune.mid");
    zarn::synth::WriteWav(in, zarn::synth::Render(events, 3.5));
    const TTranscribeTimes times = TranscribeToMidi({in, out, 0, ""});
    EXPECT_GT(times.Recognition, 0);

    TPtr<TMidData> midi = TMidData::LoadMidiFile(out);
    TNoteArray notes;
    midi->Notes->GetAllNotes(notes);
    std::map<int, std::pair<double, double>> byPitch; // MIDI note -> first begin, summed length (s)
    for (TNote* note : notes) {
        const int pitch = note->GetPitch() + 24;
        auto [entry, added] = byPitch.try_emplace(pitch, note->Begin() / 22050.0, 0.0);
        entry->second.first = std::min(entry->second.first, note->Begin() / 22050.0);
        entry->second.second += note->Duration() / 22050.0;
    }
    for (const auto& played : events) {
        SCOPED_TRACE(played.Midi);
        ASSERT_TRUE(byPitch.count(played.Midi));
        EXPECT_NEAR(byPitch[played.Midi].first, played.Start, 0.08);
        EXPECT_GT(byPitch[played.Midi].second, played.Length * 0.6);
    }
    // Nothing but the played notes carries much weight.
    double other = 0;
    for (const auto& [pitch, entry] : byPitch) {
        const int key = pitch;
        if (std::none_of(events.begin(), events.end(), [key](const auto& e) { return e.Midi == key; }))
            other += entry.second;
    }
    EXPECT_LT(other, 0.5);
    // The estimated key (C major) is in the file's key signature.
    EXPECT_TRUE(HasKeySignature(out, 0, 0));
    ExpectReleased();

    // A preset without key estimation: the preset's key goes into the file.
    halgdat preset;
    preset.MIDIAutoDetermineKey.SetValue(0);
    preset.MIDIKey.SetValue(-2);
    preset.MIDIMinor.SetValue(1);
    const std::string presetFile = tmp.file("preset.zset");
    preset.SaveToXMLFile(presetFile);
    TranscribeToMidi({in, out, 0, presetFile});
    EXPECT_TRUE(HasKeySignature(out, 0xFE, 1));
    EXPECT_EQ(FailureText([&] {
                  TranscribeToMidi({tmp.file("missing.wav"), out, 0, ""});
              }),
              "Error opening audio file\nFile does not exist");
    EXPECT_EQ(FailureText([&] {
                  TranscribeToMidi({in, out, 0, tmp.file("missing.zset")});
              }),
              "File does not exist <" + tmp.file("missing.zset") + ">");
}

// The tool and the batch never save a result over the recording it is made from, however the
// output names it; they refuse before reading anything and leave every file as it was.
TEST_F(ConversionTest, AnOutputThatIsTheInputIsRefused)
{
    fs::create_directories(tmp.path() / "in");
    const std::string take = tmp.file("in/take.wav");
    WriteFileText(take, "recording");
    fs::create_symlink(take, tmp.file("in/link.mid"));
    fs::create_hard_link(take, tmp.file("in/hard.mid"));
    const std::string refusal = "The result would be saved over the audio file it is made from:\n    " + take;
    const std::string outputs[] = {take, tmp.file("in/../in/./take.wav"), tmp.file("in/link.mid"),
                                   tmp.file("in/hard.mid")};
    for (const std::string& output : outputs) {
        EXPECT_EQ(FailureText([&] { TranscribeToMidi({take, output, 0, ""}); }), refusal) << output;
        EXPECT_TRUE(fs::is_symlink(tmp.file("in/link.mid")));
        const auto bytes = ReadFileBytes(take);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "recording") << output;
    }

    // The batch: an output in the source's folder that is a link to it (its note-editor document
    // here), or one that is a source still to be converted.
    fs::create_directories(tmp.path() / "out");
    fs::create_symlink(take, tmp.file("out/take.zne"));
    const std::string other = tmp.file("other.wav");
    zarn::synth::WriteWav(other, CMajorMelody(2));
    GetConversionShell().SaveNoteEditorDocument = [](const TPtr<TGSData>&, const TPtr<TNotes>&, const TPtr<TFeatures>&,
                                                     const std::string&,
                                                     const std::string& path) { std::ofstream(path) << "zne"; };
    EXPECT_EQ(FailureText([&] { BatchConvert({{other, take}, tmp.file("out"), true, true, &Options}); }), refusal);
    EXPECT_FALSE(fs::exists(tmp.file("out/other.mid")));
    const std::string midiNamed = tmp.file("out/other.mid.wav"); // its output is out/other.mid
    fs::copy_file(other, tmp.file("out/other.mid"));
    EXPECT_EQ(FailureText([&] {
                  BatchConvert({{midiNamed, tmp.file("out/other.mid")}, tmp.file("out"), true, false, &Options});
              }),
              "The result would be saved over the audio file it is made from:\n    " + tmp.file("out/other.mid"));
    EXPECT_TRUE(fs::is_symlink(tmp.file("out/take.zne")));
    const auto bytes = ReadFileBytes(take);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "recording");
    ExpectReleased();
}

// A header that turns a few kilobytes into hours of audio is refused when the file is opened.
TEST_F(ConversionTest, AnAbsurdSampleRateIsRefusedBeforeAnyWork)
{
    const std::string in = tmp.file("slow.wav"), out = tmp.file("slow.mid");
    // 70 KB of 16-bit mono at 1 Hz: nearly ten hours by its header.
    const std::vector<unsigned char> file = PcmWav(1, 1, 16, Pcm16Bytes(CMajorMelody(1.6)));
    ASSERT_GT(file.size(), 70000u);
    WriteFileBytes(in, file);
    EXPECT_EQ(FailureText([&] { TranscribeToMidi({in, out, 0, ""}); }), "This audio file type is not supported");
    EXPECT_FALSE(fs::exists(out));
    ExpectReleased();
}

} // namespace
