/*
 * Shows one audio document in a window with its waveform, selection and playback. The selection is
 * kept in the document as sample positions; mouse, fields and actions write it there, and
 * ShowSelection then brings the display into line. Playback goes through one player shared by the
 * program: Flags holds its state, a timer refreshes it every 50 ms, and ZM_PLAY_END reports the
 * end. OpenDocument must follow the constructor, since mouse and playback are ignored until it
 * sets Opened; saving to another path runs it again on the written file.
 */
#include "app/ui/WaveChild.h"

#include "app/ShellPlugins.h"
#include "app/ui/MainForm.h"
#include "app/ui/ShellWindows.h"
#include "audio/WaveDeviceLists.h"
#include "audio/WavePlayer.h"
#include "foundation/FileInfo.h"
#include "foundation/GenData.h"
#include "foundation/LongTask.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/SessionEnding.h"
#include "foundation/System.h"
#include "foundation/ui/Drawing.h"
#include "foundation/ui/PaintedIcons.h"
#include "foundation/ui/Shell.h"
#include "foundation/ui/ZarnSpinEdit.h"
#include "model/ZarnState.h"
#include "platform/WindowMessages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

using namespace WaveWindow;

namespace {

const char* const FilePlaybackError = "File Playback Error";

// The function is kept in a static made on first use, so it can be set before any window exists.
// While it is empty, the Transcribe action stays disabled.
TWaveTranscriber& Transcriber()
{
    static TWaveTranscriber transcriber;
    return transcriber;
}

// Shows the text in the main window's hint panel.
void ShowHint(const char* text)
{
    if (TMainForm* form = GetMainForm()) {
        QStatusTipEvent tip(QString::fromUtf8(text));
        QApplication::sendEvent(form, &tip);
    }
}

// Builds the overview of the window's source on the long-task worker into fresh storage.
class TWaveOpeningTask : public TLongTask {
public:
    // The overview is built in storage of its own, so the window can go on painting from its old
    // one during the work. The shared pointer lets the result outlive this task, which is a local
    // of OpenDocument.
    explicit TWaveOpeningTask(hwav& source) : Source(source), Built(std::make_shared<TWaveOverview>()) {}
    void Run() override { BuildOverview(Source, *Built, Progress, &CheckLongTaskCancel); }
    // Relaxed order is enough: the number is for the progress display, and no other data is read
    // on the strength of it.
    int GetPosition() override { return Progress.load(std::memory_order_relaxed); }
    bool HasProgress() override { return true; }

    THwavOverviewSource Source;
    std::shared_ptr<TWaveOverview> Built;
    // Written by the worker while the window's thread reads it, hence atomic.
    std::atomic<int> Progress{0};
};

} // namespace

// ---- the waveform box and the time line -------------------------------------------------------------

