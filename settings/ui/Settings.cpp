/*
 * Runs the recognition settings dialog: builds its pages, captions and lists, and moves values
 * between the controls and Work, a private copy of the program's algorithm settings. Each showing
 * refills Work from GetAlgData and then the controls from Work; OK reads the controls back into
 * Work and copies the whole of it to the program. Presets, the default button and the method setup
 * dialogs act on Work too, so the program's settings are replaced for good only by OK. The
 * equalizer works from the program's data, so Work is lent to it for the length of a call.
 * Handlers end in ControlChange, which drops the preset name once the settings no longer match it.
 */
#include "settings/ui/Settings.h"

#include "model/MusicNames.h"
#include "platform/Paths.h"
#include "settings/Equalizer.h"
#include "settings/RecognitionBindings.h"
#include "settings/Seams.h"
#include "settings/ui/DrumDetectionForm.h"
#include "settings/ui/EuclidSettingsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

using K = TCaptionKind;
// Each row gives a control's object name, the property to set, a text number and the English text.
// A name may occur twice, once for its caption and once for its hint, as LabelPeak does, and two
// controls may share a number, as both Setup buttons share 1040. The names must equal those given
// to the controls in the Build methods.
constexpr TCaption Table[] = {
    {"GMPatchPlayBtn", K::Caption, 52, "Play"},
    {"GroupBox4", K::Caption, 288, "Meter"},
    {"Label1", K::Caption, 289, "Meter  ="},
    {"GroupBox5", K::Caption, 290, "Tempo"},
    {"Label3", K::Caption, 291, "Quaters per minute"},
    {"SMidiMajor", K::Caption, 308, "Major"},
    {"SMidiMinor", K::Caption, 309, "Minor"},
    {"", K::Caption, 385, "Recognition Settings"},
    {"TabWaveGS", K::Caption, 386, "Wave->Pitch"},
    {"LabelFFT", K::Caption, 388, "Time Shift of Bass (Shifted Forward)"},
    {"Label4", K::Caption, 389, "Time Shift of Bass (Shifted Back)"},
    {"Label2", K::Caption, 389, "Time Shift of Bass (Shifted Back)"},
    {"SCorrATune", K::Caption, 390, "Local Auto Tuning"},
    {"SAdvSensATune", K::Caption, 390, "Local Auto Tuning"},
    {"SAdvSensHarm", K::Caption, 391, "Harmonic Filter"},
    {"SAdvSensMono", K::Caption, 392, "Monophonic Mode"},
    {"LabelSens", K::Caption, 393, "Time Shift of Bass Notes (Shifted Back)"},
    {"Label19", K::Caption, 394, "Detection Preset"},
    {"Label20", K::Caption, 395, "Global Sensitivity"},
    {"Label21", K::Caption, 396, "Use Equalizer to adjust per-note sensitivity"},
    {"BShowEqualizer", K::Caption, 399, "Set Equalizer..."},
    {"PitchMethodGB", K::Caption, 400, "Pitch Detection"},
    {"TabGSMid", K::Caption, 408, "Pitch->MIDI"},
    {"BoxPeak", K::Caption, 409, "Transcription"},
    {"LabelPeak", K::Hint, 410, "Maximal number of simultaneous notes"},
    {"LabelPeak", K::Caption, 411, "Maximal Polyphony"},
    {"Label7", K::Caption, 412, "Velocity Range:"},
    {"Label9", K::Caption, 413, "decrease"},
    {"Label10", K::Caption, 414, "increase"},
    {"SSingleTrack", K::Caption, 416, "Separate Tracks by Volume"},
    {"PBVelocityRange", K::Hint, 417, "Velocity Range"},
    {"Label8", K::Hint, 419, "Notes shorter than this value are discarded"},
    {"Label8", K::Caption, 420, "Minimal Note Duration, ms"},
    {"Label5", K::Hint, 421, "Notes shorter will be discarded"},
    {"Label5", K::Caption, 422, "Minimal Note Velocity"},
    {"TabTuning", K::Caption, 424, "Tuning"},
    {"Label12", K::Caption, 425, "Manual Global Tuning:"},
    {"Label17", K::Caption, 426, "cents"},
    {"Label18", K::Caption, 427,
     "Note: Global Tuning does not affect recognition result if Wave->Pitch algorithm uses Local Tuning"},
    {"SDetectGlobalTuning", K::Hint, 428, "The tuning will be determined by the software"},
    {"TBManualTuning", K::Hint, 430, "Global Tuning"},
    {"TabMIDI", K::Caption, 432, "MIDI Options"},
    {"Label11", K::Hint, 433, "Which instrument to assign notes to"},
    {"SAutoDetermineKey", K::Caption, 435, "Determine Automatically"},
    {"Label11", K::Caption, 720, "GM Patch (Instrument)"},
    {"AlgSetupGBox", K::Caption, 933, "Current Method Setup"},
    {"GroupBox7", K::Caption, 934, "Filtering"},
    {"GroupBox3", K::Caption, 935, "Tonality"},
    {"SDetectGlobalTuning", K::Caption, 1009, "Try to autodetect Global Tuning"},
    {"SDetectGlobalTuningIfLocalUsed", K::Caption, 1010, "Autodetect Global Tunung even if algorithm ignores it"},
    {"Label13", K::Caption, 1039,
     "Drum Detection algorithm is used to recognize drum tracks. Drums can be differentiated by pitch."},
    {"SetupDrumsBtn", K::Caption, 1040, "Setup..."},
    {"SetupEuclidBtn", K::Caption, 1040, "Setup..."},
    {"Label6", K::Caption, 1061, "Use Equalizer to choose pitch ranges for recognition."},
    {"Label23", K::Caption, 1070, "Euclid algorithm is a general purpose recognition algorithm."},
};

