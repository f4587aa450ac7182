/*
 * Builds the four pages of the transcription wizard and fills in their texts each time one is
 * shown. RunTranscribeWizard takes the one kept form and calls Run, which starts PageMachine and
 * then loops in the modal display. PageMachine reaches the controls, the open windows and the
 * program's hooks through the callbacks the constructor puts into its Services, so nothing may
 * start it before the constructor has finished. The buttons on the pages are handled here, apart
 * from the page logic.
 */
#include "app/ui/TranscriptionWizard.h"

#include "app/Startup.h"
#include "app/WizardHooks.h"
#include "app/ui/MainForm.h"
#include "app/ui/ShellWindows.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "foundation/ui/PresetFrame.h"
#include "foundation/ui/Shell.h"
#include "foundation/ui/WindowOwner.h"
#include "model/ZarnState.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The form's own entries; the two group boxes named "GroupBox" (the file box and the preset frame's)
// are set on their panels below.
constexpr TCaption TranscribeWizardTable[] = {
    {"GroupBoxShowNE", TCaptionKind::Caption, 862, "Select Action"},
    {"", TCaptionKind::Caption, 874, "Transcribe Wizard"},
    {"BttnBrose", TCaptionKind::Caption, 879, "Browse..."},
    {"BttnSettings", TCaptionKind::Caption, 885, "Settings..."},
    {"RBttnNotShowNE", TCaptionKind::Caption, 886, "No, don`t start Sarvel Editor"},
    {"RBttnShowNE", TCaptionKind::Caption, 887, "Yes, start Sarvel Editor now"},
    {"GroupBox1", TCaptionKind::Caption, 892, "See Samples"},
    {"OpenSamplesFolderBtn", TCaptionKind::Caption, 893, "Open Samples folder"},
    {"GoToWebSamplesBtn", TCaptionKind::Caption, 894, "Go to WWW Samples page"},
};
constexpr TCaption FileGroupCaption[] = {{"GroupBox", TCaptionKind::Caption, 878, "Select Audio File"}};
constexpr TCaption PresetGroupCaption[] = {{"GroupBox", TCaptionKind::Caption, 884, "Recognition Preset"}};

QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

// The page texts are text edits made to behave like labels: no frame, no editing, and no focus, so
// that Tab goes straight to the controls. The viewport leaves its background unfilled, which lets
// the page's own colour show behind the text.
QTextEdit* NewPageText(QWidget* page, const char* name)
{
    auto* edit = new QTextEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFrameStyle(QFrame::NoFrame);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->viewport()->setAutoFillBackground(false);
    QFont font = edit->font();
    font.setPixelSize(14);
    edit->setFont(font);
    return edit;
}

// A plain child widget does not paint a background of its own, so auto-fill has to be on for the
// given palette to show and to cover what lies beneath the page.
QWidget* NewPage(QWidget* parent, const char* name, const QPalette& palette)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    page->setAutoFillBackground(true);
    page->setPalette(palette);
    return page;
}

} // namespace

const std::span<const TCaption> TranscribeWizardFormCaptions(TranscribeWizardTable);

// Captions are found by object name, so every control must exist and carry its name before this
// runs. The call sets the fixed captions only; the running texts of the pages are translated again
// in ShowPage, each time a page comes up.
void TranslateTranscribeWizardForm(TTranscribeWizardForm* form)
{
    ApplyCaptions(form, TranscribeWizardFormCaptions);
    ApplyCaptions(form->PanelOpenFile, FileGroupCaption);
    ApplyCaptions(form->PresetFrame, PresetGroupCaption);
}

