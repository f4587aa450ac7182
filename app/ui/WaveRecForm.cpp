#include "app/ui/WaveRecForm.h"

#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/ShellIcons.h"
#include "app/ui/ShellWindows.h"
#include "audio/WavData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/SessionEnding.h"
#include "foundation/ui/Shell.h"
#include "foundation/ui/WindowOwner.h"
#include "model/ZarnState.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The level meter's switch is not re-entered while it restarts the capture.
bool MeterGuardOpen = true;

template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The meter's scale: a label per mark at its height on the 240-step bars.
QWidget* MakeMeterScale(QWidget* parent, int barHeight)
{
    auto* scale = new QWidget(parent);
    scale->setFixedSize(30, barHeight);
    const std::pair<const char*, int> marks[] = {{" 0", 0}, {"-5", 5}, {"-10", 10}, {"-20", 20}, {"-30", 30}};
    for (auto [text, db] : marks) {
        auto* label = new QLabel(QString::fromLatin1(text), scale);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(0, std::clamp((barHeight * db) / 40 - 8, 0, barHeight - 16), 28, 16);
    }
    return scale;
}

} // namespace

TWaveRecForm::TWaveRecForm(QWidget* parent)
    : TPlacedDialog(parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("WaveRecForm"));
    setModal(true);

    ToolBar = Named(new QToolBar(this), "ToolBar1");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    doRecord = Named(new QAction(this), "doRecord");
    doRecord->setIcon(GlyphIcon(QColor(0xc8, 0x30, 0x30), QStringLiteral("\u25CF")));
    doPause = Named(new QAction(this), "doPause");
    doPause->setIcon(StandardIcon(QStyle::SP_MediaPause));
    doStop = Named(new QAction(this), "doStop");
    doStop->setIcon(StandardIcon(QStyle::SP_MediaStop));
    doMixer = Named(new QAction(this), "doMixer");
    doMixer->setIcon(StandardIcon(QStyle::SP_MediaVolume));
    // As the main window's mixer command: off without a mixer program.
    doMixer->setEnabled(HasVolumeControl());
    ToolBar->addActions({doRecord, doPause, doStop});
    ToolBar->addSeparator();
    ToolBar->addAction(doMixer);

    SamplesPerSecGBox = Named(new QGroupBox(this), "SamplesPerSecGBox");
    SamplesPerSecCombo = Named(new QComboBox(SamplesPerSecGBox), "SamplesPerSecCombo");
    SamplesPerSecCombo->addItems({QStringLiteral("11025"), QStringLiteral("22050"), QStringLiteral("44100")});
    (new QVBoxLayout(SamplesPerSecGBox))->addWidget(SamplesPerSecCombo);

    ChannelsGroupBox = Named(new QGroupBox(this), "ChannelsGroupBox");
    StereoRB = Named(new QRadioButton(ChannelsGroupBox), "StereoRB");
    MonoRB = Named(new QRadioButton(ChannelsGroupBox), "MonoRB");
    auto* channels = new QVBoxLayout(ChannelsGroupBox);
    channels->addWidget(StereoRB);
    channels->addWidget(MonoRB);

    BPSGroupBox = Named(new QGroupBox(this), "BPSGroupBox");
    RB16 = Named(new QRadioButton(QStringLiteral("16"), BPSGroupBox), "RB16");
    RB8 = Named(new QRadioButton(QStringLiteral("8"), BPSGroupBox), "RB8");
    auto* bits = new QVBoxLayout(BPSGroupBox);
    bits->addWidget(RB16);
    bits->addWidget(RB8);

    RecDataGBox = Named(new QGroupBox(this), "RecDataGBox");
    TimeL = Named(new QLabel(QStringLiteral("00:00:00.000"), RecDataGBox), "TimeL");
    BytesL = Named(new QLabel(QStringLiteral("0"), RecDataGBox), "BytesL");
    for (QLabel* label : {TimeL, BytesL})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* data = new QGridLayout(RecDataGBox);
    data->addWidget(Named(new QLabel(RecDataGBox), "Label10"), 0, 0);
    data->addWidget(TimeL, 0, 1);
    data->addWidget(Named(new QLabel(RecDataGBox), "Label14"), 1, 0);
    data->addWidget(BytesL, 1, 1);
    data->setColumnStretch(1, 1);

    constexpr int BarHeight = 180;
    auto* meter = new QWidget(this);
    auto* meterLayout = new QGridLayout(meter);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    LeftPBar = Named(new QProgressBar(meter), "LeftPBar");
    RightPBar = Named(new QProgressBar(meter), "RightPBar");
    for (QProgressBar* bar : {LeftPBar, RightPBar}) {
        bar->setOrientation(Qt::Vertical);
        bar->setRange(0, 240);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFixedSize(18, BarHeight);
    }
    meterLayout->addWidget(MakeMeterScale(meter, BarHeight), 0, 0);
    meterLayout->addWidget(LeftPBar, 0, 1);
    meterLayout->addWidget(RightPBar, 0, 2);
    auto* dB = Named(new QLabel(meter), "Label13");
    dB->setAlignment(Qt::AlignRight);
    meterLayout->addWidget(dB, 1, 0);
    MeterCBox = Named(new QCheckBox(meter), "MeterCBox");
    meterLayout->addWidget(MeterCBox, 1, 1, 1, 3);
    meterLayout->setColumnStretch(3, 1);

    DoneBtn = Named(new QPushButton(this), "DoneBtn");
    CancelBtn = Named(new QPushButton(this), "CancelBtn");
    HelpBtn = Named(new QPushButton(this), "HelpBtn");
    DoneBtn->setDefault(true);

    auto* formats = new QVBoxLayout;
    formats->addWidget(SamplesPerSecGBox);
    auto* groups = new QHBoxLayout;
    groups->addWidget(ChannelsGroupBox);
    groups->addWidget(BPSGroupBox);
    formats->addLayout(groups);
    formats->addWidget(RecDataGBox);
    formats->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(formats, 1);
    middle->addWidget(meter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(DoneBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(ToolBar);
    layout->addLayout(middle);
    layout->addLayout(buttons);

    // A dialog's frame: one size, which the window manager is asked for (at least 420 wide).
    KeepFixedSize(this, QSize(420, 0));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);

    connect(Timer1, &QTimer::timeout, this, &TWaveRecForm::Timer1Timer);
    connect(DoneBtn, &QPushButton::clicked, this, &TWaveRecForm::DoneBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TWaveRecForm::CancelBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TWaveRecForm::HelpBtnClick);
    connect(MeterCBox, &QCheckBox::clicked, this, &TWaveRecForm::MeterCBoxClick);
    for (QRadioButton* button : {RB16, RB8, StereoRB, MonoRB})
        connect(button, &QRadioButton::clicked, this, &TWaveRecForm::FormatControlClick);
    connect(SamplesPerSecCombo, &QComboBox::activated, this, &TWaveRecForm::FormatControlClick);
    connect(doRecord, &QAction::triggered, this, &TWaveRecForm::doRecordExecute);
    connect(doPause, &QAction::triggered, this, &TWaveRecForm::doPauseExecute);
    connect(doStop, &QAction::triggered, this, &TWaveRecForm::doStopExecute);
    connect(doMixer, &QAction::triggered, this, &TWaveRecForm::doMixerExecute);
    // The letter R, whatever control has the focus: a shortcut comes before the focused control,
    // so the rate list's search by typing never takes it. Alt+R and other modified keys stay free.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_R), QKeySequence(Qt::SHIFT | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &TWaveRecForm::FormKeyPress);
    }

    TranslateWaveRecForm(this);
    SamplesPerSecCombo->setCurrentIndex(2);
    MonoRB->setChecked(true);
    RB16->setChecked(true);
    Reset();
}