class TWavePaintBox : public QWidget {
public:
    explicit TWavePaintBox(TWaveChild& window) : QWidget(&window), Window(window)
    {
        setObjectName("PaintBox1");
        // Without tracking, moves would arrive only with a button held, and BoxMove could not
        // change the cursor over a selection edge.
        setMouseTracking(true);
        setMinimumHeight(40);
        // The toolkit does not clear the background first, so paintEvent has to fill the whole
        // clip itself before anything else, also when there is nothing to show.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override
    {
        Window.BoxPress(event->position().toPoint().x(), event->button(), event->buttons());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        Window.BoxMove(event->position().toPoint().x(), event->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Window.BoxRelease(event->position().toPoint().x(), event->button());
    }

private:
    void DrawLane(QPainter& canvas, const std::vector<int>& mx, const std::vector<int>& mn, int lanes, int offset,
                  const QRect& clip);
    TWaveChild& Window;
};

void TWavePaintBox::DrawLane(QPainter& canvas, const std::vector<int>& mx, const std::vector<int>& mn, int lanes,
                             int offset, const QRect& clip)
{
    // QRect::right() is the last pixel inside, while PlanLane is given the one after it. A clip of
    // 5 pixels from 10 has right() 14 and is passed as 10 and 15.
    const TLane lane = PlanLane(mx, mn, width(), height(), lanes, offset, clip.left(), clip.right() + 1);
    canvas.setPen(QPen(BgrColour(0xFFA0A0), 1));
    for (const TStroke& stroke : lane.Strokes)
        canvas.drawLine(stroke.X, stroke.Y1, stroke.X, stroke.Y2);
    canvas.setPen(QPen(Qt::black, 1));
    canvas.drawLine(lane.CentreX1, lane.CentreY, lane.CentreX2, lane.CentreY);
}

// Paints in layers, each over the last: background, selection, one or two lanes, the line between
// the lanes, and the band of a drag. The selection edges and the play line are not drawn here;
// they are child widgets on top.
void TWavePaintBox::paintEvent(QPaintEvent* event)
{
    QPainter canvas(this);
    const QRect clip = event->rect();
    const int w = width();
    const int h = height();
    // The selection picture: 5000 pixels stretched over the box.
    canvas.fillRect(clip, BgrColour(0xF0FFFF));
    const int length = Window.GetLength();
    // This also keeps the division by length below from meeting zero.
    if (!Window.IsInited() || length <= 0)
        return;
    // Positions go from samples to overview columns and then to pixels. With 100000 samples, k is
    // 0.05, so a selection of 20000 to 40000 gives columns 1000 and 2001; in a box 1000 wide that
    // is x 200 to 400. The end is taken one column further, so with everything selected it would
    // be 5001, which the limit to Columns corrects. An empty selection is still one pixel wide.
    const double k = static_cast<double>(Columns) / length;
    const int c0 = static_cast<int>(Window.GetSelStart() * k);
    const int c1 = static_cast<int>(Window.GetSelEnd() * k + 1);
    const int x0 = static_cast<int>(static_cast<std::int64_t>(c0) * w / Columns);
    const int x1 = static_cast<int>(static_cast<std::int64_t>(std::min(c1, Columns)) * w / Columns);
    canvas.fillRect(QRect(x0, 0, std::max(1, x1 - x0), h).intersected(clip), BgrColour(0xE9E7E2));

    const TWaveOverview& overview = Window.GetOverview();
    if (overview.Paint == TWaveOverview::PaintMono) {
        DrawLane(canvas, overview.Max1, overview.Min1, 1, 0, clip);
    } else if (overview.Paint == TWaveOverview::PaintStereo) {
        DrawLane(canvas, overview.Max1, overview.Min1, 2, 0, clip);
        DrawLane(canvas, overview.Max2, overview.Min2, 2, -(h / 2), clip);
        // The clip is widened to whole columns, so that a partial repaint leaves no gap in the
        // line. In a box 12000 wide, a clip of pixels 7 to 9 gives columns 2 and 5, and the line
        // runs from 4 to 14.
        const int s0 = clip.left() * Columns / std::max(1, w);
        const int s1 = std::min((clip.right() + 1) * Columns / std::max(1, w) + 1, Columns);
        canvas.setPen(QPen(palette().color(QPalette::Button), 3));
        canvas.drawLine(static_cast<int>(static_cast<std::int64_t>(w) * s0 / Columns), (h - 2) / 2,
                        static_cast<int>(static_cast<std::int64_t>(w) * std::min(s1 + 1, Columns) / Columns),
                        (h - 2) / 2);
    }
    // The band of a running drag, inverted (a second inversion restores the picture).
    if (Window.DragMode != DragNone) {
        // All beneath the band has been painted anew in this same event, so each of its pixels in
        // the clip is inverted once. That is why BoxMove may repaint a narrow strip and have it
        // fit the band already on the screen.
        const int a = SampleToX(Window.DragStart, w, length);
        const int b = SampleToX(Window.DragCurrent, w, length);
        canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        canvas.fillRect(QRect(std::min(a, b), 0, std::abs(a - b), h), BgrColour(0x007F7F));
    }
}

class TWaveTimeLine : public QWidget {
public:
    explicit TWaveTimeLine(TWaveChild& window) : QWidget(&window), Window(window)
    {
        setObjectName("TimeLine");
        setFixedHeight(27);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter canvas(this);
        canvas.fillRect(rect(), palette().color(QPalette::Button));
        // The scale is in seconds, from 0 to the length divided by the sample rate, over the full
        // width. An empty or unopened window shows the bare background.
        if (Window.IsInited() && Window.GetLength() > 0)
            DrawNumberScale(0, static_cast<double>(Window.GetLength()) / Rate, canvas, width(), height(), false);
    }

private:
    TWaveChild& Window;
};

// ---- the play manager -------------------------------------------------------------------------------------

void TWavePlayManager::Stop()
{
    Window.Stop();
}

// Play mode 1 plays the selection, any other mode the whole file. Both calls show their errors
// themselves, so none reaches the caller.
void TWavePlayManager::Play()
{
    if (Window.GetPlayMode() == 1)
        Window.PlaySelection(false, nullptr);
    else
        Window.PlayAll();
}

void TWavePlayManager::Pause()
{
    Window.Pause();
}

void TWavePlayManager::GoToEnd()
{
    Window.SelectToEnd();
}

void TWavePlayManager::GoToStart()
{
    Window.SelectFromStart();
}

bool TWavePlayManager::IsPlaying()
{
    return Window.GetPlayFlags().Playing;
}

// The result is in samples. While paused, Playing is false, so the start of the selection is
// returned and not the place where the sound stopped.
int TWavePlayManager::GetPosition()
{
    return Window.GetPlayFlags().Playing ? GetWavePlayerPosition() : Window.GetSelStart();
}

// ---- the window -------------------------------------------------------------------------------------------

TWaveChild::TWaveChild(TPtr<TWavData> document, QWidget* parent)
    : TMDIChild(document, parent), WavData(std::move(document)), PlayManager(*this),
      Overview(std::make_shared<TWaveOverview>())
{
    setWindowTitle(windowTitle()); // the base shows the document's name
    // Room for both tool rows, some waveform and the time line's numbers.
    setMinimumHeight(170);
    setProperty("helpContext", 10650);
    SaveDlg.DefaultExt = "wav";
    SaveDlg.Filter = WaveFileFilter();
    CreateActions();
    CreateLayout();
    TranslateWaveChild();
    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TWaveChild::Timer1Timer);

    // The player is shared, so a new window first closes whatever it had open and then makes
    // itself the receiver of ZM_PLAY_END. A file left open would make OpenPlayerFile keep it
    // instead of opening this window's own.
    TWavePlayer& player = GetSharedWavePlayer();
    player.Close();
    player.SetOwner(TWindowRef(this), ZM_PLAY_END);
    // This throws when the player reports an error for the device, and then no window comes into
    // being.
    SetOutputDevice(GetGenData()->WaveOutDevice);
}

// After an accepted close this finds the flags already reset and does nothing; it matters for a
// window destroyed without being closed.
TWaveChild::~TWaveChild()
{
    StopForClose();
}

void TWaveChild::CreateActions()
{
    // The object name is what the caption table looks for; an action without one would keep its
    // English text.
    const auto make = [this](const char* name, const char* text) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(name);
        return action;
    };
    doTranscribe = make("doTranscribe", "&Transcribe Audio into MIDI");
    // The keys of a document window reach it while it is the active one in the main window: through
    // its menus, which join the main menu bar, or with the focus in it (the toolkit's rule for the
    // windows of a workspace).
    doTranscribe->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    doPlayAll = make("doPlayAll", "Play All");
    doPlay = make("doPlay", "Play Selection");
    doPause = make("doPause", "Pause");
    doStop = make("doStop", "Stop");
    doSelectAll = make("doSelectAll", "Select All");
    doSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    doSelectFromStart = make("doSelectFromStart", "Select From Start");
    doSelectToEnd = make("doSelectToEnd", "Select To End");
    doChannelLeft = make("doChannelLeft", "Left Channel");
    doChannelRight = make("doChannelRight", "Right Channel");
    doChannelSum = make("doChannelSum", "Channel Sum");
    doChannelDiff = make("doChannelDiff", "Channel Difference");
    doSetPlayModeAll = make("doSetPlayModeAll", "Play All");
    doSetPlayModeSelected = make("doSetPlayModeSelected", "Play Selected");
    doPlayMode = make("doPlayMode", "Play");
    KeepKeysInWindow(this);

