// Start-up and exit of the main window on empty, damaged and unwritable stores, what a second start
// restores, the captions, hints, help, file drop, the start-up wizard and the exception hook.
#include "app/Configuration.h"
#include "app/ui/AppException.h"
#include "app/ui/DocumentWindows.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/Splash.h"
#include "app/ui/TipsFrame.h"
#include "audio/AudioFileProbe.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/MenuKeys.h"
#include "tests/support/ModalGuard.h"

#include "foundation/Streams.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/WindowPlace.h"
#include "platform/ZarnReg.h"

#include <QAction>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QIODevice>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

using namespace zarn::test;

bool StoreHolds(const char* key, const char* value)
{
    TRegistry registry;
    const bool found = registry.OpenKey(key, false) && registry.ValueExists(value);
    registry.CloseKey();
    return found;
}

const std::string MainWindowKey = std::string(TRegistry::ProgramKey) + "\\Main Window";

TEST_F(ShellTest, StartsAndExitsCleanlyOnAnEmptyStore)
{
    TMainForm& main = Start();
    EXPECT_EQ(main.windowTitle(), "ZARN Kestrum");
    EXPECT_FALSE(main.GetOptionsRead()); // a first run
    EXPECT_TRUE(main.findChild<QTimer*>("Timer1")->isActive());
    EXPECT_TRUE(Exit());
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    EXPECT_TRUE(StoreHolds(TRegistry::ProgramKey, "Options"));
    EXPECT_TRUE(StoreHolds(MainWindowKey.c_str(), "Placement"));
    EXPECT_TRUE(std::filesystem::exists(GetConfigFilePath()));

    // The next start is a normal one.
    EXPECT_TRUE(Start().GetOptionsRead());
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, AMissingDefaultColourSchemeIsReportedAndStartUpGoesOn)
{
    SetProgramFolder(ZARN_SOURCE_DIR "/tests");
    TMainForm& main = Start();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("default.znec"), std::string::npos);
    EXPECT_TRUE(main.findChild<QTimer*>("Timer1")->isActive());
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, StartsAndExitsOnADamagedStore)
{
    std::filesystem::create_directories(TRegistry::DefaultStoreFolder());
    WriteFileBytes(TRegistry::DefaultStoreFile(), {0xff, 0x00, '[', '[', 'O', 'p', 't', '\n', 0x80, '=', 0x01});
    EXPECT_FALSE(Start().GetOptionsRead());
    EXPECT_TRUE(Exit());
    // Whatever the damage was, the next start reads what the exit wrote, or starts afresh.
    Start();
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, StartsAndExitsOnAnUnwritableStoreAndSaysSo)
{
    // The store's folder is a file: nothing can be read or written there, whoever runs the test.
    std::filesystem::create_directories(std::filesystem::path(TRegistry::DefaultStoreFolder()).parent_path());
    WriteFileText(TRegistry::DefaultStoreFolder(), "");
    Start();
    EXPECT_TRUE(Exit());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    // Each with the system's reason on a line of its own.
    const std::string reason = std::string("\n") + std::strerror(ENOTDIR);
    EXPECT_NE(boxes.Shown[0].Text.find("\"Options\"" + reason), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_NE(boxes.Shown[0].Text.find("\"Main Window\"" + reason), std::string::npos) << boxes.Shown[0].Text;
}

TEST_F(ShellTest, ASecondStartRestoresPlacementToolbarAndRecentFiles)
{
    TMainForm& first = Start();
    first.resize(711, 533);
    auto* toolbar = first.findChild<QToolBar*>("Main Tool Bar");
    first.addToolBar(Qt::LeftToolBarArea, toolbar);
    AddToRecentFiles("/music/one.wav");
    AddToRecentFiles("/music/two.mid");
    GetGenData()->StartupWizard = false;
    ASSERT_TRUE(Exit());
    GetRecentFiles().Assign({});
    *GetGenData() = zGenData();

    TMainForm& second = Start();
    EXPECT_EQ(second.size(), QSize(711, 533));
    EXPECT_EQ(second.toolBarArea(second.findChild<QToolBar*>("Main Tool Bar")), Qt::LeftToolBarArea);
    EXPECT_EQ(GetRecentFiles().Items(), (std::vector<std::string>{"/music/two.mid", "/music/one.wav"}));
    EXPECT_FALSE(GetGenData()->StartupWizard);
    second.UpdateMenuItems();
    EXPECT_TRUE(second.doReopenFile->isEnabled());
    EXPECT_TRUE(Exit());
}

// Notes, for each floating bar or panel, whether the main window was on the screen when the bar
// last went on it: the window manager keeps a window that comes later above it.
struct TFloatingShowOrder : QObject {
    std::map<QString, bool> AfterMainWindow; // by the bar's name
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* bar = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && bar && bar->isWindow() &&
            (qobject_cast<QToolBar*>(bar) || qobject_cast<QDockWidget*>(bar))) {
            const TMainForm* main = GetMainForm();
            AfterMainWindow[bar->objectName()] = main && main->windowHandle() && main->windowHandle()->isVisible();
        }
        return false;
    }
};