TWaveRecForm::~TWaveRecForm()
{
    if (SessionEnding())
        LeaveAsKilled();
    Recorder.Finish(true);
}

unsigned TWaveRecForm::SelectedRate() const
{
    return SamplesPerSecCombo->currentText().toUInt();
}

unsigned short TWaveRecForm::SelectedChannels() const
{
    return StereoRB->isChecked() ? 2 : 1;
}

unsigned short TWaveRecForm::SelectedBits() const
{
    return RB8->isChecked() ? 8 : 16;
}

void TWaveRecForm::Reset()
{
    Recorder.Finish(false);
    File.Release();
    Result = false;
    UpdateControls();
}

void TWaveRecForm::ReportError(const char* caption, int id)
{
    const std::string text = Recorder.GetErrorText();
    if (text.empty())
        return;
    // The meters show what the input gives now (nothing, once it stopped) before the box holds the dialog.
    UpdateMeters();
    ShowErrorBox(TranslateText(caption, id), text);
}

TCutTakeAnswers TWaveRecForm::CutAnswers() const
{
    const TRecordingFile* take = Recorder.GetCutTake();
    if (!take)
        return {};
    const bool held = take->GetRoad() == TRecordingFile::Through;
    return CutTakeAnswers({Recorder.GetCutReason(), held ? std::string() : take->GetPath(), take->GetChosenPath(),
                           File && File->IsTemporary()});
}