// Drops the fraction towards zero and does not round, so 99.7 becomes 99. The value must fit an
// int, which the ranges given to the spin edits ensure.
int Trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

// The span only points at Table and owns nothing; Table has static storage, so the view stays
// valid for the whole run.
const std::span<const TCaption> SettingsCaptions(Table);

// Needs the controls to exist already, so the constructor calls it after the pages are built. The
// method names in SPitchMethod are not in the table: they are list items that the constructor
// fills through Tr, and calling this again leaves them as they are.
void TranslateSettings(TSettings* form)
{
    ApplyCaptions(form, SettingsCaptions);
}

// The order matters: pages first, then captions and list entries, then presets, and signal
// connections last. Filling a combo box moves its index from -1 to 0 and emits a change, which
// would reach ControlChange if the connections were already made.
TSettings::TSettings(QWidget* parent) : TGenOptions(parent)
{
    HelpContext = HelpContextId;
    resize(640, 600);
    // Both setup dialogs are made once, with this form as parent, and reused for each click on
    // their Setup buttons.
    DrumDetectionForm = new TDrumDetectionForm(this);
    EuclidSettingsForm = new TEuclidSettingsForm(this);

    auto* outer = new QVBoxLayout(ClientArea);
    TabSettings = NewNamed<QTabWidget>(ClientArea, "TabSettings");
    outer->addWidget(TabSettings);
    // The tabs appear in the order of these calls. BuildHiddenCarriers has to follow BuildWavePage
    // because it hangs its panel on TabWaveGS.
    BuildWavePage();
    BuildHiddenCarriers();
    BuildMidiPage();
    BuildTuningPage();
    BuildOptionsPage();
    // Chooses the page for the first showing; later showings keep the page used last unless
    // ShowPage is given a valid number.
    TabSettings->setCurrentWidget(TabMIDI);

    TranslateSettings(this);
    for (const std::string& entry : KeyListEntries())
        SMidiKey->addItem(QString::fromStdString(entry));
    for (const std::string& name : GetProgramNames())
        SMusicPatch->addItem(QString::fromStdString(name));

    // Presets get the address of Work, not a copy, so Work has to remain the same object for the
    // life of the form; assigning to it, as showEvent does, is fine.
    Presets->SetSerial(&Work);
    Presets->SetXMLSerial(&Work);
    Presets->SetKind(RecognitionPresets);
    Presets->SetInfo(RecognitionPresetInfo);
    // A loaded preset is in Work only, so the controls are refilled from it and the equalizer
    // dialog is brought in line as well.
    Presets->SetOnLoad([this] {
        DataToControls();
        PreviewEqualizer();
    });
    // Edits stay in the controls until they are read, so Work must be brought up to date before a
    // preset is saved from it. The result tells Presets whether the reading succeeded.
    Presets->SetOnBeforeSave([this] { return ControlsToData(); });

    LoadOnsetPresets();
    // The order of these items must match MethodPanels below and the entry numbers used by
    // MethodEntryFor and MethodForEntry, since the row number is the only link between them. Row
    // 1, for instance, is Drum Detection and shows PDPanelDrums.
    SPitchMethod->clear();
    SPitchMethod->addItem(Tr(1041, "Euclid"));
    SPitchMethod->addItem(Tr(1020, "Drum Detection"));
    SPitchMethod->addItem(Tr(401, "Advanced Sensors"));
    MethodPanels = {PDPanelEuclid, PDPanelDrums, PDPanelAdvSens};
    for (QWidget* panel : MethodPanels)
        panel->hide();

    // Removes whatever connections from these two buttons to this form exist already, so that a
    // click runs only the handlers connected below. A leftover connection could close the dialog
    // before OKBtnClick has checked the input.
    disconnect(OKBtn, nullptr, this, nullptr);
    disconnect(CancelBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TSettings::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TSettings::CancelBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TSettings::DefaultBtnClick);
    connect(SetupEuclidBtn, &QPushButton::clicked, this, &TSettings::SetupEuclidBtnClick);
    connect(SetupDrumsBtn, &QPushButton::clicked, this, &TSettings::SetupDrumsBtnClick);
    connect(BShowEqualizer, &QPushButton::clicked, this, &TSettings::BShowEqualizerClick);
    connect(GMPatchPlayBtn, &QPushButton::clicked, this, &TSettings::GMPatchPlayBtnClick);
    ConnectChanges();
}

