/*
 * Builds the note filter dialog and moves its state between three forms: the widgets, a plain
 * TNoteFilterControls value, and the settings record Work. ReadControls and ShowControls link the
 * widgets to the value; FilterControlsToSettings and FilterSettingsToControls link the value to
 * the record. Work is also what presets load into and save from, so it has to be refreshed from
 * the widgets before a save and before OK hands it to the caller. The Loading counter is above
 * zero while code changes the widgets, which keeps Edited from taking those changes for the
 * user's.
 */
#include "editor/window/ui/NENoteFilterForm.h"

#include "editor/window/ui/NEDialogControls.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/PresetFrame.h"
#include "model/MusicNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace NEDialogControls;
using ZarnSpin::TZarnSpinEdit;

namespace {

using K = TCaptionKind;

// Apart from the empty name and DefaultBtn, the first column repeats the object names given in the
// constructor, so renaming a control there means changing its row here. Each of the seven "not"
// boxes needs a row of its own although they share one text.
constexpr TCaption FilterTable[] = {
    {"DefaultBtn", K::Caption, 39, "Clear"},
    {"KeyCheck", K::Caption, 292, "Key"},
    {"TimeCheck", K::Caption, 450, "Time"},
    {"AddSelRBtn", K::Caption, 567, "Add to Selection"},
    {"", K::Caption, 728, "Note Filter"},
    {"PatchCheck", K::Caption, 729, "Patch"},
    {"NotPatchCheck", K::Caption, 730, "not"},
    {"NotVelocityCheck", K::Caption, 730, "not"},
    {"NotChannelCheck", K::Caption, 730, "not"},
    {"NotKeyCheck", K::Caption, 730, "not"},
    {"NotTimeCheck", K::Caption, 730, "not"},
    {"NotTrackCheck", K::Caption, 730, "not"},
    {"NotDurationCheck", K::Caption, 730, "not"},
    {"Label5", K::Caption, 731, "To"},
    {"Label3", K::Caption, 731, "To"},
    {"Label8", K::Caption, 731, "To"},
    {"Label10", K::Caption, 731, "To"},
    {"Label13", K::Caption, 731, "To"},
    {"Label11", K::Caption, 731, "To"},
    {"Label4", K::Caption, 732, "From"},
    {"Label2", K::Caption, 732, "From"},
    {"Label7", K::Caption, 732, "From"},
    {"Label9", K::Caption, 732, "From"},
    {"Label12", K::Caption, 732, "From"},
    {"Label6", K::Caption, 732, "From"},
    {"VelocityCheck", K::Caption, 733, "Velocity"},
    {"ChannelCheck", K::Caption, 734, "Channel"},
    {"TrackCheck", K::Caption, 735, "Track"},
    {"DurationCheck", K::Caption, 736, "Duration"},
    {"GroupBox2", K::Caption, 737, "Action"},
    {"SelectRBtn", K::Caption, 738, "Select"},
    {"FocusOnSelectionCheck", K::Caption, 741, "Focus on Selection"},
    {"NarrowSelRBtn", K::Caption, 978, "Narrow Selection"},
};

} // namespace

const std::span<const TCaption> NENoteFilterFormCaptions(FilterTable);

void TranslateNENoteFilterForm(TNENoteFilterForm* form)
{
    ApplyCaptions(form, NENoteFilterFormCaptions);
}

