// One scenario over every edit operation of the note editor: each makes exactly one undo step, undo
// restores the document exactly as it was and redo restores it exactly as the operation left it
// (notes with their flags, bars with their beats and numbers, metre and tempo).
#include "editor/model/BarOperations.h"
#include "editor/model/CommandOperations.h"
#include "editor/model/MidiRecording.h"

#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Builds a small document of notes and bars for every case, and turns its whole state into one
// value that can be compared. A case selects notes, presses the pointer or sets dialog answers,
// then runs an operation through its life cycle. The test compares the state before, after, and
// following each undo and redo. Setting up the document, selecting and preparing must record no
// undo step, since the test expects a single undo to use up the history.
class TScenario : public TEditorFixture {
public:
    TFakeDialogs Dialogs;
    std::vector<TNote*> N;

    // Four notes on two tracks, three 4/4 bars with beats at tempo 120.5.
    TScenario()
    {
        // The cases refer to these notes by index. Indexes 0 and 1 are on track 1, and 2 and 3 on
        // track 2, so a selection can lie within one track or span both.
        N = {Notes().AddNote(2800, 9000, 40, VelocityToLevel(80), 0, 1, 1),
             Notes().AddNote(12000, 20000, 44, VelocityToLevel(90), 0, 1, 2),
             Notes().AddNote(30000, 36000, 50, VelocityToLevel(70), 0, 2, 10),
             Notes().AddNote(60000, 70000, 55, VelocityToLevel(100), 0, 2, 3)};
        Notes().Bars.Tempo = 120.5;
        // Each bar is 44100 samples long and begins where the one before it ends, which leaves
        // time after 132300 without bars.
        for (int32_t start : {0, 44100, 88200}) {
            TBar bar(start, start + 44100);
            // The beats are worked out from the metre and tempo of the bar list, so those are set
            // before the loop and the beats before the bar is inserted.
            bar.ResetBeats(Notes().Bars);
            Notes().Bars.insert(bar);
        }
        // Numbers depend on the whole list, so they are given once all bars are in. The state
        // includes them, and an undo has to bring them back too.
        Notes().Bars.Renumber();
        State().TotalLength = 200000;
        Document->TotalLength = 200000;
    }
    void Select(std::initializer_list<int> indexes)
    {
        Selection().Clear();
        for (int i : indexes)
            Selection().Add(N[size_t(i)]);
        // The edges are bound after the notes are added, because the first and last note are not
        // settled until then.
        Selection().LeftEdge.Bind(Selection().FirstNote());
        Selection().RightEdge.Bind(Selection().LastNote());
    }

    using TBarValues = std::tuple<int32_t, int32_t, std::vector<int32_t>, bool, int32_t>;
    // Everything an undo must restore. Tempo is compared as an exact double, so an undo has to put
    // back the stored value; one worked out again with a rounding error would fail.
    struct TState {
        std::vector<TValues> Notes;
        std::vector<TBarValues> Bars;
        double Tempo;
        uint32_t Up, Down;
        // The defaulted comparison takes in every member, so a field added here is checked without
        // further work.
        bool operator==(const TState&) const = default;
    };
    TState Document_()
    {
        TState s{Snapshot(), {}, Notes().Bars.Tempo, Notes().Bars.MetreUp, Notes().Bars.MetreDown};
        // Copies the bars by value, offbeats included, so later edits cannot change a state
        // already taken.
        for (const TBar& b : Notes().Bars)
            s.Bars.emplace_back(b.Start, b.End, b.Offbeats, b.BeatsOn, b.Number);
        return s;
    }
};

// Each case receives its own scenario. `prepare` is for changes that belong to the starting state,
// such as the hidden note without which showing all would change nothing.
struct TCase {
    const char* name;
    std::function<void(TScenario&)> run;
    std::function<void(TScenario&)> prepare = {}; // before the state the undo must restore
};

// For operations that need no pointer movement. Those that act at a position need a press before
// this call.
template <class Op> void RunCommand(TScenario& s)
{
    Op op(&s.State());
    op.Start();
    op.Apply();
    op.Finish();
}

// The press is given as a time but the release as a column: pressing at 44100 and releasing at
// column 500 takes the bar line to 50000. The beat at 55125 is a quarter of a bar after the line
// at 44100, and column 600 takes it to 60000.
template <class Op> void Drag(TScenario& s, int32_t pressTime, int32_t x)
{
    s.Press(TScenario::XOf(pressTime), 0);
    Op op(&s.State());
    op.Start();
    s.MoveTo(x, 0, op);
    op.Finish();
}