// PageMachine starts with empty services because their callbacks read controls that the body has
// yet to make; they are filled in at the end. MainPanel and PanelFinish come from the base form,
// which is complete by the time the body runs.
TTranscribeWizardForm::TTranscribeWizardForm(QWidget* parent) : TPagedWizard(parent), PageMachine(*this, {})
{
    setObjectName(QStringLiteral("TranscribeWizardForm"));
    // The three pages made here take the palette of the base form's finish panel, so that all four
    // look alike.
    const QPalette white = PanelFinish->palette();

    // Page 1: the file.
    PanelOpenFile = NewPage(MainPanel, "PanelOpenFile", white);
    REditOpenFileText = NewPageText(PanelOpenFile, "REditOpenFileText");
    GroupBox = new QGroupBox(PanelOpenFile);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    EditFileName = new QLineEdit(GroupBox);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    BttnBrose = new QPushButton(GroupBox);
    BttnBrose->setObjectName(QStringLiteral("BttnBrose"));
    auto* fileRow = new QHBoxLayout(GroupBox);
    fileRow->addWidget(EditFileName, 1);
    fileRow->addWidget(BttnBrose);
    auto* openLayout = new QVBoxLayout(PanelOpenFile);
    openLayout->setContentsMargins(15, 15, 15, 15);
    openLayout->addWidget(REditOpenFileText, 1);
    openLayout->addWidget(GroupBox);
    AddPage(PanelOpenFile);

    // Page 2: the preset.
    PanelSettings = NewPage(MainPanel, "PanelSettings", white);
    REditSettingsText = NewPageText(PanelSettings, "REditSettingsText");
    PresetFrame = new TPresetFrame(PanelSettings);
    PresetFrame->setObjectName(QStringLiteral("PresetFrame"));
    // Within the wizard a preset can be picked but the list is not managed, so these buttons go.
    // The import button is not hidden: the text of this page tells the user to click it.
    PresetFrame->AddPresetBtn->hide();
    PresetFrame->RemovePresetBtn->hide();
    PresetFrame->ExportPresetBtn->hide();
    BttnSettings = new QPushButton(PanelSettings);
    BttnSettings->setObjectName(QStringLiteral("BttnSettings"));
    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(PresetFrame, 1);
    settingsRow->addWidget(BttnSettings, 0, Qt::AlignBottom);
    auto* settingsLayout = new QVBoxLayout(PanelSettings);
    settingsLayout->setContentsMargins(15, 15, 15, 15);
    settingsLayout->addWidget(REditSettingsText, 1);
    settingsLayout->addLayout(settingsRow);
    AddPage(PanelSettings);

    // Page 3: the note editor.
    PanelNE = NewPage(MainPanel, "PanelNE", white);
    REditNEText = NewPageText(PanelNE, "REditNEText");
    GroupBoxShowNE = new QGroupBox(PanelNE);
    GroupBoxShowNE->setObjectName(QStringLiteral("GroupBoxShowNE"));
    RBttnShowNE = new QRadioButton(GroupBoxShowNE);
    RBttnShowNE->setObjectName(QStringLiteral("RBttnShowNE"));
    // Radio buttons with the same parent exclude each other, so checking this one is enough to
    // give the group a valid state from the start.
    RBttnShowNE->setChecked(true);
    RBttnNotShowNE = new QRadioButton(GroupBoxShowNE);
    RBttnNotShowNE->setObjectName(QStringLiteral("RBttnNotShowNE"));
    auto* choice = new QVBoxLayout(GroupBoxShowNE);
    choice->addWidget(RBttnShowNE);
    choice->addWidget(RBttnNotShowNE);
    auto* neLayout = new QVBoxLayout(PanelNE);
    neLayout->setContentsMargins(15, 15, 15, 15);
    neLayout->addWidget(REditNEText, 1);
    neLayout->addWidget(GroupBoxShowNE);
    AddPage(PanelNE);

    // Page 4: the base form's finish panel with the samples.
    GroupBox1 = new QGroupBox(PanelFinish);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    OpenSamplesFolderBtn = new QPushButton(GroupBox1);
    OpenSamplesFolderBtn->setObjectName(QStringLiteral("OpenSamplesFolderBtn"));
    GoToWebSamplesBtn = new QPushButton(GroupBox1);
    GoToWebSamplesBtn->setObjectName(QStringLiteral("GoToWebSamplesBtn"));
    auto* samples = new QHBoxLayout(GroupBox1);
    samples->addWidget(OpenSamplesFolderBtn);
    samples->addWidget(GoToWebSamplesBtn);
    // The finish panel must already have a layout from the base form; the samples group is added
    // after what that layout holds.
    PanelFinish->layout()->addWidget(GroupBox1);

    connect(BttnBrose, &QPushButton::clicked, this, &TTranscribeWizardForm::BttnBroseClick);
    connect(BttnSettings, &QPushButton::clicked, this, &TTranscribeWizardForm::BttnSettingsClick);
    connect(OpenSamplesFolderBtn, &QPushButton::clicked, this, &TTranscribeWizardForm::OpenSamplesFolderBtnClick);
    connect(GoToWebSamplesBtn, &QPushButton::clicked, this, &TTranscribeWizardForm::GoToWebSamplesBtnClick);

    TranslateTranscribeWizardForm(this);

    // This is a reference into the machine, so each assignment below takes effect there directly.
    TTranscribeWizardServices& services = PageMachine.Services;
    // The field is read at the moment of the call, so a name typed by hand counts just as one
    // chosen with Browse.
    services.FileName = [this] { return EditFileName->text().toStdString(); };
    // The wait cursor is a local object and goes when the callback ends, also when opening the
    // file throws.
    services.OpenDocumentFile = [](const std::string& path) {
        xGraphics::TWaitCursor wait;
        OpenDocumentFile(path);
    };
    // With no program state yet the answer is false, as it is when no window shows the file.
    services.IsFileShown = [](const std::string& path) {
        return GetZarnState() && GetZarnState()->FindWindowByFile(path) != nullptr;
    };
    services.IsAudioWindowOpen = [] { return GetZarnState() && GetZarnState()->GetWaveWindow() != nullptr; };
    // Recognition is the one hook the wizard cannot do without, so its absence is an error for the
    // caller to show. The two hooks further down, for the note editor and the equalizer, are
    // optional and are passed over silently when not set.
    services.TranscribeWaveWindow = [] {
        if (!GetWizardHooks().TranscribeWaveWindow)
            throw std::runtime_error(ConversionUnavailableText());
        GetWizardHooks().TranscribeWaveWindow();
    };
    services.AutoOpenNoteEditor = [] { return GetGenData()->OpenNoteEditor; };
    services.ShowNoteEditorChosen = [this] { return RBttnShowNE->isChecked(); };
    services.OpenNoteEditorForActiveMidiWindow = [] {
        if (GetWizardHooks().OpenNoteEditorForActiveMidiWindow)
            GetWizardHooks().OpenNoteEditorForActiveMidiWindow();
    };
    services.RefreshEqualizer = [] {
        if (GetWizardHooks().RefreshEqualizer)
            GetWizardHooks().RefreshEqualizer();
    };
    ShellOpener = [](const std::string& target) { return ShellOpen(target); };
}