    ChannelGroup = new QActionGroup(this);
    // The four actions get the numbers 0 to 3 in this order, and SetChannelView hands the number
    // to the source as its channel mode. "Channel Sum" is 2, for example. Reordering the list
    // would therefore change what each button plays into recognition settings of the source. They
    // stay hidden until OpenDocument finds more than one channel.
    int tag = 0;
    for (QAction* action : {doChannelLeft, doChannelRight, doChannelSum, doChannelDiff}) {
        action->setCheckable(true);
        action->setData(tag++);
        action->setVisible(false);
        ChannelGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, action] { SetChannelView(action->data().toInt()); });
    }
    auto* modeGroup = new QActionGroup(this);
    for (QAction* action : {doSetPlayModeAll, doSetPlayModeSelected}) {
        action->setCheckable(true);
        modeGroup->addAction(action);
    }
    doSetPlayModeAll->setChecked(true);
    // The signal is triggered, which the user's choice sends but setChecked does not, so
    // SetPlayMode can check an action without being called again.
    connect(doSetPlayModeAll, &QAction::triggered, this, [this] { SetPlayMode(0); });
    connect(doSetPlayModeSelected, &QAction::triggered, this, [this] { SetPlayMode(1); });
    auto* modeMenu = new QMenu(this);
    modeMenu->addActions({doSetPlayModeAll, doSetPlayModeSelected});
    doPlayMode->setMenu(modeMenu);

    connect(doTranscribe, &QAction::triggered, this, &TWaveChild::Transcribe);
    connect(doPlayAll, &QAction::triggered, this, &TWaveChild::PlayAll);
    connect(doPlay, &QAction::triggered, this, [this] { PlaySelection(false, nullptr); });
    connect(doPause, &QAction::triggered, this, &TWaveChild::Pause);
    connect(doStop, &QAction::triggered, this, &TWaveChild::Stop);
    connect(doSelectAll, &QAction::triggered, this, &TWaveChild::SelectAll);
    connect(doSelectFromStart, &QAction::triggered, this, &TWaveChild::SelectFromStart);
    connect(doSelectToEnd, &QAction::triggered, this, &TWaveChild::SelectToEnd);

    Transcribe1 = new QMenu(this);
    Transcribe1->setObjectName("Transcribe1");
    Transcribe1->addAction(doTranscribe);
    // The window's menu bar is never shown: its menu appears in the main window's menu bar while the
    // window is active.
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName("Wave Main Menu");
    menuBar->addMenu(Transcribe1);
    menuBar->hide();
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    PopupMenu->addActions({doTranscribe, doPlayAll, doPlay, doStop, doSelectAll});
    // This object is only a holder for captions: the translation sets its "title" property, and
    // TranslateWaveChild copies that to the real SaveDlg.
    auto* saveDialog = new QObject(this);
    saveDialog->setObjectName("SaveDlg");
}

namespace {

QPolygonF Triangle(double left, double right)
{
    return QPolygonF({QPointF(left, 2), QPointF(right, 8), QPointF(left, 14)});
}

// One letter starts at 13 pixels, longer texts at 9, and the size goes down to 6 at the least. If
// even that is too wide, 6 stays in force, since the font was already set when the loop ran out.
// The text is captured by reference, so the painting has to happen before this returns.
QIcon LetterIcon(const QString& text)
{
    return PaintedIcon([&text](QPainter& painter) {
        QFont font = painter.font();
        font.setBold(true);
        // The largest size whose text fits the 16-pixel icon.
        for (int size = text.size() > 1 ? 9 : 13; size >= 6; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(text) <= 16)
                break;
        }
        painter.setFont(font);
        painter.setPen(PaintedIconColours::Letter);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    });
}

} // namespace

void TWaveChild::SetToolIcons()
{
    doPlayAll->setIcon(PaintedIcon([](QPainter& p) { p.drawPolygon(Triangle(3, 14)); }));
    doPlay->setIcon(PaintedIcon([](QPainter& p) {
        p.drawPolygon(Triangle(5, 12));
        p.setBrush(QColor(0x60, 0x60, 0x60));
        p.drawRect(QRectF(1, 2, 2, 12));
        p.drawRect(QRectF(13, 2, 2, 12));
    }));
    doPause->setIcon(PaintedIcon([](QPainter& p) {
        p.drawRect(QRectF(3, 2, 4, 12));
        p.drawRect(QRectF(9, 2, 4, 12));
    }));
    doStop->setIcon(PaintedIcon([](QPainter& p) {
        p.setBrush(QColor(0x70, 0x20, 0x20));
        p.drawRect(QRectF(3, 3, 10, 10));
    }));
    doSelectFromStart->setIcon(PaintedIcon([](QPainter& p) {
        p.drawRect(QRectF(2, 2, 2, 12));
        p.drawPolygon(QPolygonF({QPointF(14, 2), QPointF(5, 8), QPointF(14, 14)}));
    }));
    doSelectToEnd->setIcon(PaintedIcon([](QPainter& p) {
        p.drawRect(QRectF(12, 2, 2, 12));
        p.drawPolygon(Triangle(2, 11));
    }));
    doChannelLeft->setIcon(LetterIcon(QStringLiteral("L")));
    doChannelRight->setIcon(LetterIcon(QStringLiteral("R")));
    doChannelSum->setIcon(LetterIcon(QStringLiteral("L+R")));
    doChannelDiff->setIcon(LetterIcon(QStringLiteral("L-R")));
}