TSettings::~TSettings() = default;

// The three method panels sit one above the other in AlgSetupGBox. SPitchMethodClick shows one at
// a time, and since hidden widgets take no room in a Qt layout, the visible one moves to the top,
// held there by the stretch after them.
void TSettings::BuildWavePage()
{
    TabWaveGS = NewPage(TabSettings, "TabWaveGS");
    auto* page = new QVBoxLayout(TabWaveGS);

    PitchMethodGB = NewGroup(TabWaveGS, "PitchMethodGB");
    auto* methodBox = new QVBoxLayout(PitchMethodGB);
    SPitchMethod = NewNamed<QListWidget>(PitchMethodGB, "SPitchMethod");
    SPitchMethod->setMaximumHeight(64);
    methodBox->addWidget(SPitchMethod);
    page->addWidget(PitchMethodGB);

    AlgSetupGBox = NewGroup(TabWaveGS, "AlgSetupGBox");
    auto* setup = new QVBoxLayout(AlgSetupGBox);

    PDPanelEuclid = NewNamed<QWidget>(AlgSetupGBox, "PDPanelEuclid");
    auto* euclid = new QHBoxLayout(PDPanelEuclid);
    Label23 = NewLabel(PDPanelEuclid, "Label23");
    Label23->setWordWrap(true);
    SetupEuclidBtn = NewButton(PDPanelEuclid, "SetupEuclidBtn");
    euclid->addWidget(Label23, 1);
    euclid->addWidget(SetupEuclidBtn, 0, Qt::AlignTop);

    PDPanelDrums = NewNamed<QWidget>(AlgSetupGBox, "PDPanelDrums");
    auto* drums = new QHBoxLayout(PDPanelDrums);
    Label13 = NewLabel(PDPanelDrums, "Label13");
    Label13->setWordWrap(true);
    SetupDrumsBtn = NewButton(PDPanelDrums, "SetupDrumsBtn");
    drums->addWidget(Label13, 1);
    drums->addWidget(SetupDrumsBtn, 0, Qt::AlignTop);

    PDPanelAdvSens = NewNamed<QWidget>(AlgSetupGBox, "PDPanelAdvSens");
    auto* adv = new QGridLayout(PDPanelAdvSens);
    Label4 = NewLabel(PDPanelAdvSens, "Label4");
    SAdvSensBass = NewTrackBar(PDPanelAdvSens, "SAdvSensBass", 0, 100, 10);
    SAdvSensATune = NewCheck(PDPanelAdvSens, "SAdvSensATune");
    SAdvSensHarm = NewCheck(PDPanelAdvSens, "SAdvSensHarm");
    SAdvSensMono = NewCheck(PDPanelAdvSens, "SAdvSensMono");
    adv->addWidget(Label4, 0, 0, 1, 2);
    adv->addWidget(SAdvSensBass, 1, 0, 1, 2);
    adv->addWidget(SAdvSensATune, 2, 0);
    adv->addWidget(SAdvSensHarm, 2, 1);
    adv->addWidget(SAdvSensMono, 3, 0);

    setup->addWidget(PDPanelEuclid);
    setup->addWidget(PDPanelDrums);
    setup->addWidget(PDPanelAdvSens);
    setup->addStretch();
    page->addWidget(AlgSetupGBox, 1);

    auto* eq = new QHBoxLayout;
    Label6 = NewLabel(TabWaveGS, "Label6");
    Label6->setWordWrap(true);
    BShowEqualizer = NewButton(TabWaveGS, "BShowEqualizer");
    eq->addWidget(Label6, 1);
    eq->addWidget(BShowEqualizer);
    page->addLayout(eq);
}

