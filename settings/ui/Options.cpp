/*
 * Builds the four-page program options dialog and edits a working copy of the general data. Each
 * time the program shows the form, it refills the device lists, copies the general data into Work
 * and Shown, and saves the plug-in states. OK reads the controls into Work, writes that to the
 * general data and applies it; if applying fails, the dialog stays open. Every way of rejecting
 * the dialog restores the plug-in states, and after a failed OK it also puts Shown back and
 * applies it again.
 */
#include "settings/ui/Options.h"

#include "foundation/HFile.h"
#include "foundation/Plugins.h"
#include "foundation/ui/FileDialogs.h"
#include "settings/Seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using K = TCaptionKind;
// A doubled ampersand shows as a single one, since Qt takes a lone ampersand as a shortcut mark.
// EditTempDir is the only Title entry; SelectTempFolder uses that control's title property as the
// heading of the folder dialog.
constexpr TCaption Table[] = {
    {"", K::Caption, 187, "Options"},
    {"CBoxIntSave", K::Caption, 187, "Options"},
    {"TabGeneral", K::Caption, 320, "General"},
    {"CBoxRecSave", K::Caption, 322, "Recognition Settings && Equalizer"},
    {"CBoxAskCloseWave", K::Caption, 324, "Close Previous Wave"},
    {"CBoxAskMIDI", K::Caption, 325, "Save Unsaved MIDI"},
    {"CBoxAskWave", K::Caption, 326, "Save Unsaved Wave"},
    {"CBoxBigIcons", K::Caption, 329, "Large Icons"},
    {"CBoxShowWizard", K::Caption, 330, "Start up with Wizard"},
    {"TabProcessing", K::Caption, 331, "Processing"},
    {"CBoxAutoOpenNE", K::Caption, 333, "Auto open Sarvel Editor"},
    {"GroupBox8", K::Caption, 334, "Temporary Files"},
    {"Label1", K::Caption, 335, "Directory for Temporary Files :"},
    {"EditTempDir", K::Title, 336, "Select Directory for Temporary Files"},
    {"CBoxRecToTemp", K::Caption, 337, "Record to Temporary Files"},
    {"CBoxCDToTemp", K::Caption, 339, "Grab CD to Temporary Files"},
    {"RemoveTempFilesBtn", K::Caption, 340, "Remove All"},
    {"TabDevices", K::Caption, 341, "Devices"},
    {"Label4", K::Caption, 343, "MIDI Input"},
    {"Label5", K::Caption, 344, "MIDI Output"},
    {"CBoxNoPatchChange", K::Caption, 345, "Never Send \"Program Change\" Command to MIDI Devices"},
    {"Label2", K::Caption, 347, "Audio Input"},
    {"Label3", K::Caption, 348, "Audio Output"},
    {"GroupBox1", K::Caption, 349, "Note Naming"},
    {"RBUseHforSi", K::Caption, 351, "Use letter H for note 'si'"},
    {"RBUseBforSi", K::Caption, 352, "Use letter B for note 'si' "},
    {"WaveLatencyLbl", K::Caption, 354, "Wave Latency"},
    {"MIDILatencyLbl", K::Caption, 355, "MIDI Latency"},
    {"MsLbl1", K::Caption, 356, "ms"},
    {"MsLbl2", K::Caption, 356, "ms"},
    {"CalibrateWaveBtn", K::Caption, 357, "Calibrate..."},
    {"CalibrateMIDIBtn", K::Caption, 357, "Calibrate..."},
    {"TabMisc", K::Caption, 627, "Misc"},
    {"AutoSaveGB", K::Caption, 925, "Auto Save"},
    {"AskToGBox", K::Caption, 926, "Ask to"},
    {"ShowGB", K::Caption, 927, "Interface"},
    {"GBoxWhenProcessingWAVE", K::Caption, 928, "When processing WAVE"},
    {"GroupBox4", K::Caption, 929, "MIDI Devices"},
    {"GroupBox5", K::Caption, 930, "Audio Devices"},
    {"DelayGB", K::Caption, 932, "Device Latency"},
    {"CBoxCompressedToTemp", K::Caption, 1008, "Expand Compressed Files to Temporary"},
    {"CBoxAutoOpenAnalysis", K::Caption, 1038, "Auto open Composition Analysis"},
};