// From top to bottom: the playback row, the selection row, and a grid with the channel letters and
// the waveform above the time line. Actions must exist already. The three coloured lines come
// last, because they are children of the waveform box.
void TWaveChild::CreateLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SourceToolbar = new QToolBar(this);
    SourceToolbar->setObjectName("SourceToolbar");
    SourceToolbar->setIconSize(QSize(16, 16));
    SourceToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SetToolIcons();
    SourceToolbar->addActions({doPlayAll, doPlay, doPause, doStop});
    // The toolbar shows icons only, so Transcribe gets a button of its own that shows text. It
    // shares the action, and with it the enabled state.
    auto* transcribeButton = new QToolButton(SourceToolbar);
    transcribeButton->setDefaultAction(doTranscribe);
    transcribeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    transcribeButton->setAutoRaise(true);
    SourceToolbar->addWidget(transcribeButton);
    SourceToolbar->addSeparator();
    SourceToolbar->addActions({doChannelLeft, doChannelRight, doChannelSum, doChannelDiff});
    layout->addWidget(SourceToolbar);
    // The selection fields have a row of their own, so that the window fits a narrow work area in
    // every language.
    SelectionToolbar = new QToolBar(this);
    SelectionToolbar->setObjectName("SelectionToolbar");
    SelectionToolbar->setIconSize(QSize(16, 16));
    SelectionToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SelectionToolbar->addAction(doSelectFromStart);
    BegPosSpin = new ZarnSpin::TZarnSpinEdit(SelectionToolbar);
    EndPosSpin = new ZarnSpin::TZarnSpinEdit(SelectionToolbar);
    BegPosSpin->setObjectName("BegPosSpin");
    EndPosSpin->setObjectName("EndPosSpin");
    for (ZarnSpin::TZarnSpinEdit* spin : {BegPosSpin, EndPosSpin}) {
        spin->SetPrecision(3);
        spin->SetIncrement(0.1);
        spin->SetMinValue(0);
        spin->setFixedWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 28);
        // The two signals have different work: OnChange moves the selection while the user types,
        // and editingFinished rewrites the fields from the selection at the end.
        connect(spin, &ZarnSpin::TZarnSpinEdit::OnChange, this, &TWaveChild::SelectionFieldChanged);
        connect(spin, &QAbstractSpinBox::editingFinished, this, &TWaveChild::SelectionFieldFinished);
    }
    LengthLabel = new QToolButton(SelectionToolbar);
    LengthLabel->setObjectName("LengthLabel");
    LengthLabel->setAutoRaise(true);
    connect(LengthLabel, &QToolButton::clicked, this, &TWaveChild::SelectAll);
    // A second loop, because the length button goes between the two fields and had to be made
    // first. Each field remembers its label in a property, where TranslateWaveChild finds it to
    // set the text.
    for (ZarnSpin::TZarnSpinEdit* spin : {BegPosSpin, EndPosSpin}) {
        auto* label = new QLabel(SelectionToolbar);
        spin->setProperty("captionLabel", QVariant::fromValue(label));
        SelectionToolbar->addWidget(label);
        SelectionToolbar->addWidget(spin);
        if (spin == BegPosSpin)
            SelectionToolbar->addWidget(LengthLabel);
    }
    SelectionToolbar->addAction(doSelectToEnd);
    layout->addWidget(SelectionToolbar);

    auto* middle = new QGridLayout;
    middle->setSpacing(0);
    LeftPanel = new QWidget(this);
    LeftPanel->setObjectName("LeftPanel");
    LeftPanel->setFixedWidth(16);
    LabelL = new QLabel(QStringLiteral("L"), LeftPanel);
    LabelR = new QLabel(QStringLiteral("R"), LeftPanel);
    LabelL->setObjectName("LabelL");
    LabelR->setObjectName("LabelR");
    for (QLabel* label : {LabelL, LabelR}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
    }
    LeftPanel->setVisible(false);
    middle->addWidget(LeftPanel, 0, 0);
    PaintBox1 = new TWavePaintBox(*this);
    PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(PaintBox1->mapToGlobal(at)); });
    middle->addWidget(PaintBox1, 0, 1);
    // The waveform has the keyboard as the window opens and after a click in the window, so that
    // Space plays; Tab goes on from it to the Transcribe button and the selection controls, and comes
    // back to it.
    PaintBox1->setFocusPolicy(Qt::StrongFocus);
    SetMainArea(PaintBox1);
    QWidget::setTabOrder(PaintBox1, transcribeButton);
    QWidget::setTabOrder(transcribeButton, BegPosSpin);
    QWidget::setTabOrder(BegPosSpin, LengthLabel);
    QWidget::setTabOrder(LengthLabel, EndPosSpin);
    middle->setColumnStretch(1, 1);
    middle->setRowStretch(0, 1);
    // The time line runs under the waveform box only, so its seconds line up with the waveform.
    TimeLine = new TWaveTimeLine(*this);
    middle->addWidget(TimeLine, 1, 1);
    layout->addLayout(middle, 1);

    // Makes a line that lies over the waveform as a small coloured widget, so that it can move
    // without any drawing code in paintEvent. Mouse events pass through it; otherwise a press
    // exactly on a selection edge would never reach the box and the edge could not be dragged.
    const auto shape = [this](const char* name, int width, const QColor& color) {
        auto* widget = new QWidget(PaintBox1);
        widget->setObjectName(name);
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->resize(width, 1);
        return widget;
    };
    SelBegShape = shape("SelBegShape", 1, Qt::black);
    SelEndShape = shape("SelEndShape", 1, Qt::black);
    PlayShape = shape("PlayShape", 2, BgrColour(0xA00000));
    SelBegShape->hide();
    SelEndShape->hide();
    PlayShape->hide();
    resize(640, 290);
}

QSize TWaveChild::sizeHint() const
{
    return TMDIChild::sizeHint().expandedTo(QSize(640, 290));
}

// Captions land on objects found by name, and two of them are then passed on: the dialog title to
// SaveDlg, and each field's window title and tool tip to the label before it. It can be called
// again, since it sets texts and adds nothing.
void TWaveChild::TranslateWaveChild()
{
    ApplyCaptions(this, GetWaveChildCaptions());
    if (QObject* dialog = findChild<QObject*>("SaveDlg"))
        SaveDlg.Title = dialog->property("title").toString().toStdString();
    // The toolbar shows the two fields' captions in front of them.
    for (ZarnSpin::TZarnSpinEdit* spin : {BegPosSpin, EndPosSpin})
        if (auto* label = spin->property("captionLabel").value<QLabel*>()) {
            label->setText(QStringLiteral(" ") + spin->windowTitle() + QStringLiteral(" "));
            label->setToolTip(spin->toolTip());
        }
}

// This and the two functions below give 0 without a document, so callers need no check of their
// own.
int TWaveChild::GetLength() const
{
    return WavData ? WavData->SourceLength : 0;
}

int TWaveChild::GetSelStart() const
{
    return WavData ? WavData->BegPos : 0;
}

int TWaveChild::GetSelEnd() const
{
    return WavData ? WavData->EndPos : 0;
}

// ---- opening ----------------------------------------------------------------------------------------