bool TWaveRecForm::ReportWriteFailure()
{
    // Nobody is there to answer at the session's end: the take stays where it is.
    if (SessionEnding() || !Recorder.HasWriteFailed() || Recorder.GetState() != TWaveFileRecorder::Idle ||
        WriteFailureShown)
        return false;
    WriteFailureShown = true;
    // Closed and settled on disk; a take cut short stays where it is until the dialog is answered.
    Recorder.Stop(false);
    UpdateControls();
    ShowTimeAndBytes();
    UpdateMeters();
    if (!Recorder.HasCutTake()) {
        ReportError("Start Recording", 382);
        return false;
    }
    ShowErrorBox(TranslateText("Start Recording", 382), CutAnswers().Text);
    return true;
}

void TWaveRecForm::AnswerCutTake(bool keep)
{
    if (!Recorder.HasCutTake())
        return;
    if (!keep)
        Recorder.DropCut();
    else if (!Recorder.KeepCut())
        ReportError("Start Recording", 382);
}

void TWaveRecForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TWaveRecForm::FormShow()
{
    Reset();
    SwitchMeter(true, false);
    ShowTimeAndBytes();
    Timer1->start();
}

void TWaveRecForm::SwitchMeter(bool on, bool report)
{
    Recorder.GetSignalLevel().SetEnabled(on);
    Recorder.GetSignalLevel().Reset();
    if (!isVisible() || !MeterGuardOpen)
        return;
    MeterGuardOpen = false;
    if (Recorder.GetState() == TWaveFileRecorder::Idle) {
        if (on) {
            Monitoring = Recorder.Prepare(SelectedRate(), SelectedChannels(), SelectedBits());
            if (!Monitoring && report)
                ReportError("Starting Device", 10174);
        } else {
            Recorder.Unprepare();
            Monitoring = false;
        }
    }
    MeterCBox->setChecked(Monitoring);
    MeterGuardOpen = true;
}

void TWaveRecForm::MeterCBoxClick()
{
    SwitchMeter(MeterCBox->isChecked(), true);
}

void TWaveRecForm::FormatControlClick()
{
    SwitchMeter(Monitoring, false);
}

void TWaveRecForm::UpdateControls()
{
    const int state = Recorder.GetState();
    const TWaveRecControls controls = WaveRecControlsFor(state, Recorder.HasCutTake());
    doRecord->setEnabled(controls.Record);
    doStop->setEnabled(controls.Stop);
    doPause->setEnabled(controls.Pause);
    for (QWidget* widget : {static_cast<QWidget*>(SamplesPerSecCombo), static_cast<QWidget*>(ChannelsGroupBox),
                            static_cast<QWidget*>(BPSGroupBox)})
        widget->setEnabled(controls.Format);
    if (state != TWaveFileRecorder::Idle)
        Monitoring = true;
    else if (!Recorder.GetRecorder().IsRunning())
        Monitoring = false; // the input device was lost: the meter stands still until the next start
    MeterCBox->setChecked(Monitoring);
}

void TWaveRecForm::ShowTimeAndBytes()
{
    const unsigned size = Recorder.GetWriter().GetDataSize();
    TimeL->setText(QString::fromStdString(FormatRecordedTime(size, Recorder.GetBytesPerSecond())));
    BytesL->setText(QString::fromStdString(FormatByteCount(size, QLocale().groupSeparator().toStdString())));
}

void TWaveRecForm::UpdateMeters()
{
    TSignalLevel& meter = Recorder.GetSignalLevel();
    const int left = MeterBarPosition(meter.GetLevel(0));
    LeftPBar->setValue(left);
    RightPBar->setValue(meter.GetChannels() == 2 ? MeterBarPosition(meter.GetLevel(1)) : left);
}

void TWaveRecForm::Timer1Timer()
{
    UpdateMeters();
    if (Recorder.GetState() == TWaveFileRecorder::Recording)
        ShowTimeAndBytes();
    // A failed write (a full disk) or a lost input device ends the recording on the capture thread.
    if (ReportWriteFailure() || SessionEnding())
        return;
    // The input device was lost while only the meter ran: the meter stops, and the box says why.
    if (Recorder.GetState() == TWaveFileRecorder::Idle && !Recorder.HasCutTake() && Recorder.TakeMonitorLoss()) {
        UpdateControls();
        ReportError("Starting Device", 10174);
    }
}