// Each pair holds the address of a form field and the object name for the new check box, so the
// loop fills in the form's own pointers. The boxes stand in list order. The layout must remain a
// QVBoxLayout, because BuildProcessingPage casts it back to add more rows.
QGroupBox* NewCheckGroup(QWidget* parent, const char* name,
                         std::initializer_list<std::pair<QCheckBox**, const char*>> boxes)
{
    QGroupBox* group = NewGroup(parent, name);
    auto* layout = new QVBoxLayout(group);
    for (auto [box, boxName] : boxes) {
        *box = NewCheck(group, boxName);
        layout->addWidget(*box);
    }
    return group;
}

// Clearing the list loses the current choice, so callers have to run DataToControls afterwards to
// select the stored device again.
void Fill(QComboBox* list, const std::vector<std::string>& names)
{
    list->clear();
    for (const std::string& name : names)
        list->addItem(QString::fromStdString(name));
}

// The first entry whose text is the name byte for byte, else the mapper (0).
void Select(QComboBox* list, const std::string& name)
{
    // With entries A, B and C, the name C gives 2, while an unknown name leaves 0 and selects A.
    // ControlsToData stores the text of the selected entry, so accepting the dialog then replaces
    // the unknown name with A.
    int index = 0;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).toStdString() == name) {
            index = i;
            break;
        }
    }
    // An empty list has no entry 0 to select, so it gets -1, Qt's index for no selection.
    list->setCurrentIndex(list->count() > 0 ? index : -1);
}

} // namespace

const std::span<const TCaption> OptionsCaptions(Table);

void TranslateOptions(TOptions* form)
{
    ApplyCaptions(form, OptionsCaptions);
}

TOptions::TOptions(QWidget* parent) : TBasicOptions(parent)
{
    HelpContext = HelpContextId;
    resize(560, 420);
    auto* outer = new QVBoxLayout(ClientArea);
    TabSettings = NewNamed<QTabWidget>(ClientArea, "TabSettings");
    outer->addWidget(TabSettings);
    // The pages come before the connections below, which use buttons that these calls create.
    BuildGeneralPage();
    BuildProcessingPage();
    BuildDevicesPage();
    BuildMiscPage();

    // Any connections the base made from these two buttons to the form are removed, so each click
    // runs only the handler connected here.
    disconnect(OKBtn, nullptr, this, nullptr);
    disconnect(CancelBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TOptions::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TOptions::CancelBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TOptions::DefaultBtnClick);
    connect(RemoveTempFilesBtn, &QPushButton::clicked, this, &TOptions::RemoveTempFilesBtnClick);
    connect(CalibrateWaveBtn, &QPushButton::clicked, this, &TOptions::CalibrateWaveBtnClick);
    connect(CalibrateMIDIBtn, &QPushButton::clicked, this, &TOptions::CalibrateMIDIBtnClick);
    connect(EditTempDirBtn, &QPushButton::clicked, this, &TOptions::SelectTempFolder);

    TranslateOptions(this);
    // The lists must be filled before DataToControls, which can select a device only among entries
    // already present.
    FillDeviceLists();
    DataToControls();
}