// These controls have no place on screen, but DataToControls and ControlsToData use them like the
// others, so their settings pass through the dialog. Removing one means removing its lines in both
// methods too. The ranges still count: a slider limits what it is given, so a stored bass shift of
// 120 would come back as 100.
void TSettings::BuildHiddenCarriers()
{
    HiddenPanel = NewNamed<QWidget>(TabWaveGS, "HiddenPanel");
    HiddenPanel->hide();
    LabelFFT = NewLabel(HiddenPanel, "LabelFFT");
    Label2 = NewLabel(HiddenPanel, "Label2");
    LabelSens = NewLabel(HiddenPanel, "LabelSens");
    Label19 = NewLabel(HiddenPanel, "Label19");
    Label20 = NewLabel(HiddenPanel, "Label20");
    Label21 = NewLabel(HiddenPanel, "Label21");
    SFFTBass = NewTrackBar(HiddenPanel, "SFFTBass", 0, 100, 10);
    SSensBass = NewTrackBar(HiddenPanel, "SSensBass", 0, 100, 10);
    SCorrBass = NewTrackBar(HiddenPanel, "SCorrBass", 0, 100, 10);
    SCorrATune = NewCheck(HiddenPanel, "SCorrATune");
    SEOnsetSensitivity = NewSpin(HiddenPanel, "SEOnsetSensitivity", 0.1, 100.0, 1);
    CBOnsetSet = NewList(HiddenPanel, "CBOnsetSet");
}

// The limits given to the spin edits and the slider are the limits of what the user can store from
// this page, as ControlsToData adds no range checks of its own.
void TSettings::BuildMidiPage()
{
    TabGSMid = NewPage(TabSettings, "TabGSMid");
    auto* page = new QVBoxLayout(TabGSMid);

    GroupBox7 = NewGroup(TabGSMid, "GroupBox7");
    auto* filtering = new QGridLayout(GroupBox7);
    Label8 = NewLabel(GroupBox7, "Label8");
    SMinDuration = NewSpin(GroupBox7, "SMinDuration", 7, 2000);
    Label5 = NewLabel(GroupBox7, "Label5");
    SMinVelocity = NewSpin(GroupBox7, "SMinVelocity", 1, 127);
    filtering->addWidget(Label8, 0, 0);
    filtering->addWidget(SMinDuration, 0, 1);
    filtering->addWidget(Label5, 1, 0);
    filtering->addWidget(SMinVelocity, 1, 1);
    filtering->setColumnStretch(0, 1);
    page->addWidget(GroupBox7);

    BoxPeak = NewGroup(TabGSMid, "BoxPeak");
    auto* peak = new QGridLayout(BoxPeak);
    LabelPeak = NewLabel(BoxPeak, "LabelPeak");
    SPeakVoice = NewSpin(BoxPeak, "SPeakVoice", 1, 18);
    SSingleTrack = NewCheck(BoxPeak, "SSingleTrack");
    Label7 = NewLabel(BoxPeak, "Label7");
    Label9 = NewLabel(BoxPeak, "Label9");
    Label10 = NewLabel(BoxPeak, "Label10");
    PBVelocityRange = NewTrackBar(BoxPeak, "PBVelocityRange", -15, 15, 5);
    peak->addWidget(LabelPeak, 0, 0);
    peak->addWidget(SPeakVoice, 0, 1, 1, 2);
    peak->addWidget(SSingleTrack, 1, 0, 1, 3);
    peak->addWidget(Label7, 2, 0, 1, 3);
    auto* range = new QHBoxLayout;
    range->addWidget(Label9);
    range->addWidget(PBVelocityRange, 1);
    range->addWidget(Label10);
    peak->addLayout(range, 3, 0, 1, 3);
    peak->setColumnStretch(0, 1);
    page->addWidget(BoxPeak);
    page->addStretch();
}

void TSettings::BuildTuningPage()
{
    TabTuning = NewPage(TabSettings, "TabTuning");
    auto* page = new QGridLayout(TabTuning);
    SDetectGlobalTuning = NewCheck(TabTuning, "SDetectGlobalTuning");
    SDetectGlobalTuningIfLocalUsed = NewCheck(TabTuning, "SDetectGlobalTuningIfLocalUsed");
    Label12 = NewLabel(TabTuning, "Label12");
    TBManualTuning = NewTrackBar(TabTuning, "TBManualTuning", -50, 50, 5);
    LGlobalTuning = NewLabel(TabTuning, "LGlobalTuning");
    LGlobalTuning->setMinimumWidth(30);
    LGlobalTuning->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label17 = NewLabel(TabTuning, "Label17");
    Label18 = NewLabel(TabTuning, "Label18");
    Label18->setWordWrap(true);
    // The equal stretches keep the 0 under the middle of the slider. These texts are fixed and
    // have no row in the caption table, so a change to the range of TBManualTuning has to be made
    // here as well.
    auto* scale = new QHBoxLayout;
    scale->addWidget(NewLabel(TabTuning, "TuningMinLbl", "-50"));
    scale->addStretch();
    scale->addWidget(NewLabel(TabTuning, "TuningZeroLbl", "0"));
    scale->addStretch();
    scale->addWidget(NewLabel(TabTuning, "TuningMaxLbl", "+50"));
    page->addWidget(SDetectGlobalTuning, 0, 0, 1, 3);
    page->addWidget(SDetectGlobalTuningIfLocalUsed, 1, 0, 1, 3);
    page->setRowMinimumHeight(2, 16);
    page->addWidget(Label12, 3, 0, 1, 3);
    page->addWidget(TBManualTuning, 4, 0);
    page->addWidget(LGlobalTuning, 4, 1);
    page->addWidget(Label17, 4, 2);
    page->addLayout(scale, 5, 0);
    page->addWidget(Label18, 6, 0, 1, 3);
    page->setRowStretch(7, 1);
    page->setColumnStretch(0, 1);
}

