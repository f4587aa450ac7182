// The note editor's small dialogs, run modally offscreen: the quantize dialog's list and refusals,
// the piece length, the transpose / instrument / velocity panels, "New Note Properties" and "Note
// Properties" with their empty fields, and the note filter keeping its criteria between uses.
#include "editor/window/ui/NESmallDialogs.h"
#include "tests/support/ModalGuard.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEAttributeForms.h"
#include "editor/window/ui/NEDialogHooks.h"
#include "editor/window/ui/NENoteFilterForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/PresetFrame.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Runs the steps inside the dialog's modal loop; the steps end it with OK or Cancel. A dialog the
// steps left open is a failure and is cancelled, so that the test cannot hang.
void WhileShown(const QDialog& dialog, std::function<void()> steps)
{
    // The zero timer only queues the steps, so WhileShown must be called before Execute: they run
    // once the dialog's own event loop starts. ArrangeModal is called at once, in the capture, and
    // its result lives as long as the callback. Steps that capture by reference rely on the test's
    // locals outliving the Execute call that follows.
    QTimer::singleShot(0, [arranged = zarn::test::ArrangeModal(dialog.metaObject()->className()),
                           steps = std::move(steps)] {
        steps();
        // Once OK or Cancel has closed the dialog it is no longer the active modal widget, and
        // this branch is skipped. Rejecting a dialog left open makes Execute return, so the test
        // goes on to report its failures.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->reject();
        }
    });
}

// Delivers a focus-out event straight to the field, so its leaving code runs without a real focus
// change, which an offscreen run may not provide.
void LeaveField(QWidget* field)
{
    // sendEvent works synchronously and does not take ownership, so the event can live on the
    // stack.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

} // namespace

// One form goes through three runs, and the later ones depend on the step and boxes the earlier
// ones left. The message list grows over all the runs as well, so the counts and indexes are
// cumulative.
TEST(QuantizeForm, RefusesStepsThatDoNotFitAndChoicesWithoutActionAndKeepsItsStep)
{
    TScriptedMessageBoxes boxes;
    TQuantizeForm form;
    TNEQuantizeChoice choice;
    // A value that none of the runs answers, so the 16 checked below must have been written by
    // Execute.
    choice.Division = 99;

    // 6/8: Quarter (the step of a fresh form) does not fit; Eighth is chosen instead.
    WhileShown(form, [&] {
        EXPECT_EQ(form.CBoxQuantize->currentText(), "Eighth");
        // The brackets mark a step that does not fit the beat. It can still be selected, and the
        // refusal comes only on OK.
        EXPECT_EQ(form.CBoxQuantize->itemText(2), "[Quarter]");
        form.CBoxQuantize->setCurrentIndex(2);
        form.OKBtn->click();
        EXPECT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, "Bar beat is not divisible by quantization step");
        EXPECT_EQ(boxes.Shown[0].Caption, "Error");
        EXPECT_TRUE(form.isVisible());

        // Entry 6 is Sixteenth. Two of them fill the eighth-note beat of 6/8, so the divisibility
        // check passes and OK gets as far as the check for an action.
        form.CBoxQuantize->setCurrentIndex(6);
        form.CBoxQuantizeBegins->setChecked(false);
        form.CBoxQuantizeEnds->setChecked(false);
        form.OKBtn->click();
        EXPECT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(boxes.Shown[1].Text, "No quantization action is set");
        EXPECT_TRUE(form.isVisible());

        // Ticking only the begins lets OK through and gives an answer with Onsets true and Ends
        // false.
        form.CBoxQuantizeBegins->setChecked(true);
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.Execute(6, 8, choice));
    EXPECT_EQ(choice.Division, 16u);
    EXPECT_TRUE(choice.Onsets);
    EXPECT_FALSE(choice.Ends);

    // The next use keeps Sixteenth and the boxes; Cancel changes nothing.
    WhileShown(form, [&] {
        EXPECT_EQ(form.CBoxQuantize->currentText(), "Sixteenth");
        EXPECT_FALSE(form.CBoxQuantizeEnds->isChecked());
        form.CancelBtn->click();
    });
    // In 4/4 a Quarter would fit again, but the form stays with the last accepted step instead of
    // going back to its first one.
    EXPECT_FALSE(form.Execute(4, 4, choice));
    EXPECT_EQ(choice.Division, 16u);

    // No step fits a beat of a 64th: nothing is selected and OK never answers a step.
    WhileShown(form, [&] {
        // Index -1 is a combo box without a selection. OK must treat that like a step that does
        // not fit, because there is no division to answer.
        EXPECT_EQ(form.CBoxQuantize->currentIndex(), -1);
        form.OKBtn->click();
        EXPECT_TRUE(form.isVisible());
        form.CancelBtn->click();
    });
    EXPECT_FALSE(form.Execute(4, 64, choice));
    EXPECT_EQ(boxes.Shown.back().Text, "Bar beat is not divisible by quantization step");
    EXPECT_EQ(choice.Division, 16u);
    EXPECT_EQ(form.HelpContext, 20840);
}