// The order matters: the widgets come first, then the preset callbacks, the key names and the
// starting values, and the change signals last, so that filling the dialog does not count as
// editing.
TNENoteFilterForm::TNENoteFilterForm(QWidget* parent) : TBasicOptions(parent)
{
    setObjectName("NENoteFilterForm");
    HelpContext = HelpContextId;
    resize(600, 480);
    FitsContents = true;

    auto* grid = new QGridLayout(ClientArea);
    grid->setContentsMargins(12, 12, 12, 4);
    grid->setHorizontalSpacing(8);
    int row = 0;
    // One criterion per line: check box, "not", From label and controls, To label and controls.
    auto criterion = [&](QCheckBox*& check, const char* checkName, QCheckBox*& notCheck, const char* notName,
                         const char* fromLabel, QWidget* from, const char* toLabel, QWidget* to) {
        check = Named<QCheckBox>(ClientArea, checkName);
        notCheck = Named<QCheckBox>(ClientArea, notName);
        grid->addWidget(check, row, 0);
        grid->addWidget(notCheck, row, 1);
        // Without a From label the line holds one wide control over columns 2 to 5, as the patch
        // line does; toLabel and to are then not used.
        if (fromLabel) {
            grid->addWidget(Label(ClientArea, fromLabel), row, 2);
            grid->addWidget(from, row, 3);
            grid->addWidget(Label(ClientArea, toLabel), row, 4);
            grid->addWidget(to, row, 5);
        } else {
            grid->addWidget(from, row, 2, 1, 4);
        }
        ++row;
    };
    // Makes a key list and an octave spin side by side and returns the box that holds them, so the
    // pair can stand as one control in a criterion line. The list stays empty until FillKeyLists
    // runs.
    auto keyPair = [this](QComboBox*& list, const char* listName, TSpin*& octave, const char* octaveName) {
        auto* box = new QWidget(ClientArea);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        list = Named<QComboBox>(box, listName);
        list->setMinimumWidth(60);
        octave = Spin(box, octaveName, 0, 6, 1, 0);
        octave->setMinimumWidth(50);
        line->addWidget(list);
        line->addWidget(octave);
        return box;
    };

    FromTimeSpin = Spin(ClientArea, "FromTimeSpin", 0, MaxNoteTimeSeconds, 1, 3);
    ToTimeSpin = Spin(ClientArea, "ToTimeSpin", 0, MaxNoteTimeSeconds, 1, 3);
    criterion(TimeCheck, "TimeCheck", NotTimeCheck, "NotTimeCheck", "Label2", FromTimeSpin, "Label3", ToTimeSpin);
    QWidget* fromKey = keyPair(FromKeyCBox, "FromKeyCBox", FromOctaveSpin, "FromOctaveSpin");
    QWidget* toKey = keyPair(ToKeyCBox, "ToKeyCBox", ToOctaveSpin, "ToOctaveSpin");
    criterion(KeyCheck, "KeyCheck", NotKeyCheck, "NotKeyCheck", "Label4", fromKey, "Label5", toKey);
    FromChannelSpin = Spin(ClientArea, "FromChannelSpin", 1, 16, 1, 0);
    ToChannelSpin = Spin(ClientArea, "ToChannelSpin", 1, 16, 1, 0);
    criterion(ChannelCheck, "ChannelCheck", NotChannelCheck, "NotChannelCheck", "Label6", FromChannelSpin, "Label11",
              ToChannelSpin);
    FromVelocitySpin = Spin(ClientArea, "FromVelocitySpin", 0, 127, 1, 0);
    // The upper velocity limit starts at 1, while the lower one may go down to 0.
    ToVelocitySpin = Spin(ClientArea, "ToVelocitySpin", 1, 127, 1, 0);
    criterion(VelocityCheck, "VelocityCheck", NotVelocityCheck, "NotVelocityCheck", "Label7", FromVelocitySpin,
              "Label8", ToVelocitySpin);
    FromDurationSpin = Spin(ClientArea, "FromDurationSpin", 0, 1000, 0.05, 3);
    ToDurationSpin = Spin(ClientArea, "ToDurationSpin", 0, 1000, 0.05, 3);
    criterion(DurationCheck, "DurationCheck", NotDurationCheck, "NotDurationCheck", "Label9", FromDurationSpin,
              "Label10", ToDurationSpin);
    FromTrackSpin = Spin(ClientArea, "FromTrackSpin", 1, 128, 1, 0);
    ToTrackSpin = Spin(ClientArea, "ToTrackSpin", 1, 128, 1, 0);
    criterion(TrackCheck, "TrackCheck", NotTrackCheck, "NotTrackCheck", "Label12", FromTrackSpin, "Label13",
              ToTrackSpin);
    GMPatchBox = Named<QComboBox>(ClientArea, "GMPatchBox");
    GMPatchBox->setMaxVisibleItems(20);
    // The position in this list is the PatchIndex that ReadControls returns and ShowControls
    // selects, so the entries have to keep the order of GetProgramNames.
    for (const std::string& name : GetProgramNames())
        GMPatchBox->addItem(QString::fromUtf8(name));
    GMPatchBox->setCurrentIndex(0);
    criterion(PatchCheck, "PatchCheck", NotPatchCheck, "NotPatchCheck", nullptr, GMPatchBox, nullptr, nullptr);

    GroupBox2 = Named<QGroupBox>(ClientArea, "GroupBox2");
    SelectRBtn = Named<QRadioButton>(GroupBox2, "SelectRBtn");
    AddSelRBtn = Named<QRadioButton>(GroupBox2, "AddSelRBtn");
    NarrowSelRBtn = Named<QRadioButton>(GroupBox2, "NarrowSelRBtn");
    FocusOnSelectionCheck = Named<QCheckBox>(GroupBox2, "FocusOnSelectionCheck");
    SelectRBtn->setChecked(true);
    auto* actions = new QGridLayout(GroupBox2);
    actions->addWidget(SelectRBtn, 0, 0);
    actions->addWidget(AddSelRBtn, 0, 1);
    actions->addWidget(NarrowSelRBtn, 0, 2);
    actions->addWidget(FocusOnSelectionCheck, 1, 0, 1, 3);
    // The seven criteria have used rows 0 to 6, so row 7 becomes a gap of at least 6 pixels, the
    // action group goes to row 8, and row 9 takes the spare height.
    grid->setRowMinimumHeight(row++, 6);
    grid->addWidget(GroupBox2, row++, 0, 1, 6);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    // The preset frame sits between the controls and the buttons.
    Presets = new TPresetFrame(this);
    Presets->setObjectName("Presets");
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()))
        column->insertWidget(1, Presets);
    // The frame gets the address of Work itself, so a loaded preset lands in the record that the
    // load callback below reads. Work must stay this one object; other methods assign into it.
    Presets->SetSerial(&Work);
    Presets->SetXMLSerial(&Work);
    Presets->SetKind(NoteFilterPresets);
    Presets->SetOnLoad([this] {
        // A preset holds criteria only: the action and the focus choice stay as they are shown.
        TNoteFilterControls shown = ReadControls();
        TNoteFilterControls loaded;
        FilterSettingsToControls(Work, loaded);
        // Loading a preset put its own action and focus choice into the converted value, so both
        // are replaced by what was on screen before the widgets are set.
        loaded.Mode = shown.Mode;
        loaded.FocusOnSelection = shown.FocusOnSelection;
        ShowControls(loaded);
    });
    Presets->SetOnBeforeSave([this] {
        // Until now Work may hold values from before the user's latest edits; without this step
        // the preset would store those. Returning true lets the save go on even when no criterion
        // is ticked.
        ControlsToSettings();
        return true;
    });

    // The key lists need their twelve entries before an index is set, because choosing an index in
    // an empty combo box has no effect.
    FillKeyLists();
    FromKeyCBox->setCurrentIndex(0);
    ToKeyCBox->setCurrentIndex(0);
    ShowControls(TNoteFilterControls());
    // The default values go through the widgets and back, so Cleared holds them as the controls
    // really show them. The result that OKBtnClick tests is of no interest here.
    FilterControlsToSettings(ReadControls(), Cleared);

    // Editing a criterion ticks it; every change empties the preset name.
    struct TCriterion {
        QCheckBox* Check;
        QCheckBox* Not;
        std::initializer_list<QWidget*> Controls;
    };
    const TCriterion criteria[] = {
        {TimeCheck, NotTimeCheck, {FromTimeSpin, ToTimeSpin}},
        {KeyCheck, NotKeyCheck, {FromKeyCBox, FromOctaveSpin, ToKeyCBox, ToOctaveSpin}},
        {ChannelCheck, NotChannelCheck, {FromChannelSpin, ToChannelSpin}},
        {VelocityCheck, NotVelocityCheck, {FromVelocitySpin, ToVelocitySpin}},
        {DurationCheck, NotDurationCheck, {FromDurationSpin, ToDurationSpin}},
        {TrackCheck, NotTrackCheck, {FromTrackSpin, ToTrackSpin}},
        {PatchCheck, NotPatchCheck, {GMPatchBox}},
    };
    for (const TCriterion& c : criteria) {
        // The lambdas copy this pointer. They must not capture c, which refers to an array that
        // ends with the constructor.
        QCheckBox* check = c.Check;
        // Null is passed for the check box's own signal. With check here, removing the tick would
        // call Edited, which would at once set it again.
        connect(check, &QCheckBox::toggled, this, [this] { Edited(nullptr); });
        connect(c.Not, &QCheckBox::toggled, this, [this, check] { Edited(check); });
        for (QWidget* control : c.Controls) {
            if (auto* spin = qobject_cast<TZarnSpinEdit*>(control))
                connect(spin, &TZarnSpinEdit::OnChange, this, [this, check] { Edited(check); });
            else if (auto* list = qobject_cast<QComboBox*>(control))
                connect(list, &QComboBox::currentIndexChanged, this, [this, check] { Edited(check); });
        }
    }

    // Removes the connections from the OK button to this form before adding its own handler. One
    // that still led to accept would close the dialog even when OKBtnClick refuses.
    disconnect(OKBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TNENoteFilterForm::OKBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TNENoteFilterForm::DefaultBtnClick);
    TranslateNENoteFilterForm(this);
}