void TSettings::BuildOptionsPage()
{
    TabMIDI = NewPage(TabSettings, "TabMIDI");
    auto* page = new QGridLayout(TabMIDI);
    Label11 = NewLabel(TabMIDI, "Label11");
    SMusicPatch = NewList(TabMIDI, "SMusicPatch");
    GMPatchPlayBtn = NewButton(TabMIDI, "GMPatchPlayBtn");
    page->addWidget(Label11, 0, 0, 1, 2);
    page->addWidget(SMusicPatch, 1, 0);
    page->addWidget(GMPatchPlayBtn, 1, 1);

    GroupBox3 = NewGroup(TabMIDI, "GroupBox3");
    auto* tonality = new QGridLayout(GroupBox3);
    SAutoDetermineKey = NewCheck(GroupBox3, "SAutoDetermineKey");
    SMidiKey = NewList(GroupBox3, "SMidiKey");
    SMidiMajor = NewRadio(GroupBox3, "SMidiMajor");
    SMidiMinor = NewRadio(GroupBox3, "SMidiMinor");
    tonality->addWidget(SAutoDetermineKey, 0, 0, 1, 2);
    tonality->addWidget(SMidiKey, 1, 0, 1, 2);
    tonality->addWidget(SMidiMajor, 2, 0);
    tonality->addWidget(SMidiMinor, 2, 1);
    page->addWidget(GroupBox3, 2, 0, 1, 2);

    GroupBox4 = NewGroup(TabMIDI, "GroupBox4");
    auto* meter = new QHBoxLayout(GroupBox4);
    Label1 = NewLabel(GroupBox4, "Label1");
    SMidiMeterU = NewSpin(GroupBox4, "SMidiMeterU", 1, 32);
    SMidiMeterD = NewList(GroupBox4, "SMidiMeterD");
    // The setting stores the position in this list, not the number shown: 4 is entry 2, and 16 is
    // entry 4. Each entry is 2 to the power of its index, so inserting or reordering items would
    // change the meaning of stored values.
    for (const char* item : {"1", "2", "4", "8", "16"})
        SMidiMeterD->addItem(item);
    meter->addWidget(Label1);
    meter->addWidget(SMidiMeterU);
    meter->addWidget(NewLabel(GroupBox4, "MeterSlashLbl", "/"));
    meter->addWidget(SMidiMeterD);
    meter->addStretch();
    page->addWidget(GroupBox4, 3, 0, 1, 2);

    GroupBox5 = NewGroup(TabMIDI, "GroupBox5");
    auto* tempo = new QHBoxLayout(GroupBox5);
    SMidiTempo = NewSpin(GroupBox5, "SMidiTempo", 30, 250);
    Label3 = NewLabel(GroupBox5, "Label3");
    tempo->addWidget(SMidiTempo);
    tempo->addWidget(Label3);
    tempo->addStretch();
    page->addWidget(GroupBox5, 4, 0, 1, 2);
    page->setRowStretch(5, 1);
    page->setColumnStretch(0, 1);
}

// Must run after all Build methods, as it reads the control pointers at once. SAdvSensMono,
// SDetectGlobalTuning and TBManualTuning are left out of the lists because each has a handler that
// updates another control first and then calls ControlChange itself.
void TSettings::ConnectChanges()
{
    // Makes a slot that remembers which control it was made for. The signal's own argument, such
    // as the new slider value, is dropped, which Qt allows for a functor taking fewer arguments.
    auto change = [this](QObject* sender) { return [this, sender] { ControlChange(sender); }; };
    for (QSlider* bar : {SFFTBass, SSensBass, SCorrBass, SAdvSensBass})
        connect(bar, &QSlider::valueChanged, this, change(bar));
    for (QCheckBox* box :
         {SCorrATune, SAdvSensATune, SAdvSensHarm, SSingleTrack, SDetectGlobalTuningIfLocalUsed, SAutoDetermineKey})
        connect(box, &QCheckBox::toggled, this, change(box));
    for (QRadioButton* radio : {SMidiMajor, SMidiMinor})
        connect(radio, &QRadioButton::toggled, this, change(radio));
    for (TZarnSpinEdit* edit : {SMinDuration, SMinVelocity, SPeakVoice, SMidiMeterU, SMidiTempo})
        connect(edit, &TZarnSpinEdit::OnChange, this, change(edit));
    for (QComboBox* list : {SMusicPatch, SMidiKey, SMidiMeterD})
        connect(list, &QComboBox::currentIndexChanged, this, change(list));
    // The list passes itself as sender, so a choice made by the user counts as a change, unlike
    // the call in DataToControls that passes the form.
    connect(SPitchMethod, &QListWidget::currentRowChanged, this, [this] { SPitchMethodClick(SPitchMethod); });
    connect(SAdvSensMono, &QCheckBox::toggled, this, &TSettings::SAdvSensMonoClick);
    connect(SDetectGlobalTuning, &QCheckBox::toggled, this, &TSettings::SDetectGlobalTuningClick);
    connect(TBManualTuning, &QSlider::valueChanged, this, &TSettings::TBManualTuningChange);
}