bool TWaveRecForm::doPrepareExecute()
{
    const unsigned rate = SelectedRate();
    const unsigned short channels = SelectedChannels();
    const unsigned short bits = SelectedBits();
    const char* caption = TranslateText("Prepare recording", 10523);
    // The file of this take; it becomes the dialog's only when the recorder opened it. A temporary file
    // made for a take that could not be prepared goes with its holder.
    TPtr<hfile> file;
    try {
        if (GetGenData()->RecordToTempFiles) {
            CreateTempFile("z_Rec", "wav", file);
        } else {
            TSaveDialogSpec dialog;
            dialog.DefaultExt = "wav";
            dialog.Filter = FileFilterEntry(TranslateText("PCM Wave Files", 12996), "", "*.wav");
            const std::string chosen = RunSaveDialog(this, dialog, std::string());
            if (chosen.empty())
                return false;
            // Recording over the file an open window shows would destroy what it shows.
            if (GetZarnState() && GetZarnState()->FindWindowByFile(chosen))
                throw std::runtime_error(
                    TranslateText("Some other window is associated with this file.\nPlease close it first.", 10230));
            file = MakeHFilePtr(chosen);
        }
        if (!Recorder.Open(file->GetPath().c_str(), rate, channels, bits))
            throw std::runtime_error(Recorder.GetErrorText());
        File = file;
        WriteFailureShown = false;
        UpdateControls();
    } catch (const std::exception& e) {
        file.Release();
        ShowExceptionBox(caption, e);
    } catch (...) {
        file.Release();
        ShowUnknownError(caption);
    }
    ShowTimeAndBytes();
    return Recorder.GetState() != TWaveFileRecorder::Idle;
}

void TWaveRecForm::doRecordExecute()
{
    // A take cut short waits for Done or Cancel: nothing new is recorded meanwhile.
    if (Recorder.HasCutTake())
        return;
    if (Recorder.GetState() != TWaveFileRecorder::FileOpen)
        doPrepareExecute();
    if (Recorder.GetState() != TWaveFileRecorder::FileOpen)
        return;
    if (!Recorder.Record())
        ReportError("Start Recording", 382);
    UpdateControls();
}

void TWaveRecForm::doPauseExecute()
{
    if (Recorder.GetState() == TWaveFileRecorder::FileOpen)
        return;
    if (!Recorder.Pause())
        ReportError("Pause Recording", 10176);
    UpdateControls();
    ShowTimeAndBytes();
}

void TWaveRecForm::doStopExecute()
{
    Recorder.Stop(false);
    UpdateControls();
    ShowTimeAndBytes();
    ReportWriteFailure();
}

void TWaveRecForm::doMixerExecute()
{
    if (!OpenVolumeControl())
        doMixer->setEnabled(false);
}

void TWaveRecForm::FormKeyPress()
{
    if (Recorder.GetState() == TWaveFileRecorder::Recording)
        doPauseExecute();
    else
        doRecordExecute();
}

void TWaveRecForm::DoneBtnClick()
{
    Recorder.Stop(false);
    // A cut found only now is told first, with what the answers do: the user answers knowing it.
    if (ReportWriteFailure())
        return;
    // A recording cut short is handed over as far as it goes; one that could not take the chosen
    // file's place is handed over from where it is kept.
    AnswerCutTake(true);
    const unsigned frames = Recorder.GetWriter().GetDataSize() / Recorder.GetBlockAlign();
    const std::string& kept = Recorder.GetRecordingPath();
    if (File && frames >= 1 && !kept.empty()) {
        if (kept != File->GetPath())
            File = MakeHFilePtr(kept);
        Result = true;
        done(WaveRecResultKept);
    } else {
        reject();
    }
}

void TWaveRecForm::CancelBtnClick()
{
    reject();
}

void TWaveRecForm::HelpBtnClick()
{
    ShowHelpContext(HelpContext);
}

void TWaveRecForm::done(int result)
{
    // The session's end closes the dialog: everything stays on disk as a kill would leave it, whole.
    if (SessionEnding()) {
        LeaveAsKilled();
        QDialog::done(result);
        return;
    }
    // Cancel, Esc or the close box: a recording into a chosen file ends as Stop ends it, so that a
    // cut found only now (the disk did not take it whole) is told like any other.
    if (!Result && File && !File->IsTemporary())
        Recorder.Stop(false);
    // Cancel, Esc or the close box just after a cut that was not told yet: the box tells it, with
    // what the answers do, and the dialog stays for the answer.
    if (ReportWriteFailure())
        return;
    FormClose();
    QDialog::done(result);
}