void TWaveChild::OpenDocument()
{
    // Cleared first, so that if anything below throws the window stays inactive: no selection
    // edges, mouse or playback. SaveToFile calls this again on a window already in use.
    Opened = false;
    // Taken afresh from the base's document, which may have been replaced since the constructor
    // ran.
    WavData = DynamicPtrCast<TWavData>(Document);
    if (!WavData)
        throw std::runtime_error("Internal error: the audio window needs an audio document");
    if (!WavData->Source || !WavData->Source->IsOpen())
        WavData->LoadSource();
    Source = WavData->Source;
    if (!Source || !Source->IsOpen())
        throw std::runtime_error(TranslateText("Error opening audio file", 10250));
    ShowHint(TranslateText("Opening File ...", 10147));
    // The hint goes when opening ends, also by an error.
    struct THintReset {
        ~THintReset() { ShowHint(""); }
    } hintReset;
    const int length = GetLength();
    if (length < MinAudioLength)
        throw std::runtime_error(TranslateText("Audio file is too short", 10148));
    const double seconds = RoundSeconds(static_cast<double>(length) / Rate);
    // The upper limits come before the values, so that the end field can hold the full length. Any
    // change the fields report now is ignored, because Opened is still false.
    BegPosSpin->SetMaxValue(seconds);
    EndPosSpin->SetMaxValue(seconds);
    RefreshSelectionFields();
    ShowHint(TranslateText("Preparing Display...", 10149));

    // The task is local, and the build reads the source through it, so RunLongTask has to be over
    // before this function goes on. Until the overview is taken over below, painting uses the old
    // one.
    TWaveOpeningTask task(*Source);
    try {
        RunLongTask(task, TranslateText("Preparing Display...", 10149), windowTitle().toStdString(), "");
        const bool stereo = Source->GetChannelCount() > 1;
        for (QAction* action : ChannelGroup->actions())
            action->setVisible(stereo);
        LeftPanel->setVisible(stereo);
    } catch (const cancel_error&) {
        // Stopped by the user: the window opens with what was built. A failure, even one that came
        // after Cancel was pressed, is told by the caller.
    }
    // The build wrote into its own storage; the window paints from it from now on.
    Overview = task.Built;
    // Set before the calls that follow, because PlaceShapes and UpdatePlayActions both test it:
    // otherwise the edges would stay hidden and Transcribe disabled.
    Opened = true;

    PlaceShapes();
    Timer1->start();
    UpdatePlayActions();
    // The field, the source and the checked button must agree, so all three start from the channel
    // sum. Checking the button here does not trigger it.
    ChannelView = hwav::ModeMean;
    Source->SetChannelMode(hwav::ModeMean);
    doChannelSum->setChecked(true);
    TimeLine->update();
    ShowSelection();
}

// ---- selection --------------------------------------------------------------------------------------

void TWaveChild::SetSelection(int start, int end)
{
    int s = 0, e = 0;
    if (!WavData || !ClampSelection(start, end, GetLength(), s, e))
        return;
    WavData->BegPos = s;
    WavData->EndPos = e;
    RefreshSelectionFields();
    ShowSelection();
}

void TWaveChild::SelectAll()
{
    SetSelection(0, GetLength());
}

void TWaveChild::SelectFromStart()
{
    SetSelection(0, GetSelEnd());
}

void TWaveChild::SelectToEnd()
{
    SetSelection(GetSelStart(), GetLength());
}

void TWaveChild::SelectRangeAndPause(int start, int end)
{
    // Stopping first is needed for the new range to take effect: StartSelection ignores a request
    // while a selection plays or is paused. It is called directly and not through PlaySelection,
    // so a playback error goes to the caller instead of into a box.
    Stop();
    SetSelection(start, end);
    StartSelection(true, nullptr);
}

void TWaveChild::RefreshSelectionFields()
{
    if (!WavData)
        return;
    // Setting a field reports a change, which would write the rounded seconds back over the exact
    // sample positions, and the first field would do so together with the old value of the second.
    // The guard makes SelectionFieldChanged ignore both.
    SpinGuard = true;
    BegPosSpin->SetValue(RoundSeconds(static_cast<double>(GetSelStart()) / Rate));
    EndPosSpin->SetValue(RoundSeconds(static_cast<double>(GetSelEnd()) / Rate));
    SpinGuard = false;
}

void TWaveChild::SelectionFieldChanged()
{
    // A text that is no number (half typed, "inf", "nan") leaves the selection alone.
    if (SpinGuard || !WavData || !Opened || !BegPosSpin->HoldsNumber() || !EndPosSpin->HoldsNumber())
        return;
    int start = 0, end = 0;
    SelectionFromFields(BegPosSpin->GetValue(), EndPosSpin->GetValue(), GetLength(), start, end);
    // The positions go straight to the document, and the fields are left as they are, since
    // rewriting them would disturb the text being typed.
    WavData->BegPos = start;
    WavData->EndPos = end;
    ShowSelection();
}

void TWaveChild::SelectionFieldFinished()
{
    if (!WavData)
        return;
    // The fields show the selection again before the box, so that the focus the box takes finds
    // nothing more to report.
    const bool wrong = !BegPosSpin->HoldsNumber() || !EndPosSpin->HoldsNumber();
    RefreshSelectionFields();
    if (wrong)
        ShowError(TranslateText("Incorrect Value in Dialog", 10179));
}

// Call this after every change of the selection. The actions are part of it because an empty
// selection disables Transcribe.
void TWaveChild::ShowSelection()
{
    LengthLabel->setText(QString::asprintf("%0.3f", static_cast<double>(GetSelEnd() - GetSelStart()) / Rate) +
                         QString::fromUtf8(TranslateText("s", 702)));
    PlaceShapes();
    PaintBox1->update();
    UpdatePlayActions();
}

void TWaveChild::PlaceShapes()
{
    const int w = PaintBox1->width();
    const int h = PaintBox1->height();
    if (!Opened) {
        SelBegShape->hide();
        SelEndShape->hide();
        return;
    }
    SelBegShape->setGeometry(SampleToX(GetSelStart(), w, GetLength()), 0, 1, h);
    // The right edge is kept inside the box: at a width of 640, a position of 640 would lie just
    // outside and is moved to 639.
    SelEndShape->setGeometry(std::min(SampleToX(GetSelEnd(), w, GetLength()), w - 1), 0, 1, h);
    SelBegShape->show();
    SelEndShape->show();
    PlayShape->resize(2, h);
    // "L" at the middle of the upper half, "R" of the lower one.
    LabelL->setGeometry(0, 0, LeftPanel->width(), h / 2);
    // The lower half takes the odd pixel: a height of 101 gives 50 above and 51 below, with no
    // gap.
    LabelR->setGeometry(0, h / 2, LeftPanel->width(), h - h / 2);
}