// The numbers are not tab positions: 0 is TabWaveGS, 1 TabGSMid and 2 TabMIDI, which is the fourth
// tab, while the tuning page has no number. Any other value, such as -1, leaves the current page.
// Blocks until the dialog closes and returns the result of exec, nonzero after OK and 0 after
// Cancel.
int TSettings::ShowPage(int page)
{
    QWidget* pages[] = {TabWaveGS, TabGSMid, TabMIDI};
    if (page >= 0 && page < 3)
        TabSettings->setCurrentWidget(pages[page]);
    return exec();
}

void TSettings::showEvent(QShowEvent* event)
{
    TGenOptions::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Reloading then would throw away the edits of a dialog that is still open.
    if (event->spontaneous())
        return;
    // Comes before the copy so that anything the equalizer writes to the program's settings here
    // is in Work as well.
    GetEqualizerPlugin().DialogToState();
    Work = *GetAlgData();
    DataToControls();
}

// Setting a control emits its signal only if the value really changes, so states that depend on
// another control are also set directly here. Otherwise they could stay stale when the new value
// equals the old one.
void TSettings::DataToControls()
{
    const int entry = MethodEntryFor(Work.PitchMethod.GetValue(), SPitchMethod->currentRow());
    {
        // Keeps the row change from calling SPitchMethodClick with the list as sender, which would
        // count as a user's edit. The direct call further down switches the panels instead.
        const QSignalBlocker block(SPitchMethod);
        SPitchMethod->setCurrentRow(entry);
    }
    SFFTBass->setValue(Work.PitchFFTBassShift.GetValue());
    SSensBass->setValue(Work.PitchSensorsBassShift.GetValue());
    SAdvSensBass->setValue(Work.PitchAdvSensorsBassShift.GetValue());
    SAdvSensATune->setChecked(Work.PitchAdvSensorsAutoTune.GetValue() == 1);
    SAdvSensHarm->setChecked(Work.PitchAdvSensorsHarmFilter.GetValue() == 1);
    // Set from Work itself, because SAdvSensMonoClick does not run when the monophonic box already
    // has the right state.
    SAdvSensHarm->setEnabled(Work.PitchAdvSensorsMonophonic.GetValue() == 0);
    SAdvSensMono->setChecked(Work.PitchAdvSensorsMonophonic.GetValue() == 1);
    SCorrBass->setValue(Work.PitchCorrelatorsBassShift.GetValue());
    SCorrATune->setChecked(Work.PitchCorrelatorsAutoTune.GetValue() == 1);
    // The control uses another scale than the stored value; ControlsToData converts back with
    // OnsetSensitivityFromShown, so the two functions must stay inverse to each other.
    SEOnsetSensitivity->SetValue(OnsetSensitivityToShown(Work.PitchOnsetsSensitivity.GetValue()));
    SelectOnsetPreset(OnsetNameWithoutExtension(Work.OnsetSetName));
    // With the form as sender, ControlChange does nothing and only the panels are switched.
    SPitchMethodClick(this);
    SMinDuration->SetValue(Work.NotesMinDuration.GetValue());
    SMinVelocity->SetValue(Work.NotesMinVelocity.GetValue());
    // The sense is reversed: the box for separate tracks is ticked when NotesSingleTrack is 0.
    // ControlsToData reverses it again.
    SSingleTrack->setChecked(Work.NotesSingleTrack.GetValue() == 0);
    SMusicPatch->setCurrentIndex(Work.NotesMusicPatch.GetValue());
    SPeakVoice->SetValue(Work.NotesPeakPolyphony.GetValue());
    PBVelocityRange->setValue(Work.NotesVelocityRange.GetValue());
    SDetectGlobalTuning->setChecked(Work.TuningDetectGlobal.GetValue() == 1);
    SDetectGlobalTuningClick(); // also when the box keeps its state
    TBManualTuning->setValue(Work.TuningManualTuning.GetValue());
    // Fills LGlobalTuning even when the slider does not move. If the slider stands at 0 and the
    // stored tuning is 0, no signal comes and the label would otherwise stay empty on the first
    // showing.
    TBManualTuningChange();
    SDetectGlobalTuningIfLocalUsed->setChecked(Work.TuningDetectGlobalIfLocalUsed.GetValue() == 1);
    // Stored keys count from -7, list entries from 0: key -3 selects entry 4, and ControlsToData
    // turns 4 back into -3.
    SMidiKey->setCurrentIndex(Work.MIDIKey.GetValue() + 7);
    // Both buttons are set because Qt ignores unchecking the checked button of an exclusive pair.
    // Going from minor to major, this line has no effect and the next one checks Major, which
    // unchecks Minor.
    SMidiMinor->setChecked(Work.MIDIMinor.GetValue() == 1);
    SMidiMajor->setChecked(Work.MIDIMinor.GetValue() != 1);
    SMidiTempo->SetValue(Work.MIDITempo.GetValue());
    SMidiMeterU->SetValue(Work.MIDIMetreUp.GetValue());
    SMidiMeterD->setCurrentIndex(Work.MIDIMetreDown.GetValue());
    SAutoDetermineKey->setChecked(Work.MIDIAutoDetermineKey.GetValue() == 1);
}