void TOptions::BuildGeneralPage()
{
    TabGeneral = NewPage(TabSettings, "TabGeneral");
    auto* layout = new QGridLayout(TabGeneral);
    AskToGBox = NewCheckGroup(
        TabGeneral, "AskToGBox",
        {{&CBoxAskWave, "CBoxAskWave"}, {&CBoxAskCloseWave, "CBoxAskCloseWave"}, {&CBoxAskMIDI, "CBoxAskMIDI"}});
    ShowGB =
        NewCheckGroup(TabGeneral, "ShowGB", {{&CBoxShowWizard, "CBoxShowWizard"}, {&CBoxBigIcons, "CBoxBigIcons"}});
    AutoSaveGB =
        NewCheckGroup(TabGeneral, "AutoSaveGB", {{&CBoxIntSave, "CBoxIntSave"}, {&CBoxRecSave, "CBoxRecSave"}});
    layout->addWidget(AskToGBox, 0, 0);
    layout->addWidget(ShowGB, 0, 1);
    layout->addWidget(AutoSaveGB, 1, 0, 1, 2);
    // The empty row 2 takes the spare height and keeps the groups at the top of the page.
    layout->setRowStretch(2, 1);
}

void TOptions::BuildProcessingPage()
{
    TabProcessing = NewPage(TabSettings, "TabProcessing");
    auto* layout = new QVBoxLayout(TabProcessing);
    GBoxWhenProcessingWAVE =
        NewCheckGroup(TabProcessing, "GBoxWhenProcessingWAVE",
                      {{&CBoxAutoOpenNE, "CBoxAutoOpenNE"}, {&CBoxAutoOpenAnalysis, "CBoxAutoOpenAnalysis"}});
    GroupBox8 = NewCheckGroup(TabProcessing, "GroupBox8",
                              {{&CBoxRecToTemp, "CBoxRecToTemp"},
                               {&CBoxCDToTemp, "CBoxCDToTemp"},
                               {&CBoxCompressedToTemp, "CBoxCompressedToTemp"}});
    // The cast relies on NewCheckGroup having installed a QVBoxLayout. The folder label and row
    // are appended to it, below the three check boxes.
    auto* temp = qobject_cast<QVBoxLayout*>(GroupBox8->layout());
    Label1 = NewLabel(GroupBox8, "Label1");
    EditTempDir = NewNamed<QLineEdit>(GroupBox8, "EditTempDir");
    EditTempDir->setReadOnly(true); // filled only by its folder picker
    EditTempDirBtn = NewButton(GroupBox8, "EditTempDirBtn");
    EditTempDirBtn->setText("...");
    EditTempDirBtn->setFixedWidth(32);
    RemoveTempFilesBtn = NewButton(GroupBox8, "RemoveTempFilesBtn");
    auto* folder = new QHBoxLayout;
    folder->addWidget(EditTempDir, 1);
    folder->addWidget(EditTempDirBtn);
    folder->addWidget(RemoveTempFilesBtn);
    temp->addWidget(Label1);
    temp->addLayout(folder);
    layout->addWidget(GBoxWhenProcessingWAVE);
    layout->addWidget(GroupBox8);
    layout->addStretch();
}

void TOptions::BuildDevicesPage()
{
    TabDevices = NewPage(TabSettings, "TabDevices");
    auto* layout = new QVBoxLayout(TabDevices);
    // Takes the form's pointers by reference and fills them in, so the audio and MIDI groups share
    // one layout: input on row 0, output on row 1, with the lists taking the spare width.
    auto deviceGroup = [this](const char* name, QLabel*& inLabel, const char* inLabelName, QComboBox*& inList,
                              const char* inListName, QLabel*& outLabel, const char* outLabelName, QComboBox*& outList,
                              const char* outListName) {
        QGroupBox* group = NewGroup(TabDevices, name);
        auto* grid = new QGridLayout(group);
        inLabel = NewLabel(group, inLabelName);
        inList = NewList(group, inListName);
        outLabel = NewLabel(group, outLabelName);
        outList = NewList(group, outListName);
        grid->addWidget(inLabel, 0, 0);
        grid->addWidget(inList, 0, 1);
        grid->addWidget(outLabel, 1, 0);
        grid->addWidget(outList, 1, 1);
        grid->setColumnStretch(1, 1);
        return group;
    };
    GroupBox5 = deviceGroup("GroupBox5", Label2, "Label2", ComboWAVE_In_Dev, "ComboWAVE_In_Dev", Label3, "Label3",
                            ComboWAVE_Out_Dev, "ComboWAVE_Out_Dev");
    GroupBox4 = deviceGroup("GroupBox4", Label4, "Label4", ComboMIDI_In_Dev, "ComboMIDI_In_Dev", Label5, "Label5",
                            ComboMIDI_Out_Dev, "ComboMIDI_Out_Dev");
    CBoxNoPatchChange = NewCheck(GroupBox4, "CBoxNoPatchChange");
    // Row 2 is the first one deviceGroup leaves free. The cast depends on that lambda using a
    // QGridLayout.
    qobject_cast<QGridLayout*>(GroupBox4->layout())->addWidget(CBoxNoPatchChange, 2, 0, 1, 2);
    layout->addWidget(GroupBox5);
    layout->addWidget(GroupBox4);
    layout->addStretch();
}