// Runs the same form with a value below the range, one above it and one inside it, then cancels.
// The range is 1 to 10000 seconds: 0 becomes 1, 20000 becomes 10000 and 12.5 passes unchanged.
TEST(EditLengthForm, TheLengthIsClampedToItsRangeAndCancelKeepsIt)
{
    TEditLengthForm form;
    struct TCase {
        const char* Typed;
        double Result;
    } cases[] = {{"0", 1}, {"20000", 10000}, {"12.5", 12.5}};
    for (const TCase& c : cases) {
        // Reset in each round: the field must show the caller's 30, not the length accepted in the
        // round before.
        double seconds = 30;
        WhileShown(form, [&] {
            EXPECT_EQ(form.LengthSpin->Text(), "30.00");
            form.LengthSpin->SetText(c.Typed);
            form.OKBtn->click();
        });
        ASSERT_TRUE(form.Execute(seconds));
        // The exact comparison is sound because 1, 10000 and 12.5 all have exact binary
        // representations.
        EXPECT_EQ(seconds, c.Result) << c.Typed;
    }
    double seconds = 30;
    WhileShown(form, [&] {
        form.LengthSpin->SetText("99");
        form.CancelBtn->click();
    });
    EXPECT_FALSE(form.Execute(seconds));
    EXPECT_EQ(seconds, 30);
}

// One form serves three commands. Each Execute call picks the panel, title and help context, and
// passes its value in and out by reference, so a command must not leave its state behind for the
// next.
TEST(NotePropertyForm, EachCommandShowsItsPanelAndAnswersOnOk)
{
    TNotePropertyForm form;
    // The 5 is not shown: the field starts at 0 whatever shift holds, and OK replaces the old
    // value rather than adding to it.
    int8_t shift = 5;
    WhileShown(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Transpose");
        EXPECT_TRUE(form.TransposePanel->isVisible());
        EXPECT_FALSE(form.InstrumentPanel->isVisible());
        EXPECT_EQ(form.TransposeSpin->Text(), "0");
        EXPECT_EQ(form.HelpContext, 20845);
        form.TransposeSpin->SetText("-40"); // beyond the range: -36
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.ExecuteTransposeDialog(shift));
    EXPECT_EQ(shift, -36);

    // An undefined programme adds "<Undefined>" after the 128 names and selects it.
    int programme = 128;
    WhileShown(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Select Instrument");
        EXPECT_EQ(form.GMPatchBox->count(), 129);
        EXPECT_EQ(form.GMPatchBox->currentText(), "<Undefined>");
        EXPECT_EQ(form.HelpContext, 10660);
        form.OKBtn->click();
    });
    // OK with the extra entry still selected answers 128 again, so an undefined programme survives
    // an unedited dialog.
    ASSERT_TRUE(form.ExecuteInstrumentDialog(programme));
    EXPECT_EQ(programme, 128);
    // With a defined programme the list is back to 128 names, so the entry added by the previous
    // call must not linger in the reused form.
    programme = 33;
    WhileShown(form, [&] {
        EXPECT_EQ(form.GMPatchBox->count(), 128);
        EXPECT_EQ(form.GMPatchBox->currentIndex(), 33);
        // A selection made before Cancel must not reach the caller, who keeps 33.
        form.GMPatchBox->setCurrentIndex(40);
        form.CancelBtn->click();
    });
    EXPECT_FALSE(form.ExecuteInstrumentDialog(programme));
    EXPECT_EQ(programme, 33);

    int32_t change = 0;
    WhileShown(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Change Velocity");
        EXPECT_TRUE(form.PanelRelativeVelocity->isVisible());
        EXPECT_EQ(form.HelpContext, 20850);
        form.RelativeVelocitySpin->SetText("-12");
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.ExecuteVelocityDialog(change));
    EXPECT_EQ(change, -12);
}