// Serves as both recorder and preview, and makes no sound or input of its own. The case feeds its
// messages directly into the operation.
class TNoRecorder : public IMIDIRecorder, public INotePreview {
public:
    IMIDIRecorderListener* Listener = nullptr;
    void AddListener(IMIDIRecorderListener* l) override { Listener = l; }
    void RemoveListener(IMIDIRecorderListener*) override { Listener = nullptr; }
    bool HasListener(IMIDIRecorderListener* l) const override { return Listener == l; }
    std::vector<std::string> GetDeviceNames() const override { return {"Default"}; }
    bool SetDevice(unsigned) override { return true; }
    bool Start() override { return true; }
    void Stop() override {}
    void StartNote(const TSimpleNote&) override {}
    void StopNote(const TSimpleNote&) override {}
};

const std::vector<TCase> Cases = {
    {"move",
     [](TScenario& s) {
         s.Select({0, 1});
         s.Press(TScenario::XOf(3000), TScenario::YOf(40));
         TNEMove_Operation op(&s.State());
         op.Start();
         // From 3000 to 8000 and from key 40 to 42: both selected notes move 5000 samples later
         // and two keys up.
         s.MoveTo(TScenario::XOf(8000), TScenario::YOf(42), op);
         op.Finish();
     }},
    {"delete",
     [](TScenario& s) {
         s.Select({1, 2}), RunCommand<TNEDelete_Operation>(s);
     }},
    {"mute selected", [](TScenario& s) { s.Select({0}), RunCommand<TNEMuteSelected_Operation>(s); }},
    {"attributes",
     [](TScenario& s) {
         s.Select({0, 1, 3});
         // Stands in for the user's input. The flags say which fields count, so channel and time
         // are applied and the notes keep their other attributes.
         s.Dialogs.EditAttributes = [](TSimpleNote& n, NENotePropertyFlags& f) {
             n.Channel = 5, n.SetTime(150000);
             f.IsChannelValid = f.IsTimeValid = true;
         };
         TNEDlgMody_Operation op(&s.State(), &s.Dialogs);
         op.Start(), op.Apply(), op.Finish();
     }},
    {"transpose",
     [](TScenario& s) {
         s.Select({0, 1, 2, 3});
         s.Dialogs.Shift = 30;
         TNEDlgTranspose_Operation op(&s.State(), &s.Dialogs);
         op.Apply(), op.Finish();
     }},
    {"align onsets",
     [](TScenario& s) {
         s.Select({0, 1, 2}), TNEAlign(&s.State(), &s.Dialogs).AlignOnsets();
     }},
    {"align ends",
     [](TScenario& s) {
         s.Select({0, 1, 2}), TNEAlign(&s.State(), &s.Dialogs).AlignEnds();
     }},
    {"quantize",
     [](TScenario& s) {
         s.Select({0, 1});
         s.Dialogs.Quantize = {true, true, 16};
         TNEAlign(&s.State(), &s.Dialogs).Quantize();
     }},
    {"velocity",
     [](TScenario& s) {
         s.Select({0, 3});
         s.Dialogs.VelocityDelta = 33;
         TNERelativeOperation(&s.State(), &s.Dialogs).EditVelocity();
     }},
    {"cut",
     [](TScenario& s) {
         s.Select({1, 3}), TNECut_BufferOperation(&s.State()).Apply();
     }},
    {"paste",
     [](TScenario& s) {
         s.Select({0, 1});
         // The copy fills the buffer that the paste reads, so it has to come first.
         TNECopy_BufferOperation(&s.State()).Apply();
         // The view start is not part of the compared state, so changing it does not disturb the
         // check.
         s.State().ViewStart = 100000;
         TNEPaste_BufferOperation(&s.State()).Paste(false);
     }},
    {"mute track",
     [](TScenario& s) {
         // The selection holds one note of track 2 and one of track 1, while the command goes by
         // track: it also concerns note 3, which is not selected.
         s.Select({0, 2}), TNEMuteTrackOperation(&s.State()).Execute(2, false);
     }},
    {"hide track",
     [](TScenario& s) {
         s.Select({0, 2}), TNEHideTrackOperation(&s.State()).Execute(2, false);
     }},
    {"show all", [](TScenario& s) { TNEShowAllOperation(&s.State()).Apply(); },
     [](TScenario& s) { s.N[1]->SetFlag(TNoteFlags::fVisible, false); }},
    {"delete track",
     [](TScenario& s) {
         s.Select({0, 2}), TNEDeleteTrackOperation(&s.State()).Execute(2);
     }},
    {"record",
     [](TScenario& s) {
         TNoRecorder recorder;
         uint32_t now = 0;
         // The clock is a lambda that reads `now` by reference, so the case sets the time by
         // assigning to the variable.
         TNEMIDIRecordOperation op(&s.State(), &recorder, &recorder, [&] { return now; });
         op.Start();
         // The bytes are packed from the lowest up: 0x90 is a MIDI note-on, 70 the key and 100 the
         // velocity. The second field is the message's own time.
         op.OnMessage({0x90 | 70 << 8 | 100 << 16, 100});
         // Applied while the key is still held, so the operation also has to cope with a note that
         // has no end yet.
         now = 50, op.Apply();
         // 0x80 with the same key is the note-off that completes the note before Finish.
         op.OnMessage({0x80 | 70 << 8, 400});
         now = 500;
         op.Finish();
     }},
    {"move bar line", [](TScenario& s) { Drag<TMoveBar_BarOperation>(s, 44100, 500); }},
    {"move bar line spreading beats", [](TScenario& s) { Drag<TMoveBarProportionally_BarOperation>(s, 88200, 800); }},
    {"merge bars by a drag", [](TScenario& s) { Drag<TMoveBar_BarOperation>(s, 44100, 3); }},
    {"move beat", [](TScenario& s) { Drag<TMoveBeat_BarOperation>(s, 55125, 600); }},
    {"insert bar",
     [](TScenario& s) {
         // The press says where the bar goes, here inside the first bar, so it must come before
         // the command starts.
         s.Press(TScenario::XOf(20000), 0);
         RunCommand<TInsertBar_BarOperation>(s);
     }},
    {"delete bar",
     [](TScenario& s) {
         // Pressed on the line between the first and second bar.
         s.Press(TScenario::XOf(44100), 0);
         RunCommand<TDeleteBar_BarOperation>(s);
     }},
    {"tap bars",
     [](TScenario& s) {
         TTapBar_BarOperation op(&s.State(), &s.Model->BarProcessor);
         op.Start();
         // The taps come in rising order and stay within the document's length of 200000.
         for (int32_t t : {20000, 60000, 150000, 170000})
             op.AddTap(t);
         op.Finish();
     }},
    {"insert default bars", [](TScenario& s) { s.Model->BarProcessor.InsertDefaultBars(); }},
    {"remove all bar lines", [](TScenario& s) { s.Model->BarProcessor.RemoveAllBars(); }},
    {"metre and tempo", [](TScenario& s) { s.Model->BarProcessor.SetMetreAndTempo(3, 8, 97.25); }},
};