void TOptions::BuildMiscPage()
{
    TabMisc = NewPage(TabSettings, "TabMisc");
    auto* layout = new QVBoxLayout(TabMisc);
    GroupBox1 = NewGroup(TabMisc, "GroupBox1");
    auto* naming = new QVBoxLayout(GroupBox1);
    // Radio buttons with the same parent exclude each other in Qt, so both must stay children of
    // GroupBox1. ControlsToData relies on this and reads only the first.
    RBUseHforSi = NewRadio(GroupBox1, "RBUseHforSi");
    RBUseBforSi = NewRadio(GroupBox1, "RBUseBforSi");
    naming->addWidget(RBUseHforSi);
    naming->addWidget(RBUseBforSi);

    DelayGB = NewGroup(TabMisc, "DelayGB");
    auto* grid = new QGridLayout(DelayGB);
    // Builds one latency line and stores its four controls in the form's fields. The edit accepts
    // 0 to 500.
    auto row = [&](int line, QLabel*& label, const char* labelName, TZarnSpinEdit*& edit, const char* editName,
                   QLabel*& ms, const char* msName, QPushButton*& button, const char* buttonName) {
        label = NewLabel(DelayGB, labelName);
        edit = NewSpin(DelayGB, editName, 0, 500);
        ms = NewLabel(DelayGB, msName);
        button = NewButton(DelayGB, buttonName);
        grid->addWidget(label, line, 0);
        grid->addWidget(edit, line, 1);
        grid->addWidget(ms, line, 2);
        grid->addWidget(button, line, 3);
    };
    row(0, WaveLatencyLbl, "WaveLatencyLbl", WaveLatencySEdit, "WaveLatencySEdit", MsLbl1, "MsLbl1", CalibrateWaveBtn,
        "CalibrateWaveBtn");
    row(1, MIDILatencyLbl, "MIDILatencyLbl", MIDILatencySEdit, "MIDILatencySEdit", MsLbl2, "MsLbl2", CalibrateMIDIBtn,
        "CalibrateMIDIBtn");
    // Column 4 holds nothing and absorbs the spare width, which keeps the controls together on the
    // left.
    grid->setColumnStretch(4, 1);
    layout->addWidget(GroupBox1);
    layout->addWidget(DelayGB);
    layout->addStretch();
}

bool TOptions::ShowOptionsDialog(int page)
{
    // The array order defines the page numbers callers pass: 0 is General, 1 Processing, 2 Devices
    // and 3 Misc. Any other number leaves the current page as it is.
    QWidget* pages[] = {TabGeneral, TabProcessing, TabDevices, TabMisc};
    if (page >= 0 && page < 4)
        TabSettings->setCurrentWidget(pages[page]);
    // Showing the dialog triggers showEvent, which loads the current options. The result is true
    // only when OKBtnClick got as far as accept.
    return exec() == QDialog::Accepted;
}

// Runs at construction and again on each show, so the device names are asked for anew each time
// the dialog opens.
void TOptions::FillDeviceLists()
{
    Fill(ComboWAVE_Out_Dev, GetWaveOutNames());
    Fill(ComboMIDI_Out_Dev, GetMidiOutNames());
    Fill(ComboWAVE_In_Dev, GetWaveInNames());
    Fill(ComboMIDI_In_Dev, GetMidiInNames());
}

