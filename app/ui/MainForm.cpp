#include "app/ui/MainForm.h"

#include "app/Configuration.h"
#include "app/MainWindowStore.h"
#include "app/ShellHelpers.h"
#include "app/ShellPlugins.h"
#include "app/ui/AppException.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/MDIBackground.h"
#include "app/ui/MDIChild.h"
#include "app/ui/SessionEnd.h"
#include "app/ui/Splash.h"
#include "foundation/AlgData.h"
#include "foundation/FileInfo.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/ServerWaitInput.h"
#include "foundation/ui/Shell.h"
#include "foundation/ui/WindowOwner.h"
#include "foundation/ui/WindowPlace.h"
#include "platform/ZarnReg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

TMainForm* MainFormInstance = nullptr;

// The frame of a document window in the work area. The frame knows which button of its title bar is
// under the pointer from the pointer's moves, and forgets it when the pointer leaves, as it does to
// a box that asks over the main window (the close box's question). A press where the pointer came
// back without moving since (the box answered from the keyboard), or on a frame that came up under
// the pointer, would find no button: the click on the close box did nothing. Each press first tells
// the frame where the pointer is, as a move there would.
class TDocumentFrame : public QMdiSubWindow {
protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->buttons() == event->button()) {
            QMouseEvent move(QEvent::MouseMove, event->position(), event->globalPosition(), Qt::NoButton, Qt::NoButton,
                             event->modifiers());
            QMdiSubWindow::mouseMoveEvent(&move);
        }
        QMdiSubWindow::mousePressEvent(event);
    }
};