// The form is reused from run to run, so everything a run depends on is set anew here. The back
// handler is replaced even by an empty one, otherwise the handler of an earlier caller would still
// be called.
int TTranscribeWizardForm::Run(std::function<void(TTranscribeWizardForm&)> backHandler, QWidget* boundsForm,
                               bool recordMode)
{
    hide();
    if (backHandler)
        PageMachine.SetCallerBack([this, backHandler] { backHandler(*this); });
    else
        PageMachine.SetCallerBack({});
    if (boundsForm)
        setGeometry(boundsForm->geometry());
    // The start is outside the loop, so showing the window again carries on where the machine
    // stands and does not return to the first page. If RunModal gives WizardResultShowAgain twice
    // and then another value, the window is shown three times and that last value is returned.
    PageMachine.Start(recordMode);
    int result;
    do
        result = RunModal();
    while (result == WizardResultShowAgain);
    return result;
}

// Texts are put together at each showing, so they follow the current language. The words passed to
// bold are translated separately and are searched for in the finished text; a translation that
// words them differently there would leave them plain. A number outside 1 to 4 changes nothing.
void TTranscribeWizardForm::ShowPage(int page)
{
    const auto bold = [](QTextEdit* edit, std::initializer_list<QString> words) {
        for (const QString& word : words)
            HighlightAll(edit, word, 0);
    };
    const QString next = Text("Next", 11428);
    switch (page) {
    case 1:
        REditOpenFileText->setPlainText(
            Text("\nSelect the source file by clicking on Browse or typing in the filename, "
                 "then click on Next to proceed.\n\n",
                 10377) +
            Text("The Wave window will open automatically.", 10378));
        bold(REditOpenFileText, {Text("Browse", 10379), next});
        TWizardForm::ShowPage(PanelOpenFile);
        break;
    case 2: {
        REditSettingsText->setPlainText(
            Text("\nSelect the appropriate recognition preset from the following list:\n\n", 10380) +
            Text("You may also adjust recognition settings manually by clicking on Settings, or load them from a "
                 "disk-file by clicking on Import.\n\n",
                 10381) +
            Text("Click on Next to initiate recognition. Be patient, this may take a few moments.", 10382));
        bold(REditSettingsText, {Text("Settings", 839), Text("Import", 459), next});
        // The frame gets the program's own recognition settings, not a copy, so a preset loaded
        // here changes what the next recognition uses. The settings object, kind and info are set
        // before RefreshList, which builds the list from them.
        halgdat* settings = GetAlgData();
        PresetFrame->SetSerial(settings);
        PresetFrame->SetXMLSerial(settings);
        PresetFrame->SetKind(RecognitionPresets);
        PresetFrame->SetInfo(RecognitionPresetInfo);
        // The callback goes through Services when a preset is loaded, so a replacement put there
        // later is the one called.
        PresetFrame->SetOnLoad([this] { PageMachine.Services.RefreshEqualizer(); });
        PresetFrame->RefreshList(true);
        TWizardForm::ShowPage(PanelSettings);
        break;
    }
    case 3:
        REditNEText->setPlainText(Text("\nThe recognition process is now complete.\n\n", 10384) +
                                  Text("There is now a MIDI window with your recognition result.\n\n", 10385) +
                                  Text("Would you like to edit MIDI using Sarvel Editor now?", 10386));
        bold(REditNEText, {Text("Sarvel Editor", 10387)});
        TWizardForm::ShowPage(PanelNE);
        break;
    case 4: {
        // The same string is placed in the text and then searched for, which makes sure that the
        // highlight finds it in any language.
        const QString congratulations = Text("Congratulations!", 11444);
        SetFinishText(QStringLiteral("\n") + congratulations + QStringLiteral("\n\n") +
                      Text("You have completed the recognition process.\n\n", 10388) +
                      Text("If you would like to see recognition examples in MIDI file format, click on one of the "
                           "following buttons:",
                           10391));
        HighlightFinishText(congratulations, 0);
        TWizardForm::ShowPage(PanelFinish);
        break;
    }
    default:
        break;
    }
}