void TOptions::showEvent(QShowEvent* event)
{
    TBasicOptions::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. Reloading then would throw away edits in progress.
    if (event->spontaneous())
        return;
    FillDeviceLists();
    Work = *GetGenData();
    // Shown keeps the options as they were on opening, for reject to put back; Work is the copy
    // that gets edited.
    Shown = Work;
    // A failed OK followed by a successful one leaves this mark set, because OKBtnClick does not
    // clear it. Without this reset, a later Cancel would restore options for no reason.
    AppliedFailed = false;
    // Pairs with StatesToDialogs after a successful OK and RestoreStates in reject, so it has to
    // run on each opening.
    GetAllPluginData().SaveStates();
    DataToControls();
}

void TOptions::DataToControls()
{
    CBoxAskWave->setChecked(Work.AskSaveWave);
    CBoxAskCloseWave->setChecked(Work.AskClosePreviousWave);
    CBoxAskMIDI->setChecked(Work.AskSaveMIDI);
    CBoxShowWizard->setChecked(Work.StartupWizard);
    CBoxBigIcons->setChecked(Work.LargeIcons);
    CBoxIntSave->setChecked(Work.SaveOptionsOnExit);
    CBoxRecSave->setChecked(Work.SaveSettingsOnExit);
    CBoxAutoOpenNE->setChecked(Work.OpenNoteEditor);
    CBoxAutoOpenAnalysis->setChecked(Work.OpenCompositionAnalysis);
    CBoxRecToTemp->setChecked(Work.RecordToTempFiles);
    CBoxCDToTemp->setChecked(Work.GrabCDToTempFiles);
    CBoxCompressedToTemp->setChecked(Work.ExpandToTempFiles);
    CBoxNoPatchChange->setChecked(Work.NeverSendProgramChange);
    RBUseHforSi->setChecked(Work.LetterHForSi);
    // Qt does not let the checked button of an exclusive pair be unchecked directly. When the H
    // option is off, it is checking this button that clears the other one.
    RBUseBforSi->setChecked(!Work.LetterHForSi);
    Select(ComboWAVE_Out_Dev, Work.WaveOutDevice);
    Select(ComboMIDI_Out_Dev, Work.MIDIOutDevice);
    Select(ComboWAVE_In_Dev, Work.WaveInDevice);
    Select(ComboMIDI_In_Dev, Work.MIDIInDevice);
    EditTempDir->setText(QString::fromStdString(Work.TempFolder));
    // The spin edits clamp a stored value outside 0..500.
    WaveLatencySEdit->SetValue(Work.WaveLatency);
    MIDILatencySEdit->SetValue(Work.MIDILatency);
}

bool TOptions::ControlsToData()
{
    return ReadControls([this] {
        // Both spin edits are read before any field of Work is written, so if reading one throws,
        // Work is not left half updated.
        const int midiLatency = static_cast<int>(SpinValue(MIDILatencySEdit));
        const int waveLatency = static_cast<int>(SpinValue(WaveLatencySEdit));
        Work.AskSaveWave = CBoxAskWave->isChecked();
        Work.AskClosePreviousWave = CBoxAskCloseWave->isChecked();
        Work.AskSaveMIDI = CBoxAskMIDI->isChecked();
        Work.StartupWizard = CBoxShowWizard->isChecked();
        Work.LargeIcons = CBoxBigIcons->isChecked();
        Work.SaveOptionsOnExit = CBoxIntSave->isChecked();
        Work.SaveSettingsOnExit = CBoxRecSave->isChecked();
        Work.OpenNoteEditor = CBoxAutoOpenNE->isChecked();
        Work.OpenCompositionAnalysis = CBoxAutoOpenAnalysis->isChecked();
        Work.RecordToTempFiles = CBoxRecToTemp->isChecked();
        Work.GrabCDToTempFiles = CBoxCDToTemp->isChecked();
        Work.ExpandToTempFiles = CBoxCompressedToTemp->isChecked();
        Work.NeverSendProgramChange = CBoxNoPatchChange->isChecked();
        Work.LetterHForSi = RBUseHforSi->isChecked();
        // Devices are stored by name rather than by list position, which may differ the next time
        // the lists are filled. An empty list gives an empty name.
        Work.WaveOutDevice = ComboWAVE_Out_Dev->currentText().toStdString();
        Work.MIDIOutDevice = ComboMIDI_Out_Dev->currentText().toStdString();
        Work.WaveInDevice = ComboWAVE_In_Dev->currentText().toStdString();
        Work.MIDIInDevice = ComboMIDI_In_Dev->currentText().toStdString();
        Work.TempFolder = EditTempDir->text().toStdString();
        Work.MIDILatency = midiLatency;
        Work.WaveLatency = waveLatency;
    });
}