// Takes the check box of the criterion that was changed, or null when no tick is to be set. For
// example, a new value in ToVelocitySpin with VelocityCheck off ticks the box and then clears the
// preset name.
void TNENoteFilterForm::Edited(QCheckBox* criterion)
{
    // The change comes from the program, not the user, so neither the ticks nor the preset name
    // may be touched.
    if (Loading > 0)
        return;
    if (criterion && !criterion->isChecked()) {
        // Setting the tick emits toggled, which calls Edited(nullptr) again; the raised counter
        // makes that inner call return, and the name is cleared once below.
        ++Loading; // the tick itself is part of this edit
        criterion->setChecked(true);
        --Loading;
    }
    Presets->ClearPresetName();
}

// Rebuilds both lists and keeps the chosen pitch by its position. Execute calls this at each
// opening, so the lists show the names that GetNoteName gives at that moment.
void TNENoteFilterForm::FillKeyLists()
{
    ++Loading;
    for (QComboBox* list : {FromKeyCBox, ToKeyCBox}) {
        // The index has to be read before clear(), which resets it to -1. A list without a choice
        // also gives -1 and ends up on entry 0.
        const int index = list->currentIndex();
        list->clear();
        for (int pitch = 0; pitch < 12; ++pitch)
            list->addItem(QString::fromUtf8(GetNoteName(pitch, true)));
        list->setCurrentIndex(std::clamp(index, 0, 11));
    }
    --Loading;
}