std::vector<uint8_t> ToBytes(const QByteArray& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

QByteArray FromBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Runs a task once every window on the screen is painted: each visible window that is not minimised
// has been exposed by the window system (which paints it), and all are painted once more, so that a
// task that holds the event loop finds them drawn. A window the window system never exposes (one on
// another desktop, say) holds the task back for a few seconds at most. Frees itself when it has run
// the task.
class TWhenWindowsPainted : public QObject {
public:
    TWhenWindowsPainted(QObject* owner, std::function<void()> task) : QObject(owner), Task(std::move(task))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(LongestWait, this, &TWhenWindowsPainted::Run);
    }

    void Check()
    {
        CheckQueued = false;
        if (!Task)
            return;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !window->isMinimized() && window->windowHandle() &&
                !window->windowHandle()->isExposed())
                return; // its exposure checks again
        Run();
    }

    void Run()
    {
        if (!Task)
            return;
        const QWidgetList windows = QApplication::topLevelWidgets();
        qApp->removeEventFilter(this);
        for (QWidget* window : windows)
            if (window->isVisible() && !window->isMinimized())
                window->repaint();
        const std::function<void()> task = std::move(Task);
        Task = nullptr;
        deleteLater();
        task();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Checked once the window has handled its exposure.
        if (event->type() == QEvent::Expose && !CheckQueued) {
            CheckQueued = true;
            QMetaObject::invokeMethod(this, &TWhenWindowsPainted::Check, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr std::chrono::seconds LongestWait{3};
    std::function<void()> Task;
    bool CheckQueued = false;
};

} // namespace

int RunMainWindow(TMainForm& mainForm)
{
    // The session's end asks as a quit does, or ends the program as a quit without questions.
    const TSessionEnd sessionEnd(mainForm);
    // A signal to end (SIGTERM, SIGHUP, SIGINT) that came while the program started ends it as soon
    // as its loop runs: no window shows and no file opens first.
    if (!TerminationRequested()) {
        ShowMainWindowWithSplash(&mainForm);
        // Queued only now, for the loop below: the toolkit runs the waiting events while it shows a
        // splash screen before the loop runs, and a quit asked for while the files open (which holds
        // the loop) can end the program only from a running loop.
        TMainForm* form = &mainForm;
        QMetaObject::invokeMethod(
            form,
            [form] { (new TWhenWindowsPainted(form, [form] { form->OpenCommandLineDocuments(); }))->Check(); },
            Qt::QueuedConnection);
    }
    return QApplication::exec();
}

TMainForm* GetMainForm()
{
    return MainFormInstance;
}

TShellDevices GetProgramDevices()
{
    TShellDevices devices = GetShellDevices();
    if (!devices.SetLargeIcons)
        devices.SetLargeIcons = [](bool large) {
            if (TMainForm* form = GetMainForm())
                form->SetLargeIcons(large);
        };
    if (!devices.AddFont)
        devices.AddFont = [](const std::string& name) { return AddProgramFont(name); };
    if (!devices.RemoveFont)
        devices.RemoveFont = [](const std::string& name) { return RemoveProgramFont(name); };
    return devices;
}

TMainForm::TMainForm(std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent), Arguments(std::move(arguments))
{
    MainFormInstance = this;
    setObjectName(QStringLiteral("MainForm"));
    setProperty("helpContext", HelpContext);
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MDIClient"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    OpenDialog = new QObject(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    WavOpenDialog = new QObject(this);
    WavOpenDialog->setObjectName(QStringLiteral("WavOpenDialog"));
    CreateActions();
    CreateMenus();
    CreateToolBar();
    ShowPartsAsAsked(this);
    CreateStatusBar();
    ConnectCommands();
    // The toolbar that shows the file commands may be hidden or floating: their keys stay the window's.
    KeepKeysInWindow(this);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::MergeChildMenu);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::TellCurrentWindow);
    TranslateMainForm();
    FillWindowMenu();

    // Placement, toolbar layout, the open dialog's last file and the recent files from the store.
    const TMainWindowValues stored = LoadMainWindowValues();
    if (stored.Placement.empty() || !RestorePlacement(this, FromBytes(stored.Placement))) {
        // The first start uses most of a large screen, and never less than 1024 x 700.
        const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
        resize(std::max(1024, screenArea.width() * 9 / 10), std::max(700, screenArea.height() * 9 / 10));
    }
    if (!stored.ToolbarLayout.empty())
        restoreState(FromBytes(stored.ToolbarLayout));
    // A placement from a larger screen, or from a screen that is gone, and a first start on a screen
    // smaller than 1024 x 700 fit the screen the window opens on.
    FitMainWindowOnScreen(this);
    OpenDialog->setProperty("fileName", QString::fromStdString(stored.OpenDialogFileName));
    GetRecentFiles().Assign(stored.RecentFiles);

    State = std::make_unique<TZarnState>();
    SetZarnState(State.get());
    setWindowTitle(QStringLiteral("ZARN Kestrum"));
    SetHelpHandler([this](int helpContext) { ShowHelp(helpContext); });
    InstallHelpKey();
    SetAppExceptionWindow(this);
    ServerWaits = std::make_unique<TServerWaitWatch>(this, doExit);

    TConfigProblems problems;
    OptionsRead = LoadConfiguration(GetZarnReg(), problems);
    ApplyOptions(GetProgramDevices());
    OpenDialog->setProperty("filter", QString::fromStdString(GetOpenDialogFilter()));
    OpenDialog->setProperty("defaultExt", QStringLiteral("wav"));
    WavOpenDialog->setProperty("filter", QString::fromStdString(GetWavOpenDialogFilter()));
    WavOpenDialog->setProperty("defaultExt", QStringLiteral("wav"));
    setAcceptDrops(true);
    ReportProblems(problems);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(150);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
}

TMainForm::~TMainForm()
{
    Timer1->stop();
    SetHelpHandler({});
    SetAppExceptionWindow(nullptr);
    ServerWaits.reset();
    delete HelpWindow.data();
    // Document windows go before the workspace state that lists their documents.
    for (QMdiSubWindow* window : MdiArea->subWindowList())
        delete window;
    SetZarnState(nullptr);
    State.reset();
    if (MainFormInstance == this)
        MainFormInstance = nullptr;
}