// Each panel of the main window comes back where it was left: the Tips panel, which start-up makes
// after the main window has read its layout, floating where it was or docked on its side and width,
// and the toolbar floating where it was, on its side, or hidden; a floating one goes on the screen
// after the main window, which would otherwise stand above it. A Tips panel closed in an earlier run
// comes back where it was once its option is on again, also after a run without it.
TEST_F(ShellTest, EveryPanelComesBackWhereItWasLeft)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Built as main builds it: the Tips panel after the main window, before the window shows.
    const auto startWithTips = [this] {
        form = std::make_unique<TMainForm>();
        QDockWidget* tips = ShowStartupTips(form.get());
        form->show();
        Settle();
        return tips;
    };
    const struct {
        const char* What;
        Qt::DockWidgetArea TipsSide; // none: floating
        QRect TipsPlace;             // floating: where; docked: its width
        bool TipsClosed;
        Qt::ToolBarArea BarSide; // none: floating
        QPoint BarPlace;
        bool BarHidden;
    } cases[] = {
        {"floating", Qt::NoDockWidgetArea, {300, 150, 280, 260}, false, Qt::NoToolBarArea, {40, 420}, false},
        {"docked on the left", Qt::LeftDockWidgetArea, {0, 0, 240, 0}, false, Qt::RightToolBarArea, {}, false},
        {"closed, floating", Qt::NoDockWidgetArea, {500, 120, 250, 300}, true, Qt::TopToolBarArea, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        GetGenData()->StartupWizard = false;
        QDockWidget* tips = startWithTips();
        ASSERT_NE(tips, nullptr);
        auto* bar = form->findChild<QToolBar*>("Main Tool Bar");
        if (c.TipsSide == Qt::NoDockWidgetArea) {
            tips->setFloating(true);
            tips->setGeometry(c.TipsPlace);
        } else {
            form->addDockWidget(c.TipsSide, tips);
            form->resizeDocks({tips}, {c.TipsPlace.width()}, Qt::Horizontal);
        }
        if (c.BarSide == Qt::NoToolBarArea) {
            FloatToolBar(bar, c.BarPlace);
            ASSERT_TRUE(bar->isFloating());
            ASSERT_EQ(bar->pos(), c.BarPlace);
        } else {
            form->addToolBar(c.BarSide, bar);
        }
        if (c.BarHidden)
            bar->toggleViewAction()->trigger();
        Settle();
        const int tipsWidth = tips->width();
        const Qt::WindowFlags tipsFlags = tips->windowFlags();
        if (c.TipsClosed) {
            tips->toggleViewAction()->trigger();
            EXPECT_FALSE(GetGenData()->NoteEditor.TipsVisible);
        }
        ASSERT_TRUE(Exit());
        if (c.TipsClosed) {
            // A run without the panel, in which the option is turned on again.
            EXPECT_EQ(ShowStartupTips(&Start()), nullptr);
            GetGenData()->NoteEditor.TipsVisible = true;
            ASSERT_TRUE(Exit());
        }

        TFloatingShowOrder order;
        qApp->installEventFilter(&order);
        tips = startWithTips();
        qApp->removeEventFilter(&order);
        ASSERT_NE(tips, nullptr);
        EXPECT_TRUE(tips->isVisible());
        if (c.TipsSide == Qt::NoDockWidgetArea) {
            EXPECT_TRUE(tips->isFloating());
            // A window of its own as the user's floating made it, which the window manager handles.
            EXPECT_EQ(tips->windowFlags(), tipsFlags);
            EXPECT_EQ(tips->geometry(), c.TipsPlace);
            EXPECT_TRUE(room.contains(tips->frameGeometry()));
            EXPECT_TRUE(order.AfterMainWindow["TipsDock"]);
        } else {
            EXPECT_FALSE(tips->isFloating());
            EXPECT_EQ(form->dockWidgetArea(tips), c.TipsSide);
            EXPECT_NEAR(tips->width(), tipsWidth, 2);
        }
        bar = form->findChild<QToolBar*>("Main Tool Bar");
        EXPECT_EQ(bar->isHidden(), c.BarHidden);
        if (c.BarSide == Qt::NoToolBarArea) {
            EXPECT_TRUE(bar->isFloating());
            EXPECT_EQ(bar->pos(), c.BarPlace);
            EXPECT_TRUE(order.AfterMainWindow["Main Tool Bar"]);
        } else {
            EXPECT_EQ(form->toolBarArea(bar), c.BarSide);
        }
        ASSERT_TRUE(Exit());
        ResetEverything();
    }
}