void TOptions::OKBtnClick()
{
    // When the controls cannot be read, the general data stays untouched and the dialog remains
    // open.
    if (!ControlsToData())
        return;
    *GetGenData() = Work;
    // ApplyGeneralOptions takes no argument, so the new options must already be in the general
    // data when it is called.
    if (!ApplyGeneralOptions()) {
        AppliedFailed = true; // Cancel puts the previous options back
        return;
    }
    // Reached only once the options have been applied; after a failure the saved plug-in states
    // are still there for reject to restore.
    GetAllPluginData().StatesToDialogs();
    accept();
}

void TOptions::CancelBtnClick()
{
    reject();
}

// QDialog also sends the Escape key and the close box here, so the restoring is done in this
// method rather than in CancelBtnClick.
void TOptions::reject()
{
    // Edits reach the general data only through OK, so a plain Cancel has nothing to undo there.
    // After a failed OK the data already holds the rejected options and must be set back before
    // being applied again.
    if (AppliedFailed) {
        *GetGenData() = Shown;
        ApplyGeneralOptions();
        AppliedFailed = false;
    }
    // The states are restored before the base call, which hides the dialog and ends the exec loop.
    GetAllPluginData().RestoreStates();
    TBasicOptions::reject();
}

void TOptions::DefaultBtnClick()
{
    // Resets every page at once, but only in the working copy: the general data changes on OK, and
    // Cancel still discards the defaults.
    Work = zGenData();
    DataToControls();
}

void TOptions::RemoveTempFilesBtnClick()
{
    // Takes effect on the click itself, outside the working copy, so Cancel does not undo it.
    DeleteTempFiles("z_", "wav");
}

void TOptions::CalibrateWaveBtnClick()
{
    int latency = 0;
    // The measured value goes only into the edit, where the user can still change it, and reaches
    // Work on OK. The edit clamps it, so 620 would become 500. A false result leaves the old value
    // in place.
    if (CalibrateWaveLatency(latency))
        WaveLatencySEdit->SetValue(latency);
}

void TOptions::CalibrateMIDIBtnClick()
{
    int latency = 0;
    // Works as for the wave latency: only a successful calibration replaces the value in the edit.
    if (CalibrateMidiLatency(latency))
        MIDILatencySEdit->SetValue(latency);
}

void TOptions::SelectTempFolder()
{
    // The dialog gets the present folder as its starting value. An empty result keeps that folder,
    // and a chosen one reaches Work only when OK reads the controls.
    const QString folder = RunQtFolderDialog(this, EditTempDir->property("title").toString(), EditTempDir->text());
    if (!folder.isEmpty())
        EditTempDir->setText(folder);
}

TOptions& GetOptionsForm()
{
    return ProgramForm<TOptions>();
}

bool ShowOptionsDialog(int page)
{
    return GetOptionsForm().ShowOptionsDialog(page);
}

bool ShowLatencyOptions()
{
    // Page 3 is Misc, which holds the device latency group; the number has to follow the page
    // array in TOptions::ShowOptionsDialog.
    return ShowOptionsDialog(3);
}