void TWaveChild::resizeEvent(QResizeEvent* event)
{
    TMDIChild::resizeEvent(event);
    PlaceShapes();
}

void TWaveChild::SetPlayMode(int mode)
{
    // Any value but 1 means the whole file. The menu is brought into line here, so calls from code
    // and from the menu end in the same state.
    PlayMode = mode == 1 ? 1 : 0;
    (PlayMode == 1 ? doSetPlayModeSelected : doSetPlayModeAll)->setChecked(true);
}

void TWaveChild::SetChannelView(int view)
{
    // Numbers outside 0 to 3 are ignored. The view sets how the source delivers its channels; the
    // waveform drawn from the overview is not built anew.
    if (view < 0 || view > 3)
        return;
    ChannelView = view;
    if (Source)
        Source->SetChannelMode(static_cast<unsigned char>(view));
    for (QAction* action : ChannelGroup->actions())
        action->setChecked(action->data().toInt() == view);
}

// ---- mouse ------------------------------------------------------------------------------------------

void TWaveChild::BoxPress(int x, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    if (!Opened)
        return;
    // Puts the true selection back into the fields, replacing a half-typed text before the mouse
    // changes anything.
    RefreshSelectionFields();
    const int w = PaintBox1->width();
    const int length = GetLength();
    // Only the left button starts a drag, and a press during a drag does not start another.
    if (!(buttons & Qt::LeftButton) || button != Qt::LeftButton || DragMode != DragNone)
        return;
    const int sample = XToSample(std::clamp(x, 0, w), w, length);
    // The anchor is the end that stays put. For a selection of 1000 to 5000, taking the start edge
    // anchors at 5000, and letting go at 2000 passes 5000 and 2000 to ReleaseDrag. Away from the
    // edges a new range begins at the pointer.
    switch (EdgeAt(x, SampleToX(GetSelStart(), w, length), SampleToX(GetSelEnd(), w, length))) {
    case DragStartEdge:
        DragAnchor = GetSelEnd();
        DragMode = DragStartEdge;
        break;
    case DragEndEdge:
        DragAnchor = GetSelStart();
        DragMode = DragEndEdge;
        break;
    default:
        DragAnchor = sample;
        DragMode = DragNew;
        break;
    }
    // The inverted band runs from here to the pointer, not from the anchor, so moving an edge
    // marks just the stretch being added or removed.
    DragCurrent = DragStart = sample;
}