// A placement as the toolkit keeps it for a window on a screen `screenWidth` wide.
std::vector<uint8_t> PlacementKeptOn(int screenWidth, const QRect& normal, bool maximised)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    const QRect shown = maximised ? QRect(0, 20, screenWidth, screenWidth * 3 / 4 - 20) : normal;
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << shown.adjusted(0, -20, 0, 0) << normal << qint32(0)
        << quint8(maximised ? Qt::WindowMaximized : 0) << quint8(0) << qint32(screenWidth) << shown;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    return {data, data + bytes.size()};
}

// A placement kept on a larger screen, or on a screen that is gone, is fitted onto the work area of
// the screen the window opens on; a maximised window stays maximised, its normal placement fitted,
// and is wholly on the screen when it is restored.
TEST_F(ShellTest, ARestoredPlacementFitsTheScreenItOpensOn)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* What;
        QRect Placement;
        bool Maximised;
    } cases[] = {
        {"larger than the screen",
         {room.left() + 100, room.top() + 80, room.width() + 224, room.height() + 100},
         false},
        {"beyond the screen's right and foot", {room.right() - 100, room.bottom() - 50, 600, 400}, false},
        {"maximised, larger than the screen",
         {room.left() + 50, room.top() + 40, room.width() + 300, room.height() + 200},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TMainForm& first = Start();
        first.setGeometry(c.Placement);
        if (c.Maximised)
            first.showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(Exit());

        TMainForm& second = Start();
        EXPECT_EQ(second.isMaximized(), c.Maximised);
        const QRect normal = second.normalGeometry();
        EXPECT_TRUE(room.contains(normal.marginsAdded(FrameOf(&second))))
            << normal.x() << "," << normal.y() << " " << normal.width() << "x" << normal.height();
        // Shrunk only where it did not fit.
        EXPECT_EQ(normal.width() == c.Placement.width(), c.Placement.width() < room.width());
        second.showNormal();
        Settle();
        EXPECT_TRUE(room.contains(second.frameGeometry()));
        ASSERT_TRUE(Exit());
        ResetEverything();
    }
}