// Values are read whether or not their criterion is ticked, so an unticked line still carries its
// range along.
TNoteFilterControls TNENoteFilterForm::ReadControls() const
{
    TNoteFilterControls c;
    c.Time = {TimeCheck->isChecked(), NotTimeCheck->isChecked(), FromTimeSpin->GetValue(), ToTimeSpin->GetValue()};
    // A combo box without a choice reports -1; max turns that into the first entry here and for
    // the patch below.
    c.Key = {KeyCheck->isChecked(),
             NotKeyCheck->isChecked(),
             std::max(FromKeyCBox->currentIndex(), 0),
             FromOctaveSpin->GetValue(),
             std::max(ToKeyCBox->currentIndex(), 0),
             ToOctaveSpin->GetValue()};
    c.Channel = {ChannelCheck->isChecked(), NotChannelCheck->isChecked(), FromChannelSpin->GetValue(),
                 ToChannelSpin->GetValue()};
    c.Velocity = {VelocityCheck->isChecked(), NotVelocityCheck->isChecked(), FromVelocitySpin->GetValue(),
                  ToVelocitySpin->GetValue()};
    c.Duration = {DurationCheck->isChecked(), NotDurationCheck->isChecked(), FromDurationSpin->GetValue(),
                  ToDurationSpin->GetValue()};
    c.Track = {TrackCheck->isChecked(), NotTrackCheck->isChecked(), FromTrackSpin->GetValue(), ToTrackSpin->GetValue()};
    c.PatchOn = PatchCheck->isChecked();
    c.PatchNot = NotPatchCheck->isChecked();
    c.PatchIndex = std::max(GMPatchBox->currentIndex(), 0);
    // The action is 1 for adding, 2 for narrowing and 0 for a plain selection, the same numbers
    // ShowControls and Execute use.
    c.Mode = AddSelRBtn->isChecked() ? 1 : NarrowSelRBtn->isChecked() ? 2 : 0;
    c.FocusOnSelection = FocusOnSelectionCheck->isChecked();
    return c;
}