void TWaveRecForm::LeaveAsKilled()
{
    Recorder.Leave(true);
    if (File)
        File->SetTemporary(false);
    File.Release();
    Monitoring = false;
    Timer1->stop();
}

void TWaveRecForm::FormClose()
{
    // Cancelled or closed: a take cut short goes as the box said (kept only in a file chosen for it).
    // A temporary recording is thrown away; a file chosen in the save dialog keeps what was recorded
    // into it, in place of an older file as after Stop.
    if (!Result) {
        AnswerCutTake(CutAnswers().CancelKeeps);
        if (!File || File->IsTemporary())
            Recorder.Discard();
    }
    Recorder.Stop(true);
    Monitoring = false;
    if (!Result)
        File.Release();
    Timer1->stop();
}

void TWaveRecForm::TakeRecording(std::string& path, bool& temporary)
{
    path = File ? File->GetPath() : std::string();
    temporary = File && File->IsTemporary();
    if (File)
        File->SetTemporary(false);
    File.Release();
}

// ---------------------------------------------------------------------------------------------
// The plug-in

void TWaveRecPlugin::StateToDialog()
{
    if (!Form)
        return;
    if (!Form->GetRecorder().SetDeviceByName(GetGenData()->WaveInDevice)) {
        const std::string text = Form->GetRecorder().GetErrorText();
        if (!text.empty())
            ShowErrorBox(TranslateText("Selecting Device", 10173), text);
    }
    if (const int entry = WaveRateEntry(FState.Rate); entry >= 0)
        Form->SamplesPerSecCombo->setCurrentIndex(entry);
    if (FState.Channels == 2)
        Form->StereoRB->setChecked(true);
    else if (FState.Channels == 1)
        Form->MonoRB->setChecked(true);
    if (FState.Bits == 16)
        Form->RB16->setChecked(true);
    else if (FState.Bits == 8)
        Form->RB8->setChecked(true);
}

void TWaveRecPlugin::DialogToState()
{
    if (!Form)
        return;
    if (const int rate = WaveEntryRate(Form->SamplesPerSecCombo->currentIndex()))
        FState.Rate = rate;
    FState.Channels = Form->StereoRB->isChecked() ? 2 : 1;
    FState.Bits = Form->RB16->isChecked() ? 16 : 8;
}

int TWaveRecPlugin::Run()
{
    if (!Form)
        Attach(&WaveRecForm());
    OpenAboveAsker(Form, nullptr, GetMainForm());
    StateToDialog();
    const int result = Form->exec();
    DialogToState();
    return result;
}

void TWaveRecPlugin::GetRecording(std::string& path, bool& temporary)
{
    path.clear();
    temporary = false;
    if (Form)
        Form->TakeRecording(path, temporary);
}

TWaveRecPlugin& GetWaveRecPlugin()
{
    static TWaveRecPlugin plugin;
    return plugin;
}

TWaveRecForm& WaveRecForm()
{
    static QPointer<TWaveRecForm> form;
    if (!form)
        form = new TWaveRecForm(GetMainForm());
    return *form;
}

namespace {

TWaveDocumentOpener& WaveDocumentOpener()
{
    static TWaveDocumentOpener opener;
    return opener;
}

} // namespace

TWaveDocumentOpener SetWaveDocumentOpener(TWaveDocumentOpener opener)
{
    TWaveDocumentOpener previous = std::move(WaveDocumentOpener());
    WaveDocumentOpener() = std::move(opener);
    return previous;
}

bool RecordAndOpenWave()
{
    // Only one audio window may be open: ask before recording, so that the user never makes a
    // recording that then has nowhere to open.
    if (!CloseAudioWindowIfAllowed())
        return false;
    TWaveRecPlugin& plugin = GetWaveRecPlugin();
    if (plugin.Run() != WaveRecResultKept)
        return false;
    std::string path;
    bool temporary = false;
    plugin.GetRecording(path, temporary);
    if (path.empty())
        return false;
    TPtr<TWavData> document;
    try {
        TWavData::Open(path, document, temporary);
    } catch (...) {
        // A temporary recording nobody can open is not left behind.
        if (temporary)
            hfile(path).Remove();
        throw;
    }
    if (WaveDocumentOpener())
        WaveDocumentOpener()(document);
    return true;
}