// The toolkit refuses a placement kept on a screen of a very different width: the window still opens
// where it was, maximised if it was, and fitted onto this screen.
TEST_F(ShellTest, APlacementKeptOnAScreenOfAnotherWidthIsRestored)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* What;
        int ScreenWidth;
        QRect Normal;
        bool Maximised;
    } cases[] = {
        {"maximised on a far larger screen",
         room.width() * 9 / 5,
         {100, 80, room.width() + 500, room.height() + 250},
         true},
        {"on a far smaller screen", room.width() / 2, {room.left() + 40, room.top() + 60, 500, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Start();
        ASSERT_TRUE(Exit());
        TMainWindowValues values = LoadMainWindowValues();
        values.Placement = PlacementKeptOn(c.ScreenWidth, c.Normal, c.Maximised);
        ASSERT_TRUE(SaveMainWindowValues(values));

        TMainForm& main = Start();
        EXPECT_EQ(main.isMaximized(), c.Maximised);
        if (!c.Maximised) {
            EXPECT_EQ(main.geometry(), c.Normal);
        }
        main.showNormal();
        Settle();
        EXPECT_TRUE(room.contains(main.frameGeometry()));
        ASSERT_TRUE(Exit());
        ResetEverything();
    }
}

TEST_F(ShellTest, EveryCaptionOfTheTableHasItsTarget)
{
    TMainForm& main = Start();
    EXPECT_TRUE(MissingCaptionTargets(&main, GetMainFormCaptions()).empty());
    EXPECT_EQ(main.doOpenFile->text(), "Open file");
    EXPECT_EQ(main.doOpenFile->statusTip(), "Open Audio, MIDI or Note Editor file");
    EXPECT_EQ(main.doOpenFile->property("category").toString(), "File");
    EXPECT_EQ(main.findChild<QAction*>("FileOpenItem")->text(), "&Open...\tCtrl+O");
    EXPECT_EQ(main.findChild<QMenu*>("File1")->title(), "&File");
    EXPECT_EQ(main.findChild<QObject*>("WavOpenDialog")->property("title").toString(), "Open Original File");
    EXPECT_EQ(main.doOpenFile->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F3)}));
    EXPECT_EQ(main.doHelpShow->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_FALSE(main.findChild<QMenu*>("Research1")->menuAction()->isVisible());
    // Commands whose windows are not there yet are disabled.
    EXPECT_FALSE(main.doRecordWave->isEnabled());
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, HintsShowInTheStatusBar)
{
    TMainForm& main = Start();
    QStatusTipEvent tip(QString(400, QLatin1Char('h')) + QStringLiteral("\nsecond line"));
    QApplication::sendEvent(&main, &tip);
    EXPECT_EQ(main.findChild<QLabel*>("HintPanel")->text(), QString(299, QLatin1Char('h')));
    QStatusTipEvent shortTip(QStringLiteral("Open\nfile"));
    QApplication::sendEvent(&main, &shortTip);
    EXPECT_EQ(main.findChild<QLabel*>("HintPanel")->text(), "Open file");
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, HelpShowsOurPagesByContext)
{
    TMainForm& main = Start();
    main.ShowHelp(10200);
    THelpWindow* help = main.GetHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->GetBrowser()->source().toString().endsWith("quickstart.html"));
    EXPECT_TRUE(help->GetBrowser()->toPlainText().contains("Quick start"));
    for (int context : {0, 10100, 10250, 10630}) {
        main.ShowHelp(context);
        EXPECT_GT(help->GetBrowser()->toPlainText().size(), 100) << context;
    }
    // The help topics command shows the contents.
    main.doHelpShow->trigger();
    EXPECT_TRUE(help->GetBrowser()->source().toString().endsWith("index.html"));
    // Dialogs ask for their topics through the message boxes' help hook.
    ShowHelpContext(10630);
    EXPECT_TRUE(help->GetBrowser()->source().toString().endsWith("mainwindow.html"));
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, HelpAskedFromAModalDialogCanBeUsedWhileTheDialogIsOpen)
{
    TMainForm& main = Start();
    // A window the open dialog blocks is told so; the help window must not be.
    class TBlockWatch : public QObject {
    public:
        int Blocked = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::WindowBlocked)
                ++Blocked;
            return false;
        }
    } watch;
    for (int round = 0; round < 2; ++round) {
        QDialog dialog(&main);
        dialog.setObjectName("AskingDialog");
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ShowHelpContext(10630);
            THelpWindow* help = main.GetHelpWindow();
            ASSERT_NE(help, nullptr);
            help->installEventFilter(&watch);
            QApplication::processEvents();
            EXPECT_TRUE(help->isVisible());
            EXPECT_FALSE(help->testAttribute(Qt::WA_WState_Hidden));
            ran = true;
            dialog.reject();
        });
        watch.Blocked = 0;
        zarn::test::TArrangedModal arranged("AskingDialog");
        dialog.exec();
        EXPECT_TRUE(ran);
        EXPECT_EQ(watch.Blocked, 0) << round;
    }
    // Without a dialog the help belongs to the main window again, and stands above it.
    main.ShowHelp(10200);
    ASSERT_NE(main.GetHelpWindow(), nullptr);
    EXPECT_TRUE(main.GetHelpWindow()->isVisible());
    EXPECT_EQ(main.GetHelpWindow()->parentWidget(), &main);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, ADropOpensOnlyTheFirstFile)
{
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& path) { opened.push_back(path); });
    TMainForm& main = Start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/music/a.wav"), QUrl::fromLocalFile("/music/b.mid"),
                  QUrl::fromLocalFile("/music/c.zne")});
    EXPECT_TRUE(main.acceptDrops());
    EXPECT_TRUE(main.OpenDroppedFiles(&data));
    EXPECT_EQ(opened, std::vector<std::string>{"/music/a.wav"});
    QMimeData text;
    text.setText("not a file");
    EXPECT_FALSE(main.OpenDroppedFiles(&text));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, CommandLineFilesOpenAndKeepTheWizardAway)
{
    int wizards = 0;
    GetShellCommands().RunStartupWizard = [&] { ++wizards; };
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& path) { opened.push_back(path); });
    const std::string file = GetUserDataFolder() + "/song.mid";
    std::filesystem::create_directories(GetUserDataFolder());
    WriteFileText(file, "x");
    Start({file});
    QTest::qWait(400);
    EXPECT_EQ(opened, std::vector<std::string>{file});
    EXPECT_EQ(wizards, 0);
    EXPECT_TRUE(Exit());
}

