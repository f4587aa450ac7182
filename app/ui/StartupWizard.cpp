/*
 * Sets up the wizard's first page, turns the user's choice into calls on the rest of the program
 * and runs the form modally. The constructor builds the widgets and fills Services with callbacks;
 * Run passes these to PageMachine and sends it to page 1. ShowPage fills the panel for a page
 * number, and SelectedAction translates the radio buttons into an action for the callbacks. The
 * option for showing the wizard at start-up lives in the general settings, which the check box
 * reads and writes directly.
 */
#include "app/ui/StartupWizard.h"

#include "app/ShellPlugins.h"
#include "app/WizardHooks.h"
#include "app/ui/MainForm.h"
#include "app/ui/TranscriptionWizard.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/WindowOwner.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The names here repeat the object names set in the constructor, so a renamed widget needs its
// entry changed too.
constexpr TCaption StartUpWizardTable[] = {
    {"RBttnShowHelp", TCaptionKind::Caption, 268, "Show Quick Start Guide"},
    {"", TCaptionKind::Caption, 861, "ZARN Wizard"},
    {"GroupBox", TCaptionKind::Caption, 862, "Select Action"},
    {"RBttnTranscribe", TCaptionKind::Caption, 863, "Transcribe Pre-recorded MP3, Wave or CD"},
    {"RBttnRecord", TCaptionKind::Caption, 864, "Record a composition then transcribe it"},
    {"RBttnRealTime", TCaptionKind::Caption, 865, "Real-time Recognition"},
    {"RBttnClose", TCaptionKind::Caption, 866, "Close the Wizard"},
    {"CBoxShowNextTime", TCaptionKind::Caption, 868, " Show this Wizard on start-up"},
};

QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

} // namespace

// The header's extern declaration gives this const object external linkage. The span only views
// the table, which lives for the whole run.
const std::span<const TCaption> StartUpWizardFormCaptions(StartUpWizardTable);

void TranslateStartUpWizardForm(TStartUpWizardForm* form)
{
    ApplyCaptions(form, StartUpWizardFormCaptions);
}