QMdiSubWindow* TMainForm::AddDocumentWindow(TMDIChild* window)
{
    QMdiSubWindow* sub = new TDocumentFrame;
    sub->setWidget(window);
    MdiArea->addSubWindow(sub);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    QPixmap noIcon(16, 16);
    noIcon.fill(Qt::transparent);
    sub->setWindowIcon(QIcon(noIcon));
    // The sub-window's own menu keeps no key of the main window's commands (Ctrl+W arranges the
    // windows; Ctrl+F4 still closes one).
    if (QMenu* menu = sub->systemMenu())
        for (QAction* entry : menu->actions()) {
            QList<QKeySequence> keys = entry->shortcuts();
            keys.removeIf([this](const QKeySequence& key) {
                const QList<QAction*> own = findChildren<QAction*>(Qt::FindDirectChildrenOnly);
                return std::any_of(own.begin(), own.end(),
                                   [&key](const QAction* action) { return action->shortcuts().contains(key); });
            });
            entry->setShortcuts(keys);
        }
    // As large as the window asks for, but never larger than the work area.
    const QSize area = MdiArea->viewport()->size();
    const QSize wanted(qMax(sub->sizeHint().width(), 370), qMax(sub->sizeHint().height(), 135));
    sub->resize(area.width() > 0 ? qMin(wanted.width(), area.width()) : wanted.width(),
                area.height() > 0 ? qMin(wanted.height(), area.height()) : wanted.height());
    window->show();
    sub->show();
    // The new document has the keyboard in its main area, also when the command came from a floating
    // bar or panel (of another document, which passes it nothing now); the toolkit would give it to
    // the first control of the window, a button that then takes Space and Return.
    MdiArea->setActiveSubWindow(sub);
    GiveKeyboardToNewWindow(window->GetMainArea());
    UpdateMenuItems();
    return sub;
}

TMDIChild* TMainForm::GetActiveDocumentWindow() const
{
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    return active ? qobject_cast<TMDIChild*>(active->widget()) : nullptr;
}

void TMainForm::ShowHelp(int helpContext)
{
    // Help stands above the window that asked for it, as a box does. Asked from a modal dialog (or a
    // box), it belongs to that dialog while it is open: as a window of its own the dialog would block
    // it (to be seen, but not scrolled or clicked).
    if (!HelpWindow)
        HelpWindow = new THelpWindow;
    OpenAboveAsker(HelpWindow, nullptr, this);
    HelpWindow->ShowTopic(helpContext);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (Shown)
        return;
    Shown = true;
    // The floating bars and panels of the restored layout went on the screen with it, before this
    // window, and the window manager would keep this window above them. They go on the screen again
    // once it is there.
    QList<QPointer<QWidget>> floating;
    for (QWidget* bar : FloatingBars(this)) {
        bar->hide();
        floating.append(bar);
    }
    if (!floating.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [floating] {
                for (const QPointer<QWidget>& bar : floating)
                    if (bar)
                        bar->show();
            },
            Qt::QueuedConnection);
    // The rest of start-up runs once the window is on the screen.
    QMetaObject::invokeMethod(this, &TMainForm::FormShow, Qt::QueuedConnection);
}

void TMainForm::FormShow()
{
    TConfigProblems problems;
    InitPlugins(GetShellPlugins(), GetProgramDevices(), GetZarnReg(), OptionsRead, problems);
    SavedCaption = windowTitle();
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::UpdateMenuItems);
    // The commands are on or off from the start, not only from the timer's first tick.
    UpdateMenuItems();
    InstallMDIBackground(MdiArea);
    SyncConfigFile(problems);
    ReportProblems(problems);
    Timer1->start();
}

namespace {

// The longest the program handles waiting events before the next file of the command line opens.
constexpr std::chrono::milliseconds WaitingEventsTime{100};

} // namespace