// With the program's own road: a pipe or folder, named on the command line or chosen in File → Open,
// is refused with its reason; nothing opens it, so nothing waits for a writer.
TEST_F(ShellTest, PipesAndFoldersAreRefusedOnTheCommandLineAndInTheOpenCommand)
{
    InstallAudioFileProbe();
    WireDocumentRoad();
    TempDir files;
    TFifoGuard pipe(files.file("pipe.wav"));
    std::filesystem::create_directory(files.file("folder.mid"));
    const std::string missing = files.file("missing.mid");
    TMainForm& main = Start({pipe.Path(), files.file("folder.mid"), missing});
    QTest::qWait(300);
    ASSERT_EQ(boxes.Shown.size(), 1u); // one message for all three
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening file");
    EXPECT_EQ(boxes.Shown[0].Text,
              "These files named on the command line were not opened:\n" + pipe.Path() +
                  " - This is not a regular file (a pipe, device or socket); it is not "
                  "opened\n" +
                  files.file("folder.mid") + " - This is a folder, not a file\n" + missing + " - File does not exist");

    std::string chosen;
    const TOpenDialogRunner previous =
        SetOpenDialogRunner([&chosen](QWidget*, const std::string&, const std::string&, const std::string&,
                                      const std::string&) { return chosen; });
    for (const auto& [path, text] :
         {std::pair{pipe.Path(),
                    std::string("This is not a regular file (a pipe, device or socket); it is not opened")},
          std::pair{files.file("folder.mid"), std::string("This is a folder, not a file")}}) {
        boxes.Shown.clear();
        chosen = path;
        main.doOpenFile->trigger();
        ASSERT_EQ(boxes.Shown.size(), 1u) << path;
        EXPECT_EQ(boxes.Shown[0].Text, text + "\n" + path);
    }
    SetOpenDialogRunner(previous);
    EXPECT_TRUE(main.findChild<QMdiArea*>()->subWindowList().isEmpty());
    EXPECT_FALSE(pipe.Blocked());
    EXPECT_TRUE(Exit());
}

// With the program's own road: the message about the one file of the command line, and about a file
// chosen in File → Open, names the file; links that lead round in a circle say so.
TEST_F(ShellTest, TheMessageAboutTheOneFileOfTheCommandLineNamesIt)
{
    InstallAudioFileProbe();
    WireDocumentRoad();
    TempDir files;
    WriteFileBytes(files.file("cut.wav"), {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't'});
    TMainForm& main = Start({files.file("cut.wav")});
    QTest::qWait(300);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening file");
    EXPECT_TRUE(boxes.Shown[0].Text.ends_with("\n" + files.file("cut.wav"))) << boxes.Shown[0].Text;

    std::filesystem::create_symlink("b.wav", files.file("a.wav"));
    std::filesystem::create_symlink("a.wav", files.file("b.wav"));
    const TOpenDialogRunner previous =
        SetOpenDialogRunner([&files](QWidget*, const std::string&, const std::string&, const std::string&,
                                     const std::string&) { return files.file("a.wav"); });
    boxes.Shown.clear();
    main.doOpenFile->trigger();
    SetOpenDialogRunner(previous);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "The file cannot be read (too many symbolic links, or links in a circle)\n" + files.file("a.wav"));
    SetAudioFileProbe(nullptr);
    EXPECT_TRUE(Exit());
}