// PageMachine starts with empty services, because the callbacks are assigned further down; Run
// hands them over before the first page.
TStartUpWizardForm::TStartUpWizardForm(QWidget* parent) : TPagedWizard(parent), PageMachine(*this, {})
{
    setObjectName(QStringLiteral("StartUpWizardForm"));

    PanelFirst = new QWidget(MainPanel);
    PanelFirst->setObjectName(QStringLiteral("PanelFirst"));
    PanelFirst->setAutoFillBackground(true);
    PanelFirst->setPalette(PanelFinish->palette());
    REditWelcomeText = new QTextEdit(PanelFirst);
    REditWelcomeText->setObjectName(QStringLiteral("REditWelcomeText"));
    REditWelcomeText->setReadOnly(true);
    REditWelcomeText->setFrameStyle(QFrame::NoFrame);
    REditWelcomeText->setFocusPolicy(Qt::NoFocus);
    // An unfilled viewport lets the panel's own background show behind the text.
    REditWelcomeText->viewport()->setAutoFillBackground(false);
    REditWelcomeText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont welcome = REditWelcomeText->font();
    welcome.setPixelSize(14);
    REditWelcomeText->setFont(welcome);

    GroupBox = new QGroupBox(PanelFirst);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    // The shared parent makes the buttons exclusive: checking one unchecks the others.
    const auto radio = [this](const char* name) {
        auto* button = new QRadioButton(GroupBox);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    RBttnTranscribe = radio("RBttnTranscribe");
    RBttnRecord = radio("RBttnRecord");
    RBttnRealTime = radio("RBttnRealTime");
    RBttnShowHelp = radio("RBttnShowHelp");
    RBttnClose = radio("RBttnClose");
    RBttnTranscribe->setChecked(true);
    auto* radios = new QVBoxLayout(GroupBox);
    for (QRadioButton* button : {RBttnTranscribe, RBttnRecord, RBttnRealTime, RBttnShowHelp, RBttnClose})
        radios->addWidget(button);

    CBoxShowNextTime = new QCheckBox(PanelFirst);
    CBoxShowNextTime->setObjectName(QStringLiteral("CBoxShowNextTime"));
    // Connected to clicked rather than toggled, so that setChecked in ShowPage does not write the
    // option back; only a user's click does.
    connect(CBoxShowNextTime, &QCheckBox::clicked, this, &TStartUpWizardForm::CBoxShowNextTimeClick);

    auto* layout = new QVBoxLayout(PanelFirst);
    layout->setContentsMargins(15, 15, 15, 12);
    layout->addWidget(REditWelcomeText, 1);
    layout->addWidget(GroupBox);
    layout->addSpacing(8);
    layout->addWidget(CBoxShowNextTime);
    AddPage(PanelFirst);

    // Runs after the widgets have been made and named, since the captions are matched to them by
    // name.
    TranslateStartUpWizardForm(this);

    Services.SelectedAction = [this] { return SelectedAction(); };
    Services.ShowHelp = [](int context) { ShowHelpContext(context); };
    Services.RunTranscribeWizard = [this](bool recordMode) {
        TTranscribeWizardForm& wizard = TranscribeWizard();
        const int result = RunTranscribeWizard(
            [](TTranscribeWizardForm& form) { form.SetModalResult(WizardResultBack); }, this, recordMode);
        // On the way back this form takes over the other wizard's top edge and height but keeps
        // its own left edge and width. At x 100 and width 500, with the other at y 80 and height
        // 420, it ends at (100, 80) sized 500 by 420.
        if (result == WizardResultBack)
            setGeometry(x(), wizard.y(), width(), wizard.height());
        return result;
    };
    // The hook is looked up at the call, so one set after construction still counts; with no hook
    // the result is false.
    Services.RecordAndOpenWave = [] {
        auto& hook = GetWizardHooks().RecordAndOpenWave;
        return hook ? hook() : false;
    };
    Services.StartRealTimeRecognition = [] {
        if (GetShellCommands().StartRealTimeRecognition)
            GetShellCommands().StartRealTimeRecognition();
    };
    Services.HideWizard = [this] { hide(); };
    Services.ShowWizardAgain = [this] { show(); };
}

// Services is copied afresh on each run, so callbacks replaced beforehand take effect. The page is
// chosen before RunModal because that call returns only with the modal result.
int TStartUpWizardForm::Run()
{
    PageMachine.Services = Services;
    hide();
    PageMachine.GoToPage(1);
    return RunModal();
}

// The buttons exclude one another, so the order of the tests does not matter; None is left for the
// case that no button is checked.
TStartupAction TStartUpWizardForm::SelectedAction() const
{
    if (RBttnShowHelp->isChecked())
        return TStartupAction::ShowQuickStart;
    if (RBttnRealTime->isChecked())
        return TStartupAction::RealTime;
    if (RBttnRecord->isChecked())
        return TStartupAction::Record;
    if (RBttnTranscribe->isChecked())
        return TStartupAction::Transcribe;
    if (RBttnClose->isChecked())
        return TStartupAction::Close;
    return TStartupAction::None;
}

// Pages 1, 3 and 6 have content here; another number leaves the panel as it was. The calls to
// TWizardForm::ShowPage are qualified because this override hides the base overload that takes a
// panel.
void TStartUpWizardForm::ShowPage(int page)
{
    const QString next = Text("Next", 11428);
    switch (page) {
    case 1:
        REditWelcomeText->setPlainText(Text("Welcome to the ZARN Recognition System!\n\n", 10367) +
                                       Text("With our Recognition Wizard you will be able to perform basic recognition "
                                            "tasks in just a few easy steps.\n\n",
                                            10368) +
                                       Text("For a more comprehensive description of ZARN please refer to the "
                                            "accompanying documentation",
                                            10369));
        TWizardForm::ShowPage(PanelFirst);
        // Read again whenever page 1 shows, as the form is kept between runs and the option may
        // have changed since.
        CBoxShowNextTime->setChecked(GetGenData()->StartupWizard);
        break;
    case 3:
        SetFinishText(Text("\n\nClick on Next to start the Wave Recorder and begin recording.\n\n", 10374) +
                      Text("Use the Windows Mixer to select the recording source.", 10372) + QStringLiteral("\n\n") +
                      Text("The wizard will proceed upon completion of recording.", 10376));
        HighlightFinishText(next, 0);
        TWizardForm::ShowPage(PanelFinish);
        break;
    case 6:
        SetFinishText(Text("\n\nClick on Finish to start the Realtime Recognition Module.\n\n", 10370) +
                      Text("You will hear recognizable notes as soon as any sound is recorded.\n\n", 10371) +
                      Text("Use the Windows Mixer to select the recording source.", 10372));
        HighlightFinishText(Text("Finish", 896), 0);
        TWizardForm::ShowPage(PanelFinish);
        break;
    default:
        break;
    }
}

// Stores the choice in the settings object at the click, so it holds however the wizard is then
// ended.
void TStartUpWizardForm::CBoxShowNextTimeClick()
{
    GetGenData()->StartupWizard = CBoxShowNextTime->isChecked();
}

int RunStartupWizard()
{
    // One wizard for the whole run, above the window that asks each time (made anew should that
    // window have gone and taken it along).
    static QPointer<TStartUpWizardForm> wizard;
    if (!wizard) {
        wizard = new TStartUpWizardForm(nullptr);
        // Closing must not free the form, so that a later run can use it again.
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    OpenAboveAsker(wizard, nullptr, GetMainForm());
    return wizard->Run();
}