// Passes on the result of ReadControls, and callers go on only if it is true. The fields are set
// one by one, so parts of Work that have no control here, such as the equalizer, keep their
// values.
bool TSettings::ControlsToData()
{
    return ReadControls([this] {
        const int method = MethodForEntry(SPitchMethod->currentRow());
        // A row that stands for no method, as when nothing is selected, keeps the method Work
        // already has.
        if (method >= 0)
            Work.PitchMethod.SetValue(method);
        Work.PitchFFTBassShift.SetValue(SFFTBass->value());
        Work.PitchSensorsBassShift.SetValue(SSensBass->value());
        Work.PitchAdvSensorsBassShift.SetValue(SAdvSensBass->value());
        Work.PitchAdvSensorsAutoTune.SetValue(SAdvSensATune->isChecked() ? 1 : 0);
        Work.PitchAdvSensorsHarmFilter.SetValue(SAdvSensHarm->isChecked() ? 1 : 0);
        Work.PitchAdvSensorsMonophonic.SetValue(SAdvSensMono->isChecked() ? 1 : 0);
        Work.PitchCorrelatorsBassShift.SetValue(SCorrBass->value());
        Work.PitchCorrelatorsAutoTune.SetValue(SCorrATune->isChecked() ? 1 : 0);
        Work.PitchOnsetsSensitivity.SetValue(OnsetSensitivityFromShown(SpinValue(SEOnsetSensitivity)));
        // The list shows names without their extension, so it is added again here;
        // SelectOnsetPreset is given the name with the extension removed.
        Work.OnsetSetName = CBOnsetSet->currentText().toStdString() + ".mts";
        // No control stands for this setting; each reading writes 2, whatever Work held before.
        Work.NotesMethod.SetValue(2);
        Work.NotesMinDuration.SetValue(Trunc(SpinValue(SMinDuration)));
        Work.NotesMinVelocity.SetValue(Trunc(SpinValue(SMinVelocity)));
        Work.NotesPeakPolyphony.SetValue(Trunc(SpinValue(SPeakVoice)));
        Work.NotesSingleTrack.SetValue(SSingleTrack->isChecked() ? 0 : 1);
        Work.NotesMusicPatch.SetValue(SMusicPatch->currentIndex());
        Work.NotesVelocityRange.SetValue(PBVelocityRange->value());
        Work.TuningDetectGlobal.SetValue(SDetectGlobalTuning->isChecked() ? 1 : 0);
        Work.TuningManualTuning.SetValue(TBManualTuning->value());
        Work.TuningDetectGlobalIfLocalUsed.SetValue(SDetectGlobalTuningIfLocalUsed->isChecked() ? 1 : 0);
        Work.MIDITempo.SetValue(Trunc(SpinValue(SMidiTempo)));
        Work.MIDIMetreUp.SetValue(Trunc(SpinValue(SMidiMeterU)));
        Work.MIDIMetreDown.SetValue(SMidiMeterD->currentIndex());
        Work.MIDIKey.SetValue(SMidiKey->currentIndex() - 7);
        Work.MIDIMinor.SetValue(SMidiMinor->isChecked() ? 1 : 0);
        Work.MIDIAutoDetermineKey.SetValue(SAutoDetermineKey->isChecked() ? 1 : 0);
    });
}

// StateToDialog takes no argument, so Work stands in for the program's settings while it runs. The
// kept copy is put back straight after, which leaves the program unchanged if the user cancels
// later.
void TSettings::PreviewEqualizer()
{
    halgdat* program = GetAlgData();
    const halgdat kept = *program;
    *program = Work;
    GetEqualizerPlugin().StateToDialog();
    *program = kept;
}