void TNENoteFilterForm::ShowControls(const TNoteFilterControls& c)
{
    // A counter rather than a flag, so that nested raises, such as a method that raises it while
    // calling another, end only with the outermost one.
    ++Loading;
    // The five criteria with a plain From and To spin share one loop. Key and patch have combo
    // boxes and are set separately below.
    const std::tuple<QCheckBox*, QCheckBox*, TSpin*, TSpin*, const TNoteFilterControls::TRange*> ranges[] = {
        {TimeCheck, NotTimeCheck, FromTimeSpin, ToTimeSpin, &c.Time},
        {ChannelCheck, NotChannelCheck, FromChannelSpin, ToChannelSpin, &c.Channel},
        {VelocityCheck, NotVelocityCheck, FromVelocitySpin, ToVelocitySpin, &c.Velocity},
        {DurationCheck, NotDurationCheck, FromDurationSpin, ToDurationSpin, &c.Duration},
        {TrackCheck, NotTrackCheck, FromTrackSpin, ToTrackSpin, &c.Track},
    };
    for (const auto& [check, notCheck, from, to, range] : ranges) {
        notCheck->setChecked(range->Not);
        from->SetValue(range->From);
        to->SetValue(range->To);
        check->setChecked(range->On);
    }
    NotKeyCheck->setChecked(c.Key.Not);
    FromKeyCBox->setCurrentIndex(std::clamp(c.Key.FromKey, 0, 11));
    FromOctaveSpin->SetValue(c.Key.FromOctave);
    ToKeyCBox->setCurrentIndex(std::clamp(c.Key.ToKey, 0, 11));
    ToOctaveSpin->SetValue(c.Key.ToOctave);
    KeyCheck->setChecked(c.Key.On);
    NotPatchCheck->setChecked(c.PatchNot);
    // std::clamp needs an upper limit not below the lower one, so the patch list must hold at
    // least one entry.
    GMPatchBox->setCurrentIndex(std::clamp(c.PatchIndex, 0, GMPatchBox->count() - 1));
    PatchCheck->setChecked(c.PatchOn);

    // The radio buttons share GroupBox2 as parent and exclude each other, so checking one below
    // clears the other two.
    FocusOnSelectionCheck->setChecked(c.FocusOnSelection);
    // With nothing selected only "Select" is offered.
    const int mode = Work.NothingSelected ? 0 : c.Mode;
    (mode == 1 ? AddSelRBtn : mode == 2 ? NarrowSelRBtn : SelectRBtn)->setChecked(true);
    --Loading;
}

void TNENoteFilterForm::ControlsToSettings()
{
    // The result is not looked at: a preset may be saved with no criterion ticked, whereas
    // OKBtnClick insists on one.
    FilterControlsToSettings(ReadControls(), Work);
}

void TNENoteFilterForm::SettingsToControls()
{
    TNoteFilterControls controls;
    FilterSettingsToControls(Work, controls);
    ShowControls(controls);
}

// Takes only the action, the focus choice and NothingSelected from the caller's record to the
// screen; its criteria are not shown. True means OK, and the record is written only then.
bool TNENoteFilterForm::Execute(NENoteFilterSettings& settings)
{
    FillKeyLists();
    ++Loading;
    FocusOnSelectionCheck->setChecked(settings.FocusOnSelection);
    // Adding and narrowing need an existing selection. Without one both buttons are disabled and
    // mode falls to 0, so a stored mode of 2 opens the dialog on "Select".
    AddSelRBtn->setEnabled(!settings.NothingSelected);
    NarrowSelRBtn->setEnabled(!settings.NothingSelected);
    const int mode = settings.NothingSelected ? 0 : settings.Mode;
    (mode == 1 ? AddSelRBtn : mode == 2 ? NarrowSelRBtn : SelectRBtn)->setChecked(true);
    --Loading;
    // The criteria controls keep what the last use left in them.
    static_cast<NENoteFilterSettings&>(Work) = settings;
    // After Cancel the caller's record is as it was, but the widgets keep the edits and show them
    // at the next opening.
    if (exec() != QDialog::Accepted)
        return false;
    // OKBtnClick has already brought Work up to date from the controls, so no further conversion
    // is needed.
    settings = Work;
    return true;
}

void TNENoteFilterForm::OKBtnClick()
{
    // Converts straight into Work, so a successful test leaves the result ready for Execute. When
    // it fails, the message is shown and the dialog stays open for the user to tick a rule.
    if (!FilterControlsToSettings(ReadControls(), Work)) {
        ShowErrorBox(TranslateText("Selection Filter", 10932),
                     TranslateText("There are no filter rules selected.", 10317));
        return;
    }
    accept();
}

void TNENoteFilterForm::DefaultBtnClick()
{
    // NothingSelected describes the present use and not the filter. It is saved across the copy
    // because ShowControls uses it to decide whether an action other than "Select" may be checked.
    const bool nothingSelected = Work.NothingSelected;
    static_cast<NENoteFilterSettings&>(Work) = Cleared;
    Work.NothingSelected = nothingSelected;
    SettingsToControls();
    // ShowControls ran with Loading raised, so Edited did not clear the name; it has to be done
    // here.
    Presets->ClearPresetName();
}
