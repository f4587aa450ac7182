/*
 * Drives the live recognition window: its controls start, stop and tune the engine, and a 25 ms
 * timer polls the engine for failures, time, level and picture. FinishRecording turns the recorded
 * messages into Notes, and Done closes with a result only when there are some. The check boxes
 * show what runs, while ChosenRecognize and ChosenPlayMidi keep what the user asked for; Updating
 * mutes the handlers while code sets the controls. TRealTimePlugin holds the state between
 * showings, passes it in before exec and takes it back after, and StartRealTimeRecognition opens
 * the notes as a document.
 */
#include "realtime/ui/FormRealTime.h"

#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/Shell.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "platform/BoundedServerAccess.h"
#include "realtime/RealTimeCorr1.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Gives the pointer back with its own type, so a widget can be created, named and passed on in one
// expression.
template <class W> W* Named(W* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The band picture, stretched over the widget.
class TPictureView : public QWidget {
public:
    TPictureView(const QImage& image, QWidget* parent) : QWidget(parent), Image(image)
    {
        setMinimumSize(TRealTimePicture::Width * 2, TRealTimePicture::Height * 3);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(rect(), Image);
    }

private:
    // A reference, not a copy: the form writes new pixels into its image and calls update(), and
    // the next paint shows them. The image must exist as long as the view is painted.
    const QImage& Image;
};

// A vertical piano keyboard beside the picture: one key per band, band 83 at the top.
class TKeyboardView : public QWidget {
public:
    explicit TKeyboardView(QWidget* parent) : QWidget(parent) { setFixedWidth(22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const double step = double(height()) / TRealTimePicture::Height;
        for (int r = 0; r < TRealTimePicture::Height; ++r) {
            // Rows count from the top and bands from the bottom, so row 0 is band 83, whose
            // remainder 11 makes it a B.
            const int band = TRealTimePicture::Height - 1 - r;
            const int pitchClass = band % 12; // band 0 is a C
            const bool black =
                pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
            // Both edges are rounded the same way, so the bottom of one key is the top of the next
            // and no height leaves gaps. At a height of 300 the step is about 3.57 and the first
            // keys span 0..3, 3..7 and 7..10.
            const int top = int(r * step), bottom = int((r + 1) * step);
            if (black)
                painter.fillRect(0, top, width() * 3 / 5, bottom - top, Qt::black);
            // C and F have a white key directly below them with no black one between, so only
            // there a line has to part two white keys.
            if (pitchClass == 0 || pitchClass == 5) {
                painter.setPen(Qt::gray);
                painter.drawLine(0, bottom - 1, width(), bottom - 1);
            }
        }
        painter.setPen(Qt::darkGray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QSlider* MakeTrackBar(QWidget* parent, const char* name)
{
    auto* bar = Named(new QSlider(Qt::Vertical, parent), name);
    bar->setRange(0, 240);
    bar->setPageStep(24);
    bar->setSingleStep(1);
    bar->setTickInterval(24);
    bar->setTickPosition(QSlider::TicksBothSides);
    // Position 0 at the top, as the original track bars.
    bar->setInvertedAppearance(true);
    // Arrow keys and wheel follow the inverted look: without this the Up key would raise the value
    // and so move the handle down.
    bar->setInvertedControls(true);
    return bar;
}

QIcon RecordIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xc8, 0x30, 0x30));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

} // namespace

// Builds the controls, connects them, then loads the default state. Values set before the
// connections, such as that of TrackBar1, reach no handler; StateToDialog comes last because it
// needs the finished controls and sets up the engine from them.
TFormRealTime::TFormRealTime(QWidget* parent)
    : TPlacedDialog(parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Engine(22050, 45, 84), PictureImage(TRealTimePicture::Width, TRealTimePicture::Height, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("FormRealTime"));
    setModal(true);

    // ---- toolbar
    ToolBar = Named(new QToolBar(this), "dxBarManager1");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(QSize(16, 16));
    QStyle* s = style();
    doRecord = Named(new QAction(RecordIcon(), QString(), this), "doRecord");
    doAutoRecord = Named(new QAction(s->standardIcon(QStyle::SP_MediaSeekForward), QString(), this), "doAutoRecord");
    doStop = Named(new QAction(s->standardIcon(QStyle::SP_MediaStop), QString(), this), "doStop");
    doOptions = Named(new QAction(s->standardIcon(QStyle::SP_ComputerIcon), QString(), this), "doOptions");
    doSettings = Named(new QAction(s->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this), "doSettings");
    doEqualizer = Named(new QAction(s->standardIcon(QStyle::SP_FileDialogListView), QString(), this), "doEqualizer");
    doMixer = Named(new QAction(s->standardIcon(QStyle::SP_MediaVolume), QString(), this), "doMixer");
    // As the main window's mixer command: off without a mixer program.
    doMixer->setEnabled(HasVolumeControl());
    doShowVisualization = Named(new QAction(this), "doShowVisualization");
    doShowVisualization->setShortcut(QKeySequence(Qt::Key_V));
    ToolBar->addActions({doRecord, doAutoRecord, doStop});
    ToolBar->addSeparator();
    ToolBar->addActions({doOptions, doSettings, doEqualizer, doMixer});
    if (QWidget* button = ToolBar->widgetForAction(doSettings))
        button->setObjectName(QStringLiteral("dxBarButton5"));

    // ---- left column: algorithm, time, switches
    auto* labelAlgorithm = Named(new QLabel(this), "LabelAlgorithm");
    AlgorithmListBox = Named(new QListWidget(this), "AlgorithmListBox");
    // A position in Rows is also the index into RealTimeAlgorithms and the row of the list box, so
    // the three must keep the same order. The translated texts are kept because the state stores
    // the algorithm by its text.
    for (const TRealTimeAlgorithm& algorithm : RealTimeAlgorithms)
        Rows.emplace_back(TranslateText(algorithm.Name, algorithm.TextId));
    for (const std::string& row : Rows)
        AlgorithmListBox->addItem(QString::fromStdString(row));
    AlgorithmListBox->setFixedHeight(AlgorithmListBox->sizeHintForRow(0) * 3 + 2 * AlgorithmListBox->frameWidth() + 4);
    AlgorithmListBox->setMinimumWidth(AlgorithmListBox->sizeHintForColumn(0) + 12);

    auto* groupBox2 = Named(new QGroupBox(this), "GroupBox2");
    LabelRecordingPos = Named(new QLabel(QStringLiteral("00:00:00.000"), groupBox2), "LabelRecordingPos");
    LabelRecordingPos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* timeLayout = new QHBoxLayout(groupBox2);
    timeLayout->addWidget(Named(new QLabel(groupBox2), "Label10"));
    timeLayout->addWidget(LabelRecordingPos, 1);

    CheckBoxWaveIn = Named(new QCheckBox(this), "CheckBoxWaveIn");
    CheckBoxMidiOut = Named(new QCheckBox(this), "CheckBoxMidiOut");

    auto* left = new QVBoxLayout;
    left->addWidget(labelAlgorithm);
    left->addWidget(AlgorithmListBox);
    left->addWidget(groupBox2);
    left->addWidget(CheckBoxWaveIn);
    left->addWidget(CheckBoxMidiOut);
    left->addStretch(1);

    // ---- the gate group: three overlapping panels, one visible
    auto* gateGroup = Named(new QFrame(this), "GateGroup");
    gateGroup->setFrameShape(QFrame::StyledPanel);
    auto* gateLayout = new QGridLayout(gateGroup);
    // Each panel goes into the same grid cell, so they lie over one another and
    // ComboBoxAlgorithmChange shows one at a time. The slider comes back through the bar
    // reference.
    auto makePanel = [&](const char* name, const char* labelName, QSlider*& bar, const char* barName) {
        auto* panel = Named(new QWidget(gateGroup), name);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = Named(new QLabel(panel), labelName ? labelName : "");
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        bar = MakeTrackBar(panel, barName);
        layout->addWidget(bar, 1, Qt::AlignHCenter);
        gateLayout->addWidget(panel, 0, 0);
        return panel;
    };
    GBPanel1 = makePanel("GBPanel1", "Label3", TrackBarRelGate1, "TrackBarRelGate1");
    GBPanel2 = makePanel("GBPanel2", "Label11", TrackBarRelGate2, "TrackBarRelGate2");
    GBPanel3 = makePanel("GBPanel3", nullptr, TrackBar1, "TrackBar1");
    TrackBar1->setEnabled(false);
    TrackBar1->setValue(240);
    GBPanel2->hide();
    GBPanel3->hide();

    // ---- the noise gate with the level meter and its scale
    auto* panel1 = Named(new QFrame(this), "Panel1");
    panel1->setFrameShape(QFrame::StyledPanel);
    auto* gatePanel = new QGridLayout(panel1);
    auto* label9 = Named(new QLabel(panel1), "Label9");
    label9->setAlignment(Qt::AlignHCenter);
    gatePanel->addWidget(label9, 0, 0, 1, 3);
    TrackBarAbsGate = MakeTrackBar(panel1, "TrackBarAbsGate");
    constexpr int MeterHeight = 200;
    // The slider is 12 pixels longer than the meter, which the layout centres beside it; the scale
    // has the slider's height and starts its marks 6 pixels down to match.
    TrackBarAbsGate->setFixedHeight(MeterHeight + 12);
    LeftPBar = Named(new QProgressBar(panel1), "LeftPBar");
    LeftPBar->setOrientation(Qt::Vertical);
    LeftPBar->setRange(0, 240);
    LeftPBar->setValue(0);
    LeftPBar->setTextVisible(false);
    LeftPBar->setFixedSize(16, MeterHeight);
    auto* scale = new QWidget(panel1);
    scale->setFixedSize(28, MeterHeight + 12);
    // The marks at their height on the meter (-60..0 dB over its length).
    const std::pair<const char*, int> marks[] = {{" 0", 0},   {"-5", 5},   {"-10", 10},
                                                 {"-20", 20}, {"-30", 30}, {"-50", 50}};
    for (auto [text, db] : marks) {
        auto* mark = new QLabel(QString::fromLatin1(text), scale);
        mark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each label is 14 high and moved up by 7 to centre it on its level: for 30 dB the top is
        // 6 + 100 - 7 = 99, so the middle lies at 106, halfway down the meter.
        mark->setGeometry(0, 6 + MeterHeight * db / 60 - 7, 26, 14);
    }
    gatePanel->addWidget(TrackBarAbsGate, 1, 0, Qt::AlignHCenter);
    gatePanel->addWidget(LeftPBar, 1, 1, Qt::AlignVCenter);
    gatePanel->addWidget(scale, 1, 2);
    auto* label8 = Named(new QLabel(panel1), "Label8");
    gatePanel->addWidget(label8, 2, 0, 1, 2, Qt::AlignHCenter);
    gatePanel->addWidget(Named(new QLabel(panel1), "Label2"), 2, 2, Qt::AlignRight);
    gateLayout->setRowMinimumHeight(0, MeterHeight + 40);

    // ---- the picture
    ExpandBtn = Named(new QPushButton(QStringLiteral("<<"), this), "ExpandBtn");
    ExpandBtn->setFixedWidth(28);
    ExpandBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    ExpandPanel = Named(new QFrame(this), "ExpandPanel");
    static_cast<QFrame*>(ExpandPanel)->setFrameShape(QFrame::StyledPanel);
    VisualizationImage = Named(new TPictureView(PictureImage, ExpandPanel), "VisualizationImage");
    auto* keyboard = Named(new TKeyboardView(ExpandPanel), "KBImage1");
    auto* pictureLayout = new QHBoxLayout(ExpandPanel);
    pictureLayout->setSpacing(0);
    pictureLayout->addWidget(keyboard);
    pictureLayout->addWidget(VisualizationImage, 1);

    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addWidget(gateGroup);
    middle->addWidget(panel1);
    middle->addWidget(ExpandBtn);
    middle->addWidget(ExpandPanel, 1);

    // ---- buttons
    HelpBtn = Named(new QPushButton(this), "HelpBtn");
    DoneBtn = Named(new QPushButton(this), "DoneBtn");
    CancelBtn = Named(new QPushButton(this), "CancelBtn");
    // The window has no default button: Return presses none of them (the toolkit would make the
    // first that can be one the default, the picture's "<<").
    for (QPushButton* button : {HelpBtn, DoneBtn, CancelBtn, ExpandBtn})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    buttons->addWidget(DoneBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(ToolBar);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(25);

    // currentRowChanged and valueChanged are also sent when code sets the value, which is why
    // their handlers test Updating. The check boxes use clicked, which setChecked does not send,
    // so RefreshControls can tick them without starting or stopping anything.
    connect(AlgorithmListBox, &QListWidget::currentRowChanged, this, &TFormRealTime::ComboBoxAlgorithmChange);
    connect(TrackBarAbsGate, &QSlider::valueChanged, this, &TFormRealTime::TrackBarAbsGateChange);
    connect(TrackBarRelGate1, &QSlider::valueChanged, this, &TFormRealTime::TrackBarRelGate1Change);
    connect(TrackBarRelGate2, &QSlider::valueChanged, this, &TFormRealTime::TrackBarRelGate2Change);
    connect(TrackBar1, &QSlider::valueChanged, this, &TFormRealTime::TrackBarRelGate2Change);
    connect(CheckBoxWaveIn, &QCheckBox::clicked, this, &TFormRealTime::CheckBoxWaveInClick);
    connect(CheckBoxMidiOut, &QCheckBox::clicked, this, &TFormRealTime::CheckBoxMidiOutClick);
    connect(Timer1, &QTimer::timeout, this, &TFormRealTime::Timer1Timer);
    connect(doRecord, &QAction::triggered, this, &TFormRealTime::doRecordExecute);
    connect(doAutoRecord, &QAction::triggered, this, &TFormRealTime::doAutoRecordExecute);
    connect(doStop, &QAction::triggered, this, &TFormRealTime::doStopExecute);
    connect(doOptions, &QAction::triggered, this, &TFormRealTime::doOptionsExecute);
    connect(doSettings, &QAction::triggered, this, &TFormRealTime::doSettingsExecute);
    connect(doEqualizer, &QAction::triggered, this, &TFormRealTime::doEqualizerExecute);
    connect(doMixer, &QAction::triggered, this, &TFormRealTime::doMixerExecute);
    connect(DoneBtn, &QPushButton::clicked, this, &TFormRealTime::DoneBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormRealTime::CancelBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TFormRealTime::HelpBtnClick);
    connect(ExpandBtn, &QPushButton::clicked, this, &TFormRealTime::ExpandBtnClick);

    TranslateFormRealTime(this);
    // findChildren also returns nested widgets, so the controls made above are covered. A control
    // added later needs the filter installed on it too, or it may keep the A and R keys for
    // itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    Engine.GetRecorder().SetVelocity(100);
    Engine.GetRecorder().SetChannel(0);
    Engine.GetRecorder().SetTranspose(0);
    Engine.GetWaveRecorder().GetSignalLevel().SetEnabled(true);
    Engine.SetAutoStartTarget(this, ZM_RT_AUTOSTART);
    ClearPicture();
    StateToDialog(TRealTimeState{});
}

TFormRealTime::~TFormRealTime()
{
    Timer1->stop();
    // The engine's outputs have this window as their target, so they and the capture thread are
    // stopped while it still exists.
    Engine.StopOutputs();
    Engine.Stop();
}

int TFormRealTime::SelectedRow() const
{
    // The list gives -1 when nothing is selected; that counts as the first row, so the result can
    // index Rows.
    return std::max(0, AlgorithmListBox->currentRow());
}

TRealTimeSliders TFormRealTime::Sliders() const
{
    // The values fill Gate, Polyphony and HarmFilter by position, so their order must follow the
    // struct.
    return {TrackBarAbsGate->value(), TrackBarRelGate1->value(), TrackBarRelGate2->value()};
}

void TFormRealTime::ShowEngineError(const char* caption, int id)
{
    if (Engine.GetErrorText().empty())
        return;
    // The meter shows what the input gives now (nothing, once it stopped) before the box holds the window.
    RefreshLevel();
    ShowErrorBox(TranslateText(caption, id), Engine.GetErrorText());
}

// Applies the given state together with the current options: devices and program first, then the
// controls, then one set-up of the engine. It also runs while the window is open, after the
// options or settings were changed.
void TFormRealTime::StateToDialog(const TRealTimeState& state)
{
    const zGenData* options = GetGenData();
    const bool waveInFailed = !Engine.SetWaveInDeviceByName(options->WaveInDevice);
    if (waveInFailed)
        ShowEngineError("Changing WAVE Input device", 10350);
    if (!Engine.SetMidiOutDeviceByName(options->MIDIOutDevice))
        ShowEngineError("Changing MIDI Output device", 10351);
    Engine.GetRecorder().SetProgram(GetAlgData()->NotesMusicPatch.GetValue());

    // Without this the setters below would run their handlers and set the engine up from a mix of
    // old and new values.
    Updating = true;
    AlgorithmListBox->setCurrentRow(RealTimeAlgorithmRow(state.Algorithm, Rows));
    TrackBarAbsGate->setValue(state.Gate);
    TrackBarRelGate1->setValue(state.Polyphony);
    TrackBarRelGate2->setValue(state.HarmFilter);
    ChosenRecognize = state.RecognizeNow;
    ChosenPlayMidi = state.PlayMidi;
    CheckBoxWaveIn->setChecked(ChosenRecognize);
    CheckBoxMidiOut->setChecked(ChosenPlayMidi);
    Updating = false;

    ComboBoxAlgorithmChange();
    TrackBarAbsGateChange();
    // The open window shows what runs (a device change may have stopped recognition, a start may have failed).
    if (isVisible())
        RefreshControls();
}

void TFormRealTime::DialogToState(TRealTimeState& state) const
{
    state.Algorithm = Rows[SelectedRow()];
    state.Gate = TrackBarAbsGate->value();
    state.Polyphony = TrackBarRelGate1->value();
    state.HarmFilter = TrackBarRelGate2->value();
    // The wish is stored, not what runs: after a failed capture the next opening tries recognition
    // again.
    state.RecognizeNow = ChosenRecognize;
    state.PlayMidi = ChosenPlayMidi;
}

void TFormRealTime::ComboBoxAlgorithmChange()
{
    if (Updating)
        return;
    const int row = SelectedRow();
    int weights[BandCount];
    GetAlgData()->GetEqualizerWeights(weights);
    // One set-up applies the detector, its threshold, the gate and the band gains of the row.
    SetupEngine(Engine, row, Sliders(), weights);
    if (Engine.GetDetector()) {
        const int shown = RealTimeSliderPanel(row);
        GBPanel1->setVisible(shown == 1);
        GBPanel2->setVisible(shown == 2);
        GBPanel3->setVisible(shown == 3);
    }
}

void TFormRealTime::TrackBarAbsGateChange()
{
    if (Updating)
        return;
    SetRealTimeGate(Engine, TrackBarAbsGate->value());
}

void TFormRealTime::TrackBarRelGate1Change()
{
    if (Updating)
        return;
    SetRealTimeThreshold(Engine, static_cast<float>(TrackBarRelGate1->value()) / 240.0f);
}

// The slider runs against the threshold, as in SetupRealTimeAlgorithm: 192 gives (240 - 192) / 240
// = 0.2, and the full 240 gives 0.
void TFormRealTime::TrackBarRelGate2Change()
{
    if (Updating)
        return;
    // The disabled slider of the correlator row shares this handler; its detector has no threshold.
    SetRealTimeThreshold(Engine, static_cast<float>(240 - TrackBarRelGate2->value()) / 240.0f);
}

void TFormRealTime::SetBandGain(int band, int weight)
{
    SetRealTimeBandGain(Engine, band, weight);
}

void TFormRealTime::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not clear a running recording.
    if (!event->spontaneous())
        FormShow();
}

// Starts a fresh session in a window that is kept between showings: the old recording and notes
// go, so Done cannot return the notes of the last time. The outputs start before capture, so they
// are ready for the first recognised note.
void TFormRealTime::FormShow()
{
    Engine.ClearRecording();
    Engine.ResetClock();
    Notes.Release();
    {
        // A sound server that stops answering holds the opening for one bound, not one for each device.
        TServerWaitBudget opening;
        if (ChosenPlayMidi) {
            Engine.StartMidiOut();
            Engine.StartWindowOut(this, ZM_RT_NOTE);
        }
        if (ChosenRecognize)
            Engine.Start();
    }
    ClearPicture();
    RefreshTime();
    RefreshControls();
    Timer1->start();
    Timer1Timer();
}

// QDialog sends accept, reject and the close button through done, so this one place stops the
// engine however the user closes the window.
void TFormRealTime::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormRealTime::FormClose()
{
    // A sound server that stops answering holds the closing for one bound, not one for each device.
    TServerWaitBudget closing;
    Engine.StopOutputs();
    Engine.Stop();
    // The closed window holds no MIDI device: the synthesizer's sound output stops with its last user.
    Engine.ReleaseMidiOut();
    // DoneBtnClick has already turned its recording into notes, which stay in Notes; after Cancel
    // a recording still running is dropped here.
    Engine.ClearRecording();
    Timer1->stop();
}

// Capture is tested first: CaptureFailed also stops the MIDI output, so when both fail at once
// there is one box, not two.
void TFormRealTime::Timer1Timer()
{
    // Taking the failure stops recognition, so the box below is shown once, even though this timer
    // keeps ticking inside the box's own loop.
    if (Engine.TakeCaptureFailure())
        CaptureFailed();
    else if (Engine.TakeMidiOutLoss())
        MidiOutLost();
    if (Engine.IsRecording())
        RefreshTime();
    RefreshLevel();
    DrawVisualization();
}

void TFormRealTime::CaptureFailed()
{
    // The wave device failed or went away and recognition has ended: the recording keeps what it has.
    const bool recording = Engine.IsRecording();
    if (Engine.IsMidiOutStarted())
        Engine.StopMidiOut();
    // Stopping recognition does not end the recording, so it still counts as active here and what
    // it holds can become notes.
    if (recording)
        FinishRecording();
    RefreshTime();
    RefreshControls();
    // The text is still the one TakeCaptureFailure left; a call that clears it, such as
    // StartMidiOut or SetDetector, must not come in between.
    ShowEngineError("Real Time Converter", 10346);
}

void TFormRealTime::MidiOutLost()
{
    // The MIDI output's device went away (its sound server stopped): the MIDI output has stopped, recognition goes on.
    RefreshControls();
    ShowEngineError("Real Time Converter", 10346);
}

void TFormRealTime::RefreshTime()
{
    // The recording time counts samples, so the rate is needed to show it: 33075 samples at 22050
    // a second are 1.5 seconds.
    LabelRecordingPos->setText(QString::fromStdString(
        FormatRecordingPosition(Engine.GetRecordingTime(), Engine.GetWaveRecorder().GetSampleRate())));
}

void TFormRealTime::RefreshLevel()
{
    LeftPBar->setValue(LevelMeterPosition(Engine.GetWaveRecorder().GetSignalLevel().GetLevel(0)));
}

// Takes the state from the engine, not from the clicks, so the box of a start that failed does not
// stay ticked.
void TFormRealTime::RefreshControls()
{
    const bool wasUpdating = Updating;
    Updating = true;
    const TRealTimeControls c = RealTimeControlsFor(Engine.IsRunning(), Engine.IsMidiOutStarted(), Engine.IsRecording(),
                                                    Engine.IsAutoRecording());
    CheckBoxWaveIn->setChecked(c.RecognizeChecked);
    CheckBoxMidiOut->setChecked(c.MidiChecked);
    CheckBoxWaveIn->setEnabled(c.RecognizeEnabled);
    AlgorithmListBox->setEnabled(c.ListEnabled);
    doRecord->setEnabled(c.RecordEnabled);
    doAutoRecord->setEnabled(c.AutoRecordEnabled);
    doStop->setEnabled(c.StopEnabled);
    Updating = wasUpdating;
}

void TFormRealTime::ClearPicture()
{
    Picture.Clear(RealTimePalette()[0]);
    // An RGB32 row takes exactly four bytes a pixel with no padding, so the whole picture can be
    // copied in one run.
    std::copy(Picture.Data(), Picture.Data() + TRealTimePicture::Width * TRealTimePicture::Height,
              reinterpret_cast<std::uint32_t*>(PictureImage.bits()));
    VisualizationImage->update();
}

void TFormRealTime::DrawVisualization()
{
    // The frame is copied under the recorder's lock: the capture thread writes the detector's arrays.
    bool flags[TNoteRecorder::MaxBands];
    float levels[TNoteRecorder::MaxBands];
    const int count = Engine.GetDetector() ? Engine.GetRecorder().CopyFrame(flags, levels) : 0;
    if (!Picture.Draw(count, flags, levels))
        return;
    for (int y = 0; y < TRealTimePicture::Height; ++y)
        std::copy(Picture.Data() + y * TRealTimePicture::Width, Picture.Data() + (y + 1) * TRealTimePicture::Width,
                  reinterpret_cast<std::uint32_t*>(PictureImage.scanLine(y)));
    VisualizationImage->update();
}

// Serves both record commands. An armed auto start is not yet a recording, so a plain record
// command given while armed gets past the first test and starts at once.
void TFormRealTime::BeginRecording(bool autoStart)
{
    if (Engine.IsRecording())
        return;
    if (!Engine.IsRunning()) {
        // Recording turns recognition on.
        ChosenRecognize = true;
        // Without input there is nothing to record, so a failed start ends here, before the
        // earlier recording is cleared.
        if (!Engine.Start()) {
            ShowEngineError("Real Time Converter", 10346);
            return;
        }
    }
    const int minDuration = GetAlgData()->NotesMinDuration.GetValue();
    Engine.ClearRecording();
    Engine.ResetClock();
    Engine.SetMinNoteLength(minDuration);
    // Row 1 is the correlator, which records with no minimum gap between notes; the sensor rows
    // use the minimum note length for the gap as well.
    Engine.SetMinNoteGap(SelectedRow() == 1 ? 0 : minDuration);
    Engine.StartRecording(autoStart);
}

// Converts while the recording still exists and clears it last. The new notes replace the earlier
// ones even when nothing was played, so only the latest take counts.
void TFormRealTime::FinishRecording()
{
    xGraphics::TWaitCursor wait;
    Engine.StopRecording();
    TPtr<TNotes> notes;
    CreateNotesFromSettings(*GetAlgData(), notes);
    // The value 1 gives one plain set of notes; any other value converts with 9 layers.
    if (GetAlgData()->NotesSingleTrack.GetValue() == 1)
        Engine.RecordingToNotes(*notes);
    else
        Engine.RecordingToNoteLayers(*notes, 9);
    Notes = notes;
    Engine.ClearRecording();
}

void TFormRealTime::doRecordExecute()
{
    BeginRecording(false);
    RefreshTime();
    RefreshControls();
}

// Only arms the recorder. When the first note arrives, the ZM_RT_AUTOSTART message makes event()
// refresh the controls again.
void TFormRealTime::doAutoRecordExecute()
{
    BeginRecording(true);
    RefreshTime();
    RefreshControls();
}

void TFormRealTime::doStopExecute()
{
    FinishRecording();
    RefreshTime();
    RefreshControls();
}

// Returns true when the key is used up. Ctrl, Alt and Meta let the key pass, so Ctrl+A still
// reaches the control. An auto-repeated A or R is swallowed without acting, so a held R does not
// switch the recording on and off.
bool TFormRealTime::RecordKey(QKeyEvent* event)
{
    // A and R with or without Shift, whichever control has the focus.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::NoModifier || (event->key() != Qt::Key_A && event->key() != Qt::Key_R))
        return false;
    if (event->isAutoRepeat())
        return true; // a held key acts once
    if (event->key() == Qt::Key_A) {
        doAutoRecordExecute();
        return true;
    }
    if (event->key() == Qt::Key_R) {
        if (Engine.IsRecording())
            doStopExecute();
        else
            doRecordExecute();
        return true;
    }
    return false;
}

// The conditions run from left to right: the event type and isWidgetType make the two casts valid,
// and isAncestorOf leaves out widgets of other windows.
bool TFormRealTime::eventFilter(QObject* watched, QEvent* event)
{
    // The keys reach the window before the control with the focus (a list would take the letters).
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)) &&
        RecordKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// For keys that reach the window itself, as when no control has the focus. Those the filter used
// up do not arrive here, so a press does not act twice.
void TFormRealTime::keyPressEvent(QKeyEvent* event)
{
    if (RecordKey(event))
        return;
    QDialog::keyPressEvent(event);
}

void TFormRealTime::CheckBoxWaveInClick()
{
    if (Updating)
        return;
    // Decides by what runs, not by the tick, which the click has already flipped.
    if (Engine.IsRunning()) {
        ChosenRecognize = false;
        Engine.Stop();
        if (Engine.IsMidiOutStarted()) {
            ChosenPlayMidi = false;
            Engine.StopMidiOut();
        }
    } else {
        ChosenRecognize = true;
        if (!Engine.Start())
            ShowEngineError("Real Time Converter", 10346);
    }
    RefreshControls();
}

// Switching off leaves recognition running; switching on also starts it if needed, but only once
// the MIDI device has opened.
void TFormRealTime::CheckBoxMidiOutClick()
{
    if (Updating)
        return;
    if (Engine.IsMidiOutStarted()) {
        ChosenPlayMidi = false;
        Engine.StopMidiOut();
    } else {
        ChosenPlayMidi = true;
        if (!Engine.StartMidiOut()) {
            ShowEngineError("Real Time Converter", 10346);
        } else if (!Engine.IsRunning()) {
            // The notes played are the recognised ones.
            ChosenRecognize = true;
            Engine.Start();
        }
    }
    RefreshControls();
}

void TFormRealTime::DoneBtnClick()
{
    if (Engine.IsRecording())
        FinishRecording();
    // The notes may also come from a take stopped earlier in this session. With none at all Done
    // ends like Cancel, so the caller opens no empty document.
    if (Notes && Notes->GetNoteCount() > 0)
        done(RealTimeResultNotes);
    else
        reject();
}

void TFormRealTime::CancelBtnClick()
{
    reject();
}

void TFormRealTime::HelpBtnClick()
{
    ShowHelpContext(HelpContext);
}

void TFormRealTime::ExpandBtnClick()
{
    // The layout keeps the window at its contents' size: hiding the panel narrows it by the panel.
    Expanded = !Expanded;
    ExpandPanel->setVisible(Expanded);
    ExpandBtn->setText(Expanded ? QStringLiteral("<<") : QStringLiteral(">>"));
}

void TFormRealTime::doEqualizerExecute()
{
    GetEqualizerPlugin().Show(false);
}

void TFormRealTime::doMixerExecute()
{
    if (!OpenVolumeControl())
        doMixer->setEnabled(false);
}

void TFormRealTime::doOptionsExecute()
{
    if (ShowOptionsDialog(2))
        GetRealTimePlugin().StateToDialog();
}

void TFormRealTime::doSettingsExecute()
{
    if (GetSettingsForm().ShowPage(2) == QDialog::Accepted) {
        // The window's current values are kept: they go into the plug-in's state before it is applied.
        TRealTimePlugin& plugin = GetRealTimePlugin();
        if (plugin.GetForm() == this) {
            plugin.DialogToState();
            plugin.StateToDialog();
        } else {
            // With no plug-in state behind the window, its values make the round trip through a
            // local one, because StateToDialog is what reads the devices, the program and the
            // equalizer weights anew.
            TRealTimeState state;
            DialogToState(state);
            StateToDialog(state);
        }
    }
}

// ZM_RT_NOTE needs no action, since the timer polls the picture and the meter, but it is used up
// here like every other window message.
bool TFormRealTime::event(QEvent* event)
{
    if (event->type() == TWindowMessageEvent::EventType()) {
        if (static_cast<TWindowMessageEvent*>(event)->Msg == ZM_RT_AUTOSTART) {
            RefreshControls();
            RefreshTime();
        }
        return true;
    }
    return TPlacedDialog::event(event);
}

// ---------------------------------------------------------------------------------------------
// The plug-in

void TRealTimePlugin::StateToDialog()
{
    if (Form)
        Form->StateToDialog(FState);
}

void TRealTimePlugin::DialogToState()
{
    if (Form)
        Form->DialogToState(FState);
}

// Sets the state before exec, because showEvent acts on the chosen switches at once, and takes it
// back whatever the result, so slider changes survive a Cancel.
int TRealTimePlugin::Show()
{
    if (!Form)
        Attach(&RealTimeForm());
    StateToDialog();
    GetEqualizerPlugin().AddListener(this);
    const int result = Form->exec();
    DialogToState();
    return result;
}

// The form keeps its notes after closing until the next opening releases them, so they can be
// fetched once Show has returned.
TPtr<TNotes> TRealTimePlugin::GetNotes()
{
    return Form ? Form->GetNotes() : TPtr<TNotes>();
}

void TRealTimePlugin::OnGainChanged(int band, int gain)
{
    if (Form)
        Form->SetBandGain(band, gain);
}

TRealTimePlugin& GetRealTimePlugin()
{
    static TRealTimePlugin plugin;
    return plugin;
}

TPluginEntry RealTimePluginEntry()
{
    return MakePluginEntry(GetRealTimePlugin());
}

// QPointer turns null when the form is deleted, for example together with its parent, and the next
// call then makes a new one. The parent counts only in the call that creates the form.
TFormRealTime& RealTimeForm(QWidget* parent)
{
    static QPointer<TFormRealTime> form;
    if (!form)
        form = new TFormRealTime(parent);
    return *form;
}

// Blocks until the window closes and opens a document only if it closed with notes. Exceptions
// from the window or from open are caught and shown in a box, so the caller need not handle them.
void StartRealTimeRecognition(const std::function<void(const TPtr<TMidData>&)>& open)
{
    const char* caption = "MIDI Window Error";
    try {
        GetEqualizerPlugin().Hide();
        TRealTimePlugin& plugin = GetRealTimePlugin();
        if (plugin.Show() != RealTimeResultNotes)
            return;
        TPtr<TMidData> document =
            TMidData::Create(TPtr<TGSData>(), plugin.GetNotes(), TPtr<TFeatures>(), TranslateText("RealTime", 10164));
        if (open)
            open(document);
    } catch (const std::exception& e) {
        ShowExceptionBox(caption, e);
    } catch (...) {
        ShowUnknownError(caption);
    }
}