// Time and Key have no field in this dialog. They are given values of their own here to show that
// OK leaves them alone while it writes velocity, duration, channel, track and patch.
TEST(NEDefNoteAttributesForm, OkTakesTheFiveFieldsAndCancelChangesNothing)
{
    TNEDefNoteAttributesForm form;
    NENoteAttributes attributes;
    attributes.Time = 7;
    attributes.Key = 30;
    WhileShown(form, [&] {
        EXPECT_EQ(form.VelSpin->Text(), "100");
        EXPECT_EQ(form.DurSpin->Text(), "0.200");
        form.VelSpin->SetText("90");
        form.DurSpin->SetText("0.125");
        form.ChnlSpin->SetText("10");
        form.TrkSpin->SetText("4");
        form.GMPatchBox->setCurrentIndex(19);
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.Execute(attributes));
    EXPECT_EQ(attributes.Velocity, 90);
    EXPECT_DOUBLE_EQ(attributes.Duration, 0.125);
    EXPECT_EQ(attributes.Channel, 10);
    EXPECT_EQ(attributes.Track, 4);
    EXPECT_EQ(attributes.Patch, 19);
    EXPECT_EQ(attributes.Time, 7);
    EXPECT_EQ(attributes.Key, 30);

    // Taken after the accepted run, so the cancelled one is compared with the edited values and
    // not with a fresh record.
    const NENoteAttributes before = attributes;
    WhileShown(form, [&] {
        form.VelSpin->SetText("3");
        form.CancelBtn->click();
    });
    EXPECT_FALSE(form.Execute(attributes));
    EXPECT_TRUE(IsSameRecord(attributes, before));
}

// Guards against writing displayed values back. At 22050 samples a second a length of 4421 samples
// is 0.2005 s; shown with three decimals as 0.200 it would come back as 4410. Fields must
// therefore change the note only when they were edited.
TEST(NENoteAttributesForm, OkWithoutEditingLeavesTheNoteExactlyAsItWas)
{
    TNENoteAttributesForm form;
    // Values the fields cannot show exactly: a start and a length between their decimals, a length
    // below the duration field's minimum, velocity 0 below its minimum, a key above its octaves.
    NENotePropertyFlags all;
    // With all flags set the fields have values to show; an unset flag would leave its field empty
    // and bypass the rounding and limiting tested here.
    all.IsTimeValid = all.IsKeyValid = all.IsVelocityValid = all.IsDurationValid = true;
    all.IsChannelValid = all.IsTrackValid = all.IsPatchValid = true;
    // Stored channels, tracks and patches outside what the fields offer (channel 0 and 17, track 0
    // and 255, patches without a programme) are shown limited, and kept when left alone.
    for (const TSimpleNote& original : {TSimpleNote(22061, 22061 + 4421, 40, VelocityToLevel(100), 5, 2, 3),
                                        TSimpleNote(1000, 1100, 90, VelocityToLevel(0), 0, 1, 1),
                                        TSimpleNote(1000, 2000, 40, VelocityToLevel(64), 200, 0, 0),
                                        TSimpleNote(1000, 2000, 40, VelocityToLevel(64), 128, 255, 17),
                                        TSimpleNote(1000, 2000, 40, VelocityToLevel(64), 255, 200, 255)}) {
        // Execute changes both arguments in place, so each round works on copies and the original
        // remains for the comparison.
        TSimpleNote note = original;
        NENotePropertyFlags flags = all;
        WhileShown(form, [&] { form.OKBtn->click(); });
        ASSERT_TRUE(form.Execute(note, flags));
        // The casts print byte-sized values as numbers instead of characters when the check fails.
        EXPECT_TRUE(note == original) << note.GetBegin() << " " << note.GetEnd() << " " << int(note.GetPitch()) << " "
                                      << note.Level << " " << int(note.Channel) << " " << int(note.GetTrack()) << " "
                                      << int(note.Patch);
        EXPECT_TRUE(flags.IsTimeValid && flags.IsKeyValid && flags.IsVelocityValid && flags.IsDurationValid &&
                    flags.IsChannelValid && flags.IsTrackValid && flags.IsPatchValid);
    }
    // An edited field applies; the untouched ones beside it still do not.
    TSimpleNote note(22061, 22161, 90, VelocityToLevel(0), 0, 1, 1);
    // Here the length is 100 samples, about 0.0045 s, and velocity 0 and key 90 are also outside
    // their fields. Accepting the channel edit must not pull any of them into range.
    NENotePropertyFlags flags = all;
    WhileShown(form, [&] {
        form.ChnlSpin->SetText("9");
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.Execute(note, flags));
    EXPECT_EQ(note.Channel, 9);
    EXPECT_EQ(note.GetBegin(), 22061u);
    EXPECT_EQ(note.GetEnd(), 22161u);
    EXPECT_EQ(note.GetPitch(), 90);
    EXPECT_EQ(note.Level, VelocityToLevel(0));

    // The velocity edited on a note with an out-of-range channel, track and patch: those stay.
    const TSimpleNote odd(1000, 2000, 40, VelocityToLevel(64), 200, 0, 17);
    // The last three constructor arguments are patch 200, track 0 and channel 17, the order the
    // checks below confirm.
    note = odd;
    flags = all;
    WhileShown(form, [&] {
        form.VelSpin->SetText("90");
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.Execute(note, flags));
    EXPECT_EQ(note.GetVelocity(), 90);
    EXPECT_EQ(note.Channel, 17);
    EXPECT_EQ(note.GetTrack(), 0);
    EXPECT_EQ(note.Patch, 200);
    EXPECT_EQ(note.GetBegin(), 1000u);
    EXPECT_EQ(note.GetEnd(), 2000u);
}

// Covers a note for which only some properties are known, as the flags tell. The flags go both
// ways: on entry they decide which fields are filled, and after OK they tell which fields hold a
// value.
TEST(NENoteAttributesForm, UnknownPropertiesShowEmptyAndStayUnsetWhenLeftAlone)
{
    TNENoteAttributesForm form;
    // In this form "<Undefined>" comes first, not last as in the instrument dialog, so an entry's
    // index is the patch number plus one.
    EXPECT_EQ(form.GMPatchBox->itemText(0), "<Undefined>");
    EXPECT_EQ(form.GMPatchBox->count(), 129);
    TSimpleNote note(22050, 33075, 26, VelocityToLevel(100), 5, 2, 3);
    const TSimpleNote original = note;
    NENotePropertyFlags flags;
    // Only key and track are known. The note still carries a time, velocity and patch, but the
    // dialog must not show them.
    flags.IsKeyValid = flags.IsTrackValid = true;

    WhileShown(form, [&] {
        EXPECT_EQ(form.KeyCBox->itemText(0), "...");
        // The "..." entry and the twelve note names. Key 26 is 2 * 12 + 2, which gives D in octave
        // 2.
        EXPECT_EQ(form.KeyCBox->count(), 13);
        EXPECT_EQ(form.KeyCBox->currentText(), "D");
        EXPECT_EQ(form.OctaveSpin->Text(), "2");
        EXPECT_EQ(form.TimeSpin->Text(), "");
        EXPECT_EQ(form.VelSpin->Text(), "");
        EXPECT_EQ(form.DurSpin->Text(), "");
        EXPECT_EQ(form.ChnlSpin->Text(), "");
        EXPECT_EQ(form.TrkSpin->Text(), "2");
        EXPECT_EQ(form.GMPatchBox->currentText(), "<Undefined>");
        // Passing through an unknown field does not make it known.
        LeaveField(form.VelSpin);
        // Leaving the field must not turn the empty text into a number such as the minimum, since
        // that would set a velocity nobody entered.
        EXPECT_EQ(form.VelSpin->Text(), "");
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.Execute(note, flags));
    EXPECT_TRUE(note == original);
    EXPECT_TRUE(flags.IsKeyValid && flags.IsTrackValid);
    EXPECT_FALSE(flags.IsTimeValid || flags.IsVelocityValid || flags.IsDurationValid || flags.IsChannelValid ||
                 flags.IsPatchValid);

    // Filling fields sets them; "..." with an octave sets no key; a typed field takes a number again.
    WhileShown(form, [&] {
        // The flags from the first run are passed in again, so velocity is still unknown at this
        // point.
        EXPECT_EQ(form.VelSpin->Text(), "");
        // Choosing "..." takes back a key that was known: the flag goes from true to false, while
        // the note itself keeps pitch 26 despite the new octave.
        form.KeyCBox->setCurrentIndex(0);
        form.OctaveSpin->SetText("3");
        form.VelSpin->setFocus();
        // Real key events rather than SetText, to show that an empty field accepts typing.
        QTest::keyClicks(form.VelSpin, "127");
        form.TimeSpin->SetText("2");
        form.GMPatchBox->setCurrentIndex(1);
        form.OKBtn->click();
    });
    ASSERT_TRUE(form.Execute(note, flags));
    EXPECT_FALSE(flags.IsKeyValid);
    EXPECT_EQ(note.GetPitch(), 26);
    EXPECT_TRUE(flags.IsVelocityValid);
    // Level runs against velocity: the full 127 is stored as 0.
    EXPECT_EQ(note.Level, 0);
    EXPECT_TRUE(flags.IsTimeValid);
    // 2 s * 22050 = 44100. The end moves along with the start, so the length stays 33075 - 22050 =
    // 11025 although the duration field was left empty.
    EXPECT_EQ(note.GetBegin(), 44100u);
    EXPECT_EQ(note.GetDuration(), 11025u);
    EXPECT_TRUE(flags.IsPatchValid);
    // Entry 1 is patch 0, because "<Undefined>" takes entry 0.
    EXPECT_EQ(note.Patch, 0);

    // Cancel changes neither the note nor the flags.
    const TSimpleNote kept = note;
    const NENotePropertyFlags keptFlags = flags;
    WhileShown(form, [&] {
        form.TimeSpin->SetText("9");
        form.CancelBtn->click();
    });
    EXPECT_FALSE(form.Execute(note, flags));
    EXPECT_TRUE(note == kept);
    EXPECT_TRUE(IsSameRecord(flags, keptFlags));
}

// The presets folder starts empty (before the form makes it).
struct TNoFilterPresets {
    // Deletes the folder with all its contents; a folder that does not exist is not an error for
    // remove_all.
    TNoFilterPresets() { std::filesystem::remove_all(GetUserDataFolder() + "/NE Filters"); }
};

// Googletest builds a new fixture for each test, so the criteria a form remembers do not pass from
// one test to another.
class NoteFilterForm : public ::testing::Test {
protected:
    // Must stay declared before Form: members are constructed in this order, and the folder has to
    // be gone by the time the form is built.
    TNoFilterPresets Clean;
    TScriptedMessageBoxes Boxes;
    TNENoteFilterForm Form;
};

TEST_F(NoteFilterForm, OkNeedsACriterionAndEditingTicksIt)
{
    NENoteFilterSettings settings;
    // Mode 1 is adding to the selection and 2 is narrowing it, as the radio buttons in these tests
    // show.
    settings.Mode = 1;
    WhileShown(Form, [&] {
        EXPECT_TRUE(Form.AddSelRBtn->isChecked());
        Form.OKBtn->click();
        EXPECT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Text, "There are no filter rules selected.");
        EXPECT_EQ(Boxes.Shown[0].Caption, "Selection Filter");
        EXPECT_TRUE(Form.isVisible());

        Form.FromVelocitySpin->setFocus();
        QTest::keyClicks(Form.FromVelocitySpin, "64");
        EXPECT_TRUE(Form.VelocityCheck->isChecked());
        // Ticking "not" for a criterion ticks the criterion itself too, since a negation alone
        // would filter nothing.
        Form.NotKeyCheck->setChecked(true);
        EXPECT_TRUE(Form.KeyCheck->isChecked());
        Form.FromKeyCBox->setCurrentIndex(9);
        Form.FromOctaveSpin->SetText("4");
        Form.OKBtn->click();
    });
    ASSERT_TRUE(Form.Execute(settings));
    // Still the one message from the first OK: the second was accepted without another.
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(settings.InFilter.IsVelocityValid);
    EXPECT_EQ(settings.FromValues.Velocity, 64);
    EXPECT_TRUE(settings.InFilter.IsKeyValid && settings.IsNegative.IsKeyValid);
    // This list has no "..." entry, so index 9 counts directly: 4 * 12 + 9 = 57. The upper key was
    // not touched and keeps the form's 72.
    EXPECT_EQ(settings.FromValues.Key, 57);
    EXPECT_EQ(settings.ToValues.Key, 72);
    EXPECT_EQ(settings.Mode, 1);
}

TEST_F(NoteFilterForm, TheCriteriaOfTheLastUseStayAndCancelLeavesTheRecord)
{
    NENoteFilterSettings first;
    WhileShown(Form, [&] {
        Form.DurationCheck->setChecked(true);
        Form.FromDurationSpin->SetText("0.05");
        Form.ToDurationSpin->SetText("0.2");
        Form.OKBtn->click();
    });
    ASSERT_TRUE(Form.Execute(first));
    // 0.05 * 22050 is 1102.5, stored as the whole number 1102; 0.2 * 22050 is exactly 4410.
    EXPECT_EQ(first.FromValues.Duration, 1102);
    EXPECT_EQ(first.ToValues.Duration, 4410);

    // A new record from the caller: the dialog still shows the durations of the first use.
    NENoteFilterSettings second;
    // Action and focus come from the caller's record on each use, unlike the criteria, which the
    // form remembers.
    second.Mode = 2;
    second.FocusOnSelection = true;
    WhileShown(Form, [&] {
        EXPECT_TRUE(Form.DurationCheck->isChecked());
        // The field gives the 0.05 that was entered, although the 1102 samples in the first record
        // are only about 0.04998 s.
        EXPECT_EQ(Form.FromDurationSpin->GetValue(), 0.05);
        EXPECT_TRUE(Form.NarrowSelRBtn->isChecked());
        EXPECT_TRUE(Form.FocusOnSelectionCheck->isChecked());
        Form.TrackCheck->setChecked(true);
        Form.CancelBtn->click();
    });
    // The steps above are only queued so far, so this copy holds the record as it was before the
    // dialog opened.
    const NENoteFilterSettings before = second;
    EXPECT_FALSE(Form.Execute(second));
    EXPECT_TRUE(IsSameRecord(second, before));
}

TEST_F(NoteFilterForm, WithNothingSelectedOnlySelectIsOfferedAlsoAfterClear)
{
    NENoteFilterSettings settings;
    // Asks for narrowing, which makes no sense without a selection: NothingSelected wins, and
    // Select is checked instead.
    settings.Mode = 2;
    settings.NothingSelected = true;
    WhileShown(Form, [&] {
        EXPECT_TRUE(Form.SelectRBtn->isChecked());
        EXPECT_FALSE(Form.AddSelRBtn->isEnabled());
        EXPECT_FALSE(Form.NarrowSelRBtn->isEnabled());
        Form.ChannelCheck->setChecked(true);
        Form.FromChannelSpin->SetText("10");
        // Clear resets the criteria and their ranges but must leave the two selection-based
        // actions disabled, because there is still nothing selected.
        Form.DefaultBtn->click(); // "Clear"
        EXPECT_FALSE(Form.ChannelCheck->isChecked());
        EXPECT_EQ(Form.FromChannelSpin->Text(), "1");
        EXPECT_EQ(Form.ToTrackSpin->Text(), "31");
        EXPECT_FALSE(Form.AddSelRBtn->isEnabled());
        EXPECT_FALSE(Form.NarrowSelRBtn->isEnabled());
        EXPECT_TRUE(Form.SelectRBtn->isChecked());
        Form.CancelBtn->click();
    });
    EXPECT_FALSE(Form.Execute(settings));
}

TEST_F(NoteFilterForm, APresetSetsTheCriteriaButNotTheActionOrTheFocus)
{
    NENoteFilterSettings settings;
    WhileShown(Form, [&] {
        Form.PatchCheck->setChecked(true);
        Form.GMPatchBox->setCurrentIndex(24);
        Form.Presets->PresetsCBox->setEditText("Guitars");
        // The handler is called directly and saves the current criteria under the name in the edit
        // field, as a .znef file in the presets folder.
        Form.Presets->AddPresetBtnClick();
        EXPECT_TRUE(std::filesystem::exists(GetUserDataFolder() + "/NE Filters/Guitars.znef"));
        // Cleared so that the tick and patch 24 seen further down can only have come from the
        // preset.
        Form.DefaultBtn->click();
        EXPECT_FALSE(Form.PatchCheck->isChecked());
        // Action and focus are changed after the preset was saved, so loading it would visibly
        // undo them if it carried them.
        Form.NarrowSelRBtn->setChecked(true);
        Form.FocusOnSelectionCheck->setChecked(true);
        Form.Presets->RefreshList(false);
        Form.Presets->PresetsCBox->setCurrentIndex(Form.Presets->PresetsCBox->findText("Guitars"));
        // Setting the index from code does not emit the combo box's activated signal, which is
        // reserved for user choices, so the handler is called by hand.
        Form.Presets->PresetsCBoxSelect();
        EXPECT_TRUE(Form.PatchCheck->isChecked());
        EXPECT_EQ(Form.GMPatchBox->currentIndex(), 24);
        EXPECT_TRUE(Form.NarrowSelRBtn->isChecked());
        EXPECT_TRUE(Form.FocusOnSelectionCheck->isChecked());
        // Changing a criterion empties the preset name.
        Form.NotPatchCheck->setChecked(true);
        EXPECT_EQ(Form.Presets->PresetsCBox->currentText(), "");
        Form.OKBtn->click();
    });
    ASSERT_TRUE(Form.Execute(settings));
    EXPECT_TRUE(settings.InFilter.IsPatchValid && settings.IsNegative.IsPatchValid);
    EXPECT_EQ(settings.FromValues.Patch, 24);
    EXPECT_EQ(settings.Mode, 2);
    EXPECT_TRUE(settings.FocusOnSelection);
}

// Works on the program-wide dialogs reached through accessor functions, not on local forms. It
// checks that the installed hooks run those same objects and that each caption table finds its
// targets in its form.
TEST(NESmallDialogs, TheHooksReachTheProgramsDialogsAndEveryCaptionHasItsControl)
{
    // The hooks have to be installed and the dialogs created before the accessors and Execute
    // functions below are used.
    InstallNESmallDialogs();
    CreateNESmallDialogs();
    WhileShown(NEDefNoteAttributesForm(), [] {
        EXPECT_TRUE(NEDefNoteAttributesForm().isVisible());
        NEDefNoteAttributesForm().VelSpin->SetText("55");
        NEDefNoteAttributesForm().OKBtn->click();
    });
    // A reference to the shared defaults, not a copy: OK in the dialog writes here. The values are
    // saved first and put back after the check, so that later tests in this process do not see
    // velocity 55.
    NENoteAttributes& attributes = *GetNEDefaultNoteAttributes();
    const NENoteAttributes before = attributes;
    ASSERT_TRUE(ExecuteDefNoteAttributesDialog());
    EXPECT_EQ(attributes.Velocity, 55);
    attributes = before;

    WhileShown(QuantizeForm(), [] { QuantizeForm().CancelBtn->click(); });
    TNEQuantizeChoice choice;
    // Goes through the hook table; false shows that the Cancel click on the shared form came back
    // through it.
    EXPECT_FALSE(GetNEWindowHooks().ExecuteNEQuantizeDialog(4, 4, choice));
    // Repeated calls must return the same object, or steps and hook would be handling different
    // dialogs.
    EXPECT_EQ(&QuantizeForm(), &QuantizeForm());

    // The note properties form appears twice because it has to satisfy two tables: the captions of
    // the defaults form and its own.
    const std::pair<QObject*, std::span<const TCaption>> tables[] = {
        {&QuantizeForm(), QuantizeFormCaptions},
        {&EditLengthForm(), EditLengthFormCaptions},
        {&NotePropertyForm(), NotePropertyFormCaptions},
        {&NEDefNoteAttributesForm(), NEDefNoteAttributesFormCaptions},
        {&NENoteAttributesForm(), NEDefNoteAttributesFormCaptions},
        {&NENoteAttributesForm(), NENoteAttributesFormCaptions},
        {&NENoteFilterForm(), NENoteFilterFormCaptions},
    };
    // An empty result means that no caption lacks its control. A control renamed without its table
    // entry fails here, and the message names the form.
    for (const auto& [form, table] : tables)
        EXPECT_TRUE(MissingCaptionTargets(form, table).empty()) << form->objectName().toStdString();
    EXPECT_EQ(NENoteAttributesForm().windowTitle(), "Note Properties");
    EXPECT_EQ(NENoteFilterForm().DefaultBtn->text(), "Clear");
    EXPECT_EQ(NENoteFilterForm().windowTitle(), "Note Filter");
}