// The splash stays on top of every window, so a message of start-up (a file of the command line
// that is missing or a pipe) would open under it: the splash is gone before the first box shows.
// Real boxes, in the order the program shows its windows.
TEST_F(ShellTest, TheSplashIsGoneBeforeAStartUpMessageShows)
{
    InstallAudioFileProbe();
    WireDocumentRoad();
    TempDir files;
    TFifoGuard pipe(files.file("pipe.mid"));
    auto arranged = ArrangeModal("QMessageBox");
    TQtMessageBoxes realBoxes;
    int answered = 0, underSplash = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<TLogoForm*>(window) && window->isVisible())
                ++underSplash;
        ++answered;
        box->accept();
    });
    watch.start();
    form = std::make_unique<TMainForm>(std::vector<std::string>{files.file("missing.mid"), pipe.Path()});
    realBoxes.SetMainWindow(form.get());
    ShowMainWindowWithSplash(form.get());
    QPointer<TLogoForm> splash;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* logo = qobject_cast<TLogoForm*>(window))
            splash = logo;
    form->OpenCommandLineDocuments(); // as the program's event loop does once it runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 1; }, 5000));
    EXPECT_EQ(underSplash, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 1000)) << "the splash is freed";
    EXPECT_FALSE(pipe.Blocked());
    watch.stop();
    EXPECT_TRUE(Exit());
}

// Set in the environment of the process that runs the program as main does: how the user quits
// while the file of the command line opens ("close" the main window, or "Ctrl+Q").
constexpr const char* QuitVariable = "ZARN_TEST_QUIT_WHILE_OPENING";
// And how many files the command line names ("1" when not set).
constexpr const char* FilesVariable = "ZARN_TEST_COMMAND_LINE_FILES";

// Notes each window that was painted.
struct TPaintedWindows : QObject {
    TPaintedWindows() { qApp->installEventFilter(this); }
    ~TPaintedWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            Windows.insert(static_cast<QWidget*>(watched)->window());
        return false;
    }
    std::set<QWidget*> Windows;
};

// The program's run as main runs it, in a process of its own: the first file named on the command
// line opens from the running event loop, with every window on the screen painted and the wait cursor
// up, and the user's quit during the open ends the loop once the file is open, with no other file
// of the command line opened.
TEST_F(ShellTest, TheCommandLineRoadInItsOwnProcess)
{
    const char* quit = std::getenv(QuitVariable);
    if (!quit)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    GetShellCommands().RunStartupWizard = [] {};
    TempDir files;
    std::vector<std::string> arguments;
    const int count = std::getenv(FilesVariable) ? std::atoi(std::getenv(FilesVariable)) : 1;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(files.file(i == 0 ? "song.zne" : "song" + std::to_string(i) + ".zne"));
        WriteFileText(arguments.back(), "notes");
    }
    TPaintedWindows painted;
    int opened = 0;
    SetDocumentOpener([&](const std::string& path) {
        ++opened;
        EXPECT_EQ(path, files.file("song.zne"));
        EXPECT_EQ(QThread::currentThread()->loopLevel(), 1) << "opened from the running event loop";
        int windows = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) {
                ++windows;
                EXPECT_TRUE(window->windowHandle()->isExposed()) << window->objectName().toStdString();
                EXPECT_TRUE(painted.Windows.contains(window)) << window->objectName().toStdString();
            }
        EXPECT_EQ(windows, 2) << "the main window and the splash";
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // What the user does while the file opens waits, as the window system's input does, for the
        // program to turn to its events again: then a timer that is due fires.
        TMainForm* main = form.get();
        auto* input = new QTimer(main);
        input->setSingleShot(true);
        input->setInterval(0);
        QObject::connect(input, &QTimer::timeout, main, [main, ctrlQ = std::string(quit) == "Ctrl+Q"] {
            if (ctrlQ) {
                QApplication::setActiveWindow(main);
                QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
            } else {
                main->close(); // the close button
            }
        });
        input->start();
    });
    form = std::make_unique<TMainForm>(arguments);
    EXPECT_EQ(RunMainWindow(*form), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(boxes.Shown.empty());
}