TEST(UndoScenario, EveryOperationIsOneStepThatUndoAndRedoRestoreExactly)
{
    for (const TCase& c : Cases) {
        // A new scenario for each case, so no undo history or changed note carries over.
        TScenario s;
        // Calling an empty std::function would throw, and most cases have nothing to prepare.
        if (c.prepare)
            c.prepare(s);
        const TScenario::TState before = s.Document_();
        c.run(s);
        const TScenario::TState after = s.Document_();
        // Without this check an operation that did nothing could pass, since the states before and
        // after would be equal anyway.
        EXPECT_FALSE(after == before) << c.name << ": the operation changed nothing";
        // Stops the whole test if it fails, the remaining cases included, because the undo below
        // needs a step to work on.
        ASSERT_TRUE(s.Undo().CanUndo()) << c.name;
        s.Undo().Undo();
        EXPECT_TRUE(s.Document_() == before) << c.name << ": undo";
        // One undo must use up the history. A second step, or one recorded while setting up, would
        // show here.
        EXPECT_FALSE(s.Undo().CanUndo()) << c.name << ": more than one step";
        s.Undo().Redo();
        EXPECT_TRUE(s.Document_() == after) << c.name << ": redo";
        EXPECT_FALSE(s.Undo().CanRedo()) << c.name;
        // And once more, so that the records swap back and forth without drifting.
        s.Undo().Undo();
        EXPECT_TRUE(s.Document_() == before) << c.name << ": second undo";
        s.Undo().Redo();
        EXPECT_TRUE(s.Document_() == after) << c.name << ": second redo";
    }
}

} // namespace