// The dialog is given the present content of the field. An empty path means that nothing was
// chosen, and the field keeps what it had.
void TTranscribeWizardForm::BttnBroseClick()
{
    const std::string path = BrowseOriginalAudioFile(EditFileName->text().toStdString());
    if (!path.empty())
        EditFileName->setText(QString::fromStdString(path));
}

// With no settings hook the result counts as not accepted, so the list is refreshed with true, as
// when the page is shown; accepted settings refresh it with false.
void TTranscribeWizardForm::BttnSettingsClick()
{
    bool accepted = false;
    if (GetWizardHooks().ShowRecognitionSettings)
        accepted = GetWizardHooks().ShowRecognitionSettings();
    PresetFrame->RefreshList(!accepted);
}

// A slash is added only where it is lacking: "/opt/prog" and "/opt/prog/" both give
// "/opt/prog/Samples". An empty program folder gives the relative name "Samples", not a folder at
// the root.
std::string TTranscribeWizardForm::SamplesFolder()
{
    std::string folder = GetProgramFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "Samples";
}

void TTranscribeWizardForm::OpenSamplesFolderBtnClick()
{
    const std::string folder = SamplesFolder();
    std::error_code error;
    // The form of is_directory with an error code does not throw, so a path that cannot be
    // examined ends in the same message as a missing folder.
    if (std::filesystem::is_directory(folder, error)) {
        // Without a file manager the user learns where the samples are, as with a web link.
        if (!ShellOpener(folder))
            ShowErrorBox(TranslateText("Error", 10315),
                         std::string(TranslateText("The folder cannot be opened: no file manager was found.", 13105)) +
                             "\n" + folder);
    } else
        ShowErrorBox(TranslateText("Error", 10315), TranslateText("Samples directory does not exist.", 10392));
}

void TTranscribeWizardForm::GoToWebSamplesBtnClick()
{
    const std::string link = BuildWebLink(WebSamplesAddress, {{"ref", "wizard"}, {"language", CurrentLanguageName}});
    if (!ShellOpener(link))
        ReportUnopenedWebAddress(link);
}

// Showing and closing must both reach the machine, as a pair: it sets the recognition settings
// aside on the one and puts them back on the other.
void TTranscribeWizardForm::FormShow()
{
    PageMachine.FormShow();
}

void TTranscribeWizardForm::FormClose()
{
    PageMachine.FormClose();
}

// The reference stays good only while the window lives, so callers should ask for it each time
// instead of keeping it.
TTranscribeWizardForm& TranscribeWizard()
{
    // One wizard for the whole run (made anew should the window it belonged to have gone and taken it
    // along).
    static QPointer<TTranscribeWizardForm> wizard;
    if (!wizard)
        wizard = new TTranscribeWizardForm(nullptr);
    return *wizard;
}

int RunTranscribeWizard(std::function<void(TTranscribeWizardForm&)> backHandler, QWidget* boundsForm, bool recordMode)
{
    TTranscribeWizardForm& wizard = TranscribeWizard();
    // The window is placed over its asker before Run, because Run does not return until the modal
    // display is over.
    OpenAboveAsker(&wizard, nullptr, GetMainForm());
    return wizard.Run(std::move(backHandler), boundsForm, recordMode);
}