// A quit asked for while the first file of the command line opens ends the program, and of several
// files none opens after it.
TEST(CommandLineStart, AQuitAskedForWhileTheFilesOpenEndsTheProgramAndOpensNoOther)
{
    if (std::getenv(QuitVariable))
        GTEST_SKIP();
    for (const char* files : {"1", "4"}) {
        for (const char* quit : {"close", "Ctrl+Q"}) {
            TempDir root;
            EXPECT_EQ(RunTestInOwnProcess("ShellTest.TheCommandLineRoadInItsOwnProcess",
                                          {std::string(QuitVariable) + "=" + quit,
                                           std::string(FilesVariable) + "=" + files, "XDG_DATA_HOME=" + root.file("data"),
                                           "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                                          std::chrono::seconds(60)),
                      0)
                << files << " file(s), " << quit << " (-1: the program did not end)";
        }
    }
}

TEST_F(ShellTest, TheWizardStartsOnceOnTheFirstTick)
{
    int wizards = 0;
    GetShellCommands().RunStartupWizard = [&] { ++wizards; };
    Start();
    QTest::qWait(500); // three ticks
    EXPECT_EQ(wizards, 1);
    EXPECT_TRUE(Exit());

    // Stored options with the wizard off: it never starts by itself.
    GetGenData()->StartupWizard = false;
    TConfigProblems problems;
    SaveConfiguration(GetShellPlugins(), GetShellDevices(), GetZarnReg(), problems);
    *GetGenData() = zGenData();
    wizards = 0;
    Start();
    QTest::qWait(400);
    EXPECT_EQ(wizards, 0);
    EXPECT_TRUE(Exit());
}

// The help window opens wholly inside the work area of its screen, centred, shrunk when needed.
TEST(HelpWindowPlace, FitsTheWorkArea)
{
    const struct {
        QSize Wanted;
        QRect Area;
        QRect Placed;
    } cases[] = {
        {{640, 520}, {0, 0, 1600, 1000}, {480, 240, 640, 520}},
        {{640, 520}, {0, 30, 800, 450}, {80, 46, 640, 418}},
        {{640, 520}, {1600, 0, 600, 400}, {1616, 16, 568, 368}},
    };
    for (const auto& c : cases) {
        const QRect placed = FitWindowToScreen(c.Wanted, c.Area);
        EXPECT_EQ(placed, c.Placed);
        EXPECT_TRUE(c.Area.contains(placed));
    }
}

// File dialogs without a folder of their own start in the user's music folder, or at home.
TEST(FileDialogFolder, StartsInTheMusicFolderOrAtHome)
{
    // Folders are made and removed: only in the home folder the test run gives each test program.
    if (!QDir::homePath().startsWith(QStringLiteral(ZARN_BINARY_DIR)))
        GTEST_SKIP() << "runs with the home folder of the test environment only";
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    ASSERT_TRUE(music.startsWith(QDir::homePath()));
    QDir(music).removeRecursively();
    EXPECT_EQ(DefaultDialogFolder(), QDir::homePath().toStdString());
    ASSERT_TRUE(QDir().mkpath(music));
    EXPECT_EQ(DefaultDialogFolder(), music.toStdString());
    QDir(music).removeRecursively();
}

// A name typed without an extension in a save dialog takes the extension of the kind of file the
// filter chosen stands for ("Save as MIDI" of a note document), else the dialog's default one.
TEST(FileDialogFolder, ASaveAddsTheExtensionOfTheChosenKindOfFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string name = folder.filePath(QStringLiteral("song")).toStdString();
    const struct {
        const char* Filter;
        const char* Chosen;
    } cases[] = {
        {"MIDI Files (*.mid)", "song.mid"},
        {"All Files (*.*)", "song.zne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        bool accepted = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                    dialog->selectNameFilter(QString::fromLatin1(c.Filter));
                    static_cast<QDialog*>(dialog)->accept(); // as its Save button does
                    accepted = true;
                }
        });
        const std::string chosen =
            RunSaveFileDialog(nullptr, "Save MIDI File", "MIDI Files (*.mid)|*.mid|All Files (*.*)|*.*", "zne", name);
        ASSERT_TRUE(accepted);
        EXPECT_EQ(chosen, folder.filePath(QString::fromLatin1(c.Chosen)).toStdString());
    }
}