void TWaveChild::BoxMove(int x, Qt::MouseButtons buttons)
{
    if (!Opened)
        return;
    const int w = PaintBox1->width();
    const int length = GetLength();
    // With no button held, the move only shows by the cursor whether a press here would take an
    // edge.
    if (!(buttons & Qt::LeftButton)) {
        const bool onEdge = EdgeAt(x, SampleToX(GetSelStart(), w, length), SampleToX(GetSelEnd(), w, length)) != 0;
        PaintBox1->setCursor(onEdge ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    if (DragMode == DragNone)
        return;
    const int sample = XToSample(std::clamp(x, 0, w), w, length);
    // Only the strip between the previous and the new pointer changes.
    const int a = SampleToX(DragCurrent, w, length);
    const int b = SampleToX(sample, w, length);
    DragCurrent = sample;
    // One pixel is added on the left and one on the right. Going from x 100 to 110 repaints 99 to
    // 110, so the borders of the band are included.
    PaintBox1->update(QRect(std::min(a, b) - 1, 0, std::abs(a - b) + 2, PaintBox1->height()));
}

void TWaveChild::BoxRelease(int x, Qt::MouseButton button)
{
    if (button == Qt::RightButton || DragMode == DragNone)
        return;
    // Cleared before the repaint is asked for, so that the picture is drawn without the band. The
    // range is made from the last move's position; x serves only a click.
    DragMode = DragNone;
    PaintBox1->update();
    const TDragRelease release = ReleaseDrag(DragAnchor, DragCurrent, GetLength());
    // A click leaves the selection alone. During playback it moves the sound to that place;
    // otherwise it does nothing.
    if (release.Click) {
        if (Flags.Playing) {
            const int w = PaintBox1->width();
            GetSharedWavePlayer().SetPosition(SamplesToMs(XToSample(std::clamp(x, 0, w), w, GetLength())));
        }
        return;
    }
    WavData->BegPos = release.Start;
    WavData->EndPos = release.End;
    RefreshSelectionFields();
    ShowSelection();
}

// ---- playback ---------------------------------------------------------------------------------------

void TWaveChild::OpenPlayerFile()
{
    TWavePlayer& player = GetSharedWavePlayer();
    // A file already open is kept, which lets paused playback resume. It can only be this
    // window's, because the constructor and each stop close the player.
    if (player.GetState() != TWavePlayer::NoFile)
        return;
    const std::string path = Source ? Source->GetFileName() : WavData->SourcePath;
    if (!player.Open(path.c_str()))
        throw std::runtime_error(player.GetErrorText());
}

void TWaveChild::UpdatePlayActions()
{
    // The flags are first matched to the player, so the buttons also follow changes that did not
    // start here. The timer calls this at every tick.
    Flags.Update(GetSharedWavePlayer().GetState());
    doPlay->setEnabled(Flags.CanPlaySelection());
    doPlayAll->setEnabled(Flags.CanPlayAll());
    doStop->setEnabled(Flags.CanStop());
    doPause->setEnabled(Flags.CanPause());
    doTranscribe->setEnabled(Opened && Transcriber() && GetSelStart() != GetSelEnd());
}

// For callers without error handling of their own: a failure is shown in a box and not thrown.
void TWaveChild::PlaySelection(bool preparePaused, IWaveWindowListener* listener)
{
    try {
        StartSelection(preparePaused, listener);
    } catch (const std::exception& error) {
        ShowExceptionBox(TranslateText(FilePlaybackError, 10417), error);
    }
}

// Plays the selection, or with preparePaused leaves it paused and ready. It throws if the player
// cannot open or start, and the flags and listener change only after success, so a failed start
// does not pretend to play. A selection already playing is left alone, while playback of the whole
// file is replaced.
void TWaveChild::StartSelection(bool preparePaused, IWaveWindowListener* listener)
{
    if (!Opened || (Flags.Playing && !Flags.PlayingAll))
        return;
    // If anything is playing or paused, pausing it is all that is wanted, and no new range is
    // loaded. Pause comes back here only when nothing plays, so the two do not call each other
    // without end.
    if (preparePaused) {
        if (Flags.Playing)
            Pause();
        if (Flags.Paused)
            return;
    }
    TWavePlayer& player = GetSharedWavePlayer();
    OpenPlayerFile();
    // A paused selection goes on from where it stopped, with the range it had. Anything else, a
    // paused whole file included, is stopped and given the range of the present selection in
    // milliseconds.
    if (!Flags.Paused || Flags.PlayingAll) {
        player.Stop(true);
        player.SetRangeStart(SamplesToMs(GetSelStart()));
        player.SetRangeEnd(SamplesToMs(GetSelEnd()));
    }
    if (!(preparePaused ? player.Pause() : player.Play()))
        throw std::runtime_error(player.GetErrorText());
    Flags.Playing = !preparePaused;
    Flags.PlayingAll = false;
    Flags.Paused = preparePaused;
    UpdatePlayActions();
    Listener = listener;
}

void TWaveChild::PlayAll()
{
    if (!Opened || !Flags.CanPlayAll())
        return;
    try {
        TWavePlayer& player = GetSharedWavePlayer();
        OpenPlayerFile();
        // The whole file resumes only if it was the whole file that was paused. In every other
        // case it starts from 0, and a listener waiting on the selection is told that its playback
        // is over.
        if (!(Flags.Paused && Flags.PlayingAll)) {
            player.Stop(true);
            player.SetRangeStart(0);
            player.SetRangeEnd(SamplesToMs(GetLength()));
            if (Listener)
                Listener->OnWaveStopped();
        }
        if (!player.Play()) {
            const std::string text = player.GetErrorText();
            throw std::runtime_error(text.empty() ? TranslateText("Cannot play file", 10150) : text);
        }
        Flags.Playing = true;
        Flags.PlayingAll = true;
        Flags.Paused = false;
        UpdatePlayActions();
    } catch (const std::exception& error) {
        ShowExceptionBox(TranslateText(FilePlaybackError, 10417), error);
    }
}

void TWaveChild::Stop()
{
    if (!Flags.Playing && !Flags.Paused)
        return;
    GetSharedWavePlayer().Stop(true);
    // The flags are cleared before the listener is told, so a listener that calls Stop from its
    // handler finds nothing to stop and returns at once.
    ResetPlayback();
    if (Listener)
        Listener->OnWaveStopped();
}

void TWaveChild::ResetPlayback()
{
    // Closing lets go of the file, so the next start opens it again through OpenPlayerFile.
    GetSharedWavePlayer().Close();
    Flags.Playing = false;
    Flags.Paused = false;
    UpdatePlayActions();
    PlayShape->hide();
}

void TWaveChild::OnPlayFinished()
{
    // A device lost while it played ends playback as its end does, and the box says why.
    TWavePlayer& player = GetSharedWavePlayer();
    // The text is fetched before ResetPlayback closes the player. No box appears while the session
    // is ending, where it would wait for an answer.
    const std::string lost = player.HasDeviceFailed() ? player.GetErrorText() : std::string();
    ResetPlayback();
    if (!lost.empty() && !SessionEnding())
        ShowErrorBox(TranslateText(FilePlaybackError, 10417), lost);
}

void TWaveChild::Pause()
{
    // With nothing playing, this prepares the selection in the paused state. If playback is paused
    // already, StartSelection returns early and nothing changes.
    if (!Flags.Playing) {
        PlaySelection(true, nullptr);
        return;
    }
    GetSharedWavePlayer().Pause();
    Flags.Playing = false;
    Flags.Paused = true;
    UpdatePlayActions();
}

void TWaveChild::SpaceKey()
{
    switch (SpaceKeyAction(Flags)) {
    case SpacePause:
        Pause();
        break;
    case SpacePlayAll:
        PlayAll();
        break;
    case SpacePlaySelection:
        PlaySelection(false, nullptr);
        break;
    }
}

void TWaveChild::keyPressEvent(QKeyEvent* event)
{
    // Space with a modifier is left to the base window, as are all other keys.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        SpaceKey();
        return;
    }
    TMDIChild::keyPressEvent(event);
}

// The play line has no signal to follow, so its place is read from the player at each tick. It
// stays visible while paused and is raised above the selection edges.
void TWaveChild::Timer1Timer()
{
    UpdatePlayActions();
    if (Flags.Playing || Flags.Paused) {
        const int x = SampleToX(GetWavePlayerPosition(), PaintBox1->width(), GetLength());
        PlayShape->setGeometry(x, 0, 2, PaintBox1->height());
        PlayShape->show();
        PlayShape->raise();
    } else {
        PlayShape->hide();
    }
}

void TWaveChild::DetachListener(IWaveWindowListener* listener)
{
    // A listener that has since been replaced must not cut off the one now in its place.
    if (Listener == listener)
        Listener = nullptr;
}

void TWaveChild::SetOutputDevice(const std::string& wanted)
{
    // The constructor passes the options' own string by reference, and the assignment below
    // overwrites it, while the message still needs the name that was asked for.
    const std::string name = wanted; // the options' value, which may change below
    // The options keep the default device under its untranslated name.
    bool exists = name.empty() || name == WaveMapperStoredName;
    for (unsigned i = 0; i < GetWaveOutDeviceCount() && !exists; ++i)
        exists = GetWaveOutDeviceName(i) == name;
    std::string device = name;
    // With no device listed at all (a sound server that is down, or no sound system) the name cannot be checked:
    // the options keep it, and the default device is tried, whose failure says why when playback starts.
    if (!exists && GetWaveOutDeviceCount() > 1) {
        // A device that is gone (or a name kept in another language): the default device plays,
        // and the options say so from now on.
        device = WaveMapperStoredName;
        GetGenData()->WaveOutDevice = device;
        ShowErrorBox(TranslateText("Selecting Device", 10173),
                     std::string(TranslateText("This WAVE device does not exist", 10151)) + ": \"" + name + "\"\n" +
                         TranslateText("The default device is used instead.", 12370));
    }
    TWavePlayer& player = GetSharedWavePlayer();
    // The stored default name is not one the device list knows, so it is replaced by the name
    // listed first. An empty name is passed on as it is.
    player.SetDeviceByName(device == WaveMapperStoredName ? GetWaveOutDeviceName(0) : device);
    // The buttons are refreshed before the throw, since the error may have changed the player's
    // state.
    if (player.GetError() != 0) {
        UpdatePlayActions();
        throw std::runtime_error(player.GetErrorText());
    }
}

bool TWaveChild::event(QEvent* event)
{
    // Every window message event ends here, but only the end of playback has an effect.
    if (event->type() == TWindowMessageEvent::EventType()) {
        if (static_cast<TWindowMessageEvent*>(event)->Msg == ZM_PLAY_END)
            OnPlayFinished();
        return true;
    }
    return TMDIChild::event(event);
}

// A shorter way than Stop for a window that is going: it leaves the buttons and lines alone. The
// listener is told only if sound was playing. Resetting the flags makes a second call, from the
// destructor after closeEvent, do nothing.
void TWaveChild::StopForClose()
{
    if (!Flags.Playing && !Flags.Paused)
        return;
    if (Flags.Playing && Listener)
        Listener->OnWaveStopped();
    Listener = nullptr;
    Flags = TPlayFlags();
    GetSharedWavePlayer().Close();
}

void TWaveChild::closeEvent(QCloseEvent* event)
{
    TMDIChild::closeEvent(event);
    // The base decides first, and a close that it refuses leaves the timer and playback running.
    if (!event->isAccepted())
        return;
    Timer1->stop();
    StopForClose();
}

// ---- saving and transcribing ------------------------------------------------------------------------

std::string TWaveChild::GetSaveName()
{
    const std::string path = Source ? Source->GetFileName() : (WavData ? WavData->SourcePath : std::string());
    return BareFileName(path) + ".wav";
}

bool TWaveChild::AskToSaveOnClose()
{
    return GetGenData()->AskSaveWave;
}

// Saves and then moves the window over to the written file. On failure a box tells the error and
// the result is false.
bool TWaveChild::SaveToFile(const std::string& path)
{
    const char* caption = TranslateText("Error writing WAVE file", 10422);
    try {
        const std::string sourcePath =
            WavData->SourcePath.empty() && Source ? Source->GetFileName() : WavData->SourcePath;
        // The target is the file the window already reads, so nothing is reopened. The source is
        // no longer temporary, because the user has now chosen to keep it.
        if (SameFilePath(path, sourcePath)) {
            WavData->SourceIsTemporary = false;
            return TMDIChild::SaveToFile(path);
        }
        // Playback is stopped before writing, since the document and its file are about to be
        // exchanged.
        Stop();
        SaveWinDataToFile(Document, path);
        TPtr<TWavData> saved;
        TWavData::Open(path, saved, false);
        // The selection moves to the new document within its length: an end of 50000 in a file of
        // 48000 samples becomes 48000.
        saved->BegPos = std::max(0, std::min<int>(WavData->BegPos, saved->SourceLength));
        saved->EndPos = std::max(0, std::min<int>(WavData->EndPos, saved->SourceLength));
        // The new document is in place before the base's SaveToFile, so that the base deals with
        // this one and not with the old one.
        SetDocument(saved);
        WavData = saved;
        TMDIChild::SaveToFile(path);
        try {
            OpenDocument();
        } catch (...) {
            // The file is written, but the window cannot show it and has to go. Closing waits for
            // the event loop, because this function and its callers are still using the window. In
            // the main window the surrounding subwindow is closed, or its empty frame would
            // remain.
            QTimer::singleShot(0, this, [this] {
                if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                    sub->close();
                else
                    close();
            });
            throw;
        }
        return true;
    } catch (const std::exception& error) {
        ShowExceptionBox(caption, error);
    } catch (...) {
        ShowUnknownError(caption);
    }
    return false;
}

void TWaveChild::Transcribe()
{
    // The conditions of the disabled action are tested again, since this can also be called
    // directly.
    if (!Transcriber() || GetSelStart() == GetSelEnd())
        return;
    const char* caption = TranslateText("Error in conversion process", 10396);
    try {
        Transcriber()(*this, WavData);
    } catch (const std::exception& error) {
        ShowExceptionBox(caption, error);
    } catch (...) {
        ShowUnknownError(caption);
    }
}

// ---- program-wide -----------------------------------------------------------------------------------

TWaveTranscriber SetWaveTranscriber(TWaveTranscriber transcriber)
{
    // The previous function is returned so that a caller can put it back. An open window's button
    // follows at the next timer tick.
    TWaveTranscriber previous = std::move(Transcriber());
    Transcriber() = std::move(transcriber);
    return previous;
}

TWaveChild* GetWaveWindow()
{
    return GetZarnState() ? dynamic_cast<TWaveChild*>(GetZarnState()->GetWaveWindow()) : nullptr;
}

int GetWavePlayerPosition()
{
    // The player counts in milliseconds, the window in samples.
    return MsToSamples(GetSharedWavePlayer().GetPosition());
}

// The window keeps a bare pointer to its listener, so a listener must call this before it is
// destroyed. Without an audio window there is nothing to do.
void DetachWaveWindowListener(IWaveWindowListener* listener)
{
    if (TWaveChild* window = GetWaveWindow())
        window->DetachListener(listener);
}

// Allows one window for each document. If OpenDocument throws, the unfinished window is destroyed
// on the way out; on success the caller gets it, opened but not yet shown.
TWaveChild* CreateWaveWindow(const TPtr<TWavData>& document)
{
    if (!document)
        throw std::runtime_error("Internal error: no audio document");
    if (document->Window)
        throw TWindowAlreadyOpened(TranslateText("Window is already opened on this data.", 10400));
    auto window = std::make_unique<TWaveChild>(document);
    window->OpenDocument();
    return window.release();
}

TWaveChild* OpenWaveDocument(const TPtr<TWavData>& document)
{
    TWaveChild* window = CreateWaveWindow(document);
    if (TMainForm* form = GetMainForm())
        form->AddDocumentWindow(window);
    else
        window->show();
    return window;
}

// The callbacks look for the window when they are called, so this can run before one is open. With
// none open, a new device name is simply passed over, and the next window takes its device from
// the options.
void WireWaveWindow()
{
    TShellDevices& devices = GetShellDevices();
    devices.SetWaveWindowOutputDevice = [](const std::string& name) {
        if (TWaveChild* window = GetWaveWindow())
            window->SetOutputDevice(name);
    };
    devices.IsWaveWindowOpen = [] { return GetWaveWindow() != nullptr; };
}