void TMainForm::OpenCommandLineDocuments()
{
    // Once; and nothing once the window is closed (a quit asked for before the loop came here).
    if (CommandLineOpened || Closed)
        return;
    CommandLineOpened = true;
    TCommandLineOpener opener;
    opener.IsWaveWindowOpen = [] { return GetZarnState() && GetZarnState()->GetWaveWindow(); };
    opener.IsAudioFile = [](const std::string& path) {
        const int type = hFileInfo(path).Type;
        return type >= hftWAV && type <= hftWMA;
    };
    opener.OpenDocumentFile = [](const std::string& path) {
        xGraphics::TWaitCursor wait;
        OpenDocumentFile(path);
    };
    opener.ArrangeWindows = [this] { CustomArrangeWindows(); };
    opener.ReportSkipped = [](const std::string& text) {
        ShowErrorBox(TranslateText("Error opening file", 10500), text);
    };
    // Each further file from a turn of the event loop of its own: the window paints and answers
    // between two files, and a quit asked for while one opened leaves the rest unopened. The turn
    // first handles what waits (for a moment at most): the window system's input reaches the loop
    // through events of its own a little after it was read, which the turn would otherwise come
    // before.
    opener.Later = [this](std::function<void()> task) {
        QMetaObject::invokeMethod(
            this,
            [task = std::move(task)] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, int(WaitingEventsTime.count()));
                task();
            },
            Qt::QueuedConnection);
    };
    opener.QuitAsked = [this] { return Closed; };
    OpenCommandLineFiles(Arguments, opener);
}

void TMainForm::Timer1Timer()
{
    UpdateMenuItems();
    if (WizardGate.ShouldRun(GetGenData()->StartupWizard, !Arguments.empty())) {
        if (GetShellCommands().RunStartupWizard)
            GetShellCommands().RunStartupWizard();
        emit StartupWizardChecked(true);
    }
}

bool TMainForm::CloseAllDocumentWindows()
{
    // The front window first; every one is asked before any closes.
    const QList<QMdiSubWindow*> subs = MdiArea->subWindowList(QMdiArea::StackingOrder);
    std::vector<TClosingWindow> windows;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const QPointer<QMdiSubWindow> sub = *it;
        const QPointer<TMDIChild> child = qobject_cast<TMDIChild*>(sub->widget());
        windows.push_back({[child] { return !child || child->AgreeToClose(); },
                           [child] {
                               if (child)
                                   child->WithdrawCloseAgreement();
                           },
                           [sub] { return !sub || sub->close(); }});
    }
    return CloseAllWindows(windows);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!Closed) {
        if (!CloseAllDocumentWindows()) {
            event->ignore();
            return;
        }
        FormClose();
        Closed = true;
    }
    if (HelpWindow)
        HelpWindow->close();
    event->accept();
}

void TMainForm::FormClose()
{
    Timer1->stop();
    SaveSettings();
}

void TMainForm::SaveSettings()
{
    TConfigProblems problems;
    SaveConfiguration(GetShellPlugins(), GetProgramDevices(), GetZarnReg(), problems);
    TMainWindowValues values;
    values.Placement = ToBytes(saveGeometry());
    values.ToolbarLayout = ToBytes(saveState());
    values.OpenDialogFileName = OpenDialog->property("fileName").toString().toStdString();
    values.RecentFiles = GetRecentFiles().Items();
    if (std::string reason; !SaveMainWindowValues(values, &reason))
        problems.push_back(WithSystemReason(
            std::string(TranslateText("Error in program registry", 10465)) + ": \"Main Window\"", reason));
    ReportProblems(problems);
}

void TMainForm::ReportProblems(const std::vector<std::string>& problems)
{
    if (!problems.empty())
        ShowError(DescribeConfigProblems(problems));
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        ShowAppHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::ShowAppHint(const QString& hint)
{
    HintPanel->setText(QString::fromStdString(FormatHintText(hint.toStdString())));
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (OpenDroppedFiles(event->mimeData()))
        event->acceptProposedAction();
}

bool TMainForm::OpenDroppedFiles(const QMimeData* data)
{
    // Only the first file of a drop is opened.
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return false;
    xGraphics::TWaitCursor wait;
    OpenDocumentFile(QFile::encodeName(urls.first().toLocalFile()).toStdString());
    return true;
}