TEST_F(ShellTest, ExceptionsReachingTheApplicationAreShown)
{
    TMainForm& main = Start();
    AppException(std::make_exception_ptr(std::runtime_error("Something broke")));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Something broke");
    AppException(std::make_exception_ptr(42));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text, "Unknown Error");

    // A damaged layout closes the active document window and removes the editor's layout.
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string(TRegistry::ProgramKey) + "\\NE Dock", true));
        registry.WriteInteger("Width", 1);
        registry.CloseKey();
    }
    OpenDummy("Take");
    main.GetMdiArea()->setActiveSubWindow(main.GetMdiArea()->subWindowList().first());
    boxes.Answer(mrNo); // the window's own save question
    AppException(std::make_exception_ptr(EDamagedLayout("no parent window")));
    Settle();
    EXPECT_TRUE(main.GetMdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(boxes.Shown.back().Text, "Program registry was damaged. Restart the application, please.");
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(std::string(TRegistry::ProgramKey) + "\\NE Dock"));
    EXPECT_TRUE(Exit());
}

// The main window's keys where the keyboard is in the main window just started and after a click in
// each of its areas: Ctrl+O and F3 ask for a file, Ctrl+R records, Ctrl+T starts the real-time
// recognition, F1 shows help, Ctrl+Q ends the program.
TEST_F(ShellTest, TheMainWindowsKeysWorkWhereverTheKeyboardIsAfterStartAndClicks)
{
    enum TPlace { Started, WorkArea, TipsPanel, ToolBar, StatusBar };
    enum TEffect { AsksForAFile, Records, StartsRealTime, ShowsHelp, Exits };
    const char* const placeNames[] = {"started", "work area clicked", "tips panel clicked", "tool bar clicked",
                                      "status bar clicked"};
    std::map<TEffect, int> done;
    GetShellCommands().RecordAndOpenWave = [&done] { ++done[Records]; };
    GetShellCommands().StartRealTimeRecognition = [&done] { ++done[StartsRealTime]; };
    const TOpenDialogRunner previous = SetOpenDialogRunner(
        [&done](QWidget*, const std::string&, const std::string&, const std::string&, const std::string&) {
            ++done[AsksForAFile];
            return std::string();
        });
    for (const TPlace place : {Started, WorkArea, TipsPanel, ToolBar, StatusBar})
        for (const auto& [keys, effect] :
             std::initializer_list<std::pair<const char*, TEffect>>{{"Ctrl+O", AsksForAFile},
                                                                    {"F3", AsksForAFile},
                                                                    {"Ctrl+R", Records},
                                                                    {"Ctrl+T", StartsRealTime},
                                                                    {"F1", ShowsHelp},
                                                                    {"Ctrl+Q", Exits}}) {
            SCOPED_TRACE(std::string(placeNames[place]) + ", " + keys);
            if (!form) {
                Start();
                // As the program starts: with the tips panel.
                GetGenData()->NoteEditor.TipsVisible = true;
                ASSERT_NE(ShowStartupTips(form.get()), nullptr);
                Settle();
            }
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            switch (place) {
            case WorkArea:
                ClickAt(form->GetMdiArea()->viewport(), form->GetMdiArea()->viewport()->rect().center());
                break;
            case TipsPanel: {
                auto* tips = form->findChild<QTextBrowser*>(QStringLiteral("htmlResTips"));
                ASSERT_NE(tips, nullptr);
                ASSERT_TRUE(tips->isVisible());
                ClickAt(tips->viewport(), QPoint(tips->viewport()->width() - 3, tips->viewport()->height() - 3));
                break;
            }
            case ToolBar: {
                auto* bar = form->findChild<QToolBar*>(QStringLiteral("Main Tool Bar"));
                ASSERT_NE(bar, nullptr);
                ClickAt(bar, QPoint(bar->width() - 3, bar->height() / 2));
                break;
            }
            case StatusBar:
                ClickAt(form->statusBar(), form->statusBar()->rect().center());
                break;
            default:
                break;
            }
            Settle();
            ASSERT_EQ(KeyboardPlace()->window(), form.get());
            done.clear();
            PressWhereTheKeyboardIs(keys);
            Settle();
            for (const TEffect each : {AsksForAFile, Records, StartsRealTime})
                EXPECT_EQ(done[each], each == effect ? 1 : 0) << each;
            THelpWindow* help = form->GetHelpWindow();
            EXPECT_EQ(help && help->isVisible(), effect == ShowsHelp);
            if (help)
                help->hide();
            EXPECT_EQ(form->isVisible(), effect != Exits);
            if (effect == Exits)
                form.reset();
            EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
        }
    SetOpenDialogRunner(previous);
}

} // namespace
