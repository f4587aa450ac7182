/*
 * Builds a dialog of three percentage sliders, each with a live value label and a line of advice,
 * and moves their values to and from the working copy Work. DataToControls loads the sliders,
 * ControlsToData stores them back, and OK passes the result on through AcceptItems only when that
 * store succeeded. The base class TItemsDialog is told which settings are involved through the key
 * list.
 */
#include "settings/ui/EuclidSettingsForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The names match the object names given to the controls in the constructor, so renaming a control
// means changing both places.
constexpr TCaption Table[] = {
    {"", TCaptionKind::Caption, 1063, "Euclid Algorithm Setup"},
    {"ParametersGBox", TCaptionKind::Caption, 1022, "Parameters"},
    {"Label4", TCaptionKind::Caption, 1023, "Detection sensitivity:"},
    {"Label3", TCaptionKind::Caption, 1064, "Overtone Filtering"},
    {"Label1", TCaptionKind::Caption, 1065, "Vibrato Suppression:"},
    {"Label6", TCaptionKind::Caption, 1066,
     "Increase if there are missing notes.\nDecrease if there are too many extra notes."},
    {"Label7", TCaptionKind::Caption, 1067,
     "Increase if there are extra higher-pitched overtone notes.\nDecrease if there missing higher-pitched notes."},
    {"Label8", TCaptionKind::Caption, 1068,
     "Increase if longer notes are fragmented.\nDecrease if adjacent notes are merged."},
};

// These are the same three settings that DataToControls and ControlsToData move, so another slider
// needs an entry here and a line in each of them.
constexpr const char* Keys[] = {"Pitch.Euclid.Sensitivity", "Pitch.Euclid.HarmonicsFiltering",
                                "Pitch.Euclid.VibratoSuppression"};

void ShowPercent(QLabel* label, int position)
{
    label->setText(QString::number(position) + "%");
}

} // namespace

// These const objects get external linkage from the extern declarations in the header; without
// that include they would be private to this unit.
const std::span<const TCaption> EuclidSettingsCaptions(Table);
const std::span<const char* const> EuclidItemKeys(Keys);

void TranslateEuclidSettingsForm(TEuclidSettingsForm* form)
{
    ApplyCaptions(form, EuclidSettingsCaptions);
}

TEuclidSettingsForm::TEuclidSettingsForm(QWidget* parent) : TItemsDialog(parent, EuclidItemKeys)
{
    HelpContext = HelpContextId;
    resize(430, 420);
    auto* outer = new QVBoxLayout(ClientArea);
    ParametersGBox = NewGroup(ClientArea, "ParametersGBox");
    outer->addWidget(ParametersGBox);
    auto* grid = new QGridLayout(ParametersGBox);

    // The pointer members are references to the form's own fields, so assigning through a row in
    // the loop below fills in the form.
    struct TRow {
        QLabel*& Caption;
        const char* CaptionName;
        QSlider*& Bar;
        const char* BarName;
        QLabel*& Value;
        const char* ValueName;
        QLabel*& Advice;
        const char* AdviceName;
    } rows[] = {
        {Label4, "Label4", SensitivityTBar, "SensitivityTBar", SensitivityLbl, "SensitivityLbl", Label6, "Label6"},
        {Label3, "Label3", OvertoneFilteringTBar, "OvertoneFilteringTBar", OvertoneFilteringLbl, "OvertoneFilteringLbl",
         Label7, "Label7"},
        {Label1, "Label1", VibratoSuppressionTBar, "VibratoSuppressionTBar", VibratoSuppressionLbl,
         "VibratoSuppressionLbl", Label8, "Label8"},
    };
    int line = 0;
    for (TRow& row : rows) {
        row.Caption = NewLabel(ParametersGBox, row.CaptionName);
        row.Bar = NewTrackBar(ParametersGBox, row.BarName, 0, 100, 10);
        row.Value = NewLabel(ParametersGBox, row.ValueName);
        row.Value->setMinimumWidth(40);
        row.Advice = NewLabel(ParametersGBox, row.AdviceName);
        row.Advice->setStyleSheet("color: #555");
        grid->addWidget(row.Caption, line++, 0, 1, 2);
        grid->addWidget(row.Bar, line, 0);
        grid->addWidget(row.Value, line++, 1);
        grid->addWidget(row.Advice, line++, 0, 1, 2);
        grid->setRowMinimumHeight(line++, 8);
        // The label pointer is copied because the row table is gone by the time the slider sends
        // its signal.
        QLabel* value = row.Value;
        connect(row.Bar, &QSlider::valueChanged, this, [value](int position) { ShowPercent(value, position); });
    }
    // Drops any connection the base made from OK to this form, so that a click runs OKBtnClick
    // alone.
    disconnect(OKBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TEuclidSettingsForm::OKBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TEuclidSettingsForm::DefaultBtnClick);
    TranslateEuclidSettingsForm(this);
}

void TEuclidSettingsForm::DataToControls()
{
    SensitivityTBar->setValue(Work.PitchEuclidSensitivity.GetValue());
    OvertoneFilteringTBar->setValue(Work.PitchEuclidHarmonicsFiltering.GetValue());
    VibratoSuppressionTBar->setValue(Work.PitchEuclidVibratoSuppression.GetValue());
    // A slider emits valueChanged only when its value really changes, so loading 0 into a slider
    // already at 0 would leave its label without text. The labels are therefore written here as
    // well.
    ShowPercent(SensitivityLbl, SensitivityTBar->value());
    ShowPercent(OvertoneFilteringLbl, OvertoneFilteringTBar->value());
    ShowPercent(VibratoSuppressionLbl, VibratoSuppressionTBar->value());
}

bool TEuclidSettingsForm::ControlsToData()
{
    return ReadControls([this] {
        Work.PitchEuclidSensitivity.SetValue(SensitivityTBar->value());
        Work.PitchEuclidHarmonicsFiltering.SetValue(OvertoneFilteringTBar->value());
        Work.PitchEuclidVibratoSuppression.SetValue(VibratoSuppressionTBar->value());
    });
}

void TEuclidSettingsForm::DefaultBtnClick()
{
    ResetItems();
}

void TEuclidSettingsForm::OKBtnClick()
{
    // On failure the dialog stays open and nothing is accepted.
    if (!ControlsToData())
        return;
    AcceptItems();
}