// Clearing first means a second call would replace the entries and not double them.
void TSettings::LoadOnsetPresets()
{
    CBOnsetSet->clear();
    for (const std::string& name : ListOnsetPresets(GetProgramFolder()))
        CBOnsetSet->addItem(QString::fromStdString(name));
}

// Leaves the list without a selection when it is empty; OnsetPresetIndex is asked only when there
// is at least one name to choose from.
void TSettings::SelectOnsetPreset(const std::string& name)
{
    std::vector<std::string> names;
    for (int i = 0; i < CBOnsetSet->count(); ++i)
        names.push_back(CBOnsetSet->itemText(i).toStdString());
    CBOnsetSet->setCurrentIndex(names.empty() ? -1 : OnsetPresetIndex(names, name));
}

void TSettings::PlayPatchPreview(int program)
{
    // Refuses the -1 that a combo box gives when nothing is selected, as well as numbers above
    // 127. The cast below depends on this: -1 would turn into program 255.
    if (program < 0 || program > 127)
        return;
    PlayPreviewNote(TSimpleNote(0, 22050, 24, 0, static_cast<uint8_t>(program), 0, 1));
}

// If the controls can't be read, the dialog stays open and the program's settings are untouched.
// Otherwise the whole of Work is copied over before accept ends exec, so the caller of ShowPage
// already finds the new values.
void TSettings::OKBtnClick()
{
    if (!ControlsToData())
        return;
    *GetAlgData() = Work;
    accept();
}

void TSettings::CancelBtnClick()
{
    reject();
}

// QDialog also comes here for Esc and the close box, so the equalizer is reset on those ways out
// too, not just for the Cancel button. Work needs no reset, as the next showing overwrites it.
void TSettings::reject()
{
    GetEqualizerPlugin().StateToDialog();
    TGenOptions::reject();
}

// Works on Work alone, so Cancel still undoes it. The controls must be refilled, or the next
// ControlsToData would write the old values back over the defaults.
void TSettings::DefaultBtnClick()
{
    Work.DefineItems();
    DataToControls();
    PreviewEqualizer();
}

// Shows the panel whose index equals the selected row and hides the rest; with no selection the
// row is -1 and all panels are hidden. The sender is handed on so that ControlChange can tell a
// user's choice from a refill.
void TSettings::SPitchMethodClick(QObject* sender)
{
    const int entry = SPitchMethod->currentRow();
    for (int i = 0; i < static_cast<int>(MethodPanels.size()); ++i)
        MethodPanels[i]->setVisible(i == entry);
    ControlChange(sender);
}

// The harmonic filter box is usable only while monophonic mode is off. Its tick is kept when it is
// disabled, and ControlsToData stores it all the same.
void TSettings::SAdvSensMonoClick()
{
    SAdvSensHarm->setEnabled(!SAdvSensMono->isChecked());
    ControlChange(SAdvSensMono);
}

// The second box matters only with the first one ticked, so it is disabled without it but keeps
// its own tick.
void TSettings::SDetectGlobalTuningClick()
{
    SDetectGlobalTuningIfLocalUsed->setEnabled(SDetectGlobalTuning->isChecked());
    ControlChange(SDetectGlobalTuning);
}

void TSettings::TBManualTuningChange()
{
    LGlobalTuning->setText(QString::number(TBManualTuning->value()));
    ControlChange(TBManualTuning);
}

void TSettings::BShowEqualizerClick()
{
    halgdat* program = GetAlgData();
    const halgdat kept = *program;
    *program = Work;
    GetEqualizerPlugin().Show(false);
    Work.Equalizer = kept.Equalizer;
    *program = kept;
}

// The setup dialog is given Work, not the program's settings, so its result still depends on OK
// here. The null sender is no control but differs from the form, so it counts as a change and
// clears the preset name.
void TSettings::SetupDrumsBtnClick()
{
    if (DrumDetectionForm->Execute(Work))
        ControlChange(nullptr);
}

void TSettings::SetupEuclidBtnClick()
{
    if (EuclidSettingsForm->Execute(Work))
        ControlChange(nullptr);
}

void TSettings::GMPatchPlayBtnClick()
{
    PlayPatchPreview(SMusicPatch->currentIndex());
}

// The form itself as sender marks a call made while the controls are being refilled; any other
// sender, null included, means that the settings may no longer match the named preset.
void TSettings::ControlChange(QObject* sender)
{
    if (sender != this)
        Presets->ClearPresetName();
}

TSettings& GetSettingsForm()
{
    return ProgramForm<TSettings>();
}

// Takes the page numbers of ShowPage and returns its result; the form outlives the call, so the
// page shown last is remembered for the next one.
int ExecuteRecognitionSettings(int page)
{
    return GetSettingsForm().ShowPage(page);
}
