// The main window's commands with real document windows: which commands are enabled for which
// active window, the recent-files and window lists, the merge of a document window's menus after
// "&File", the window arrangements and the large-icon switch of the toolbar.
#include "app/WindowArrangement.h"
#include "foundation/ui/MessageBoxes.h"
#include "tests/app/ui/ShellFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

using namespace zarn::test;

// A document window that cannot be saved, with a menu bar of its own.
class TLockedWindow : public TDummyWindow {
public:
    explicit TLockedWindow(TPtr<TWinData> document) : TDummyWindow(std::move(document))
    {
        auto* bar = new QMenuBar(this);
        bar->addMenu(QStringLiteral("&Edit"));
        bar->addMenu(QStringLiteral("&View"));
    }
    bool CanSave() override { return false; }
    bool CanSaveAsMIDI() override { return false; }
};

QStringList MenuTitles(TMainForm& form)
{
    QStringList titles;
    for (QAction* item : form.menuBar()->actions())
        if (item->isVisible())
            titles << item->text();
    return titles;
}

QMenu* Menu(TMainForm& form, const char* name)
{
    return form.findChild<QMenu*>(QString::fromLatin1(name));
}

// The texts of a menu's entries after it was about to show.
QStringList Entries(QMenu* menu)
{
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* entry : menu->actions())
        if (!entry->isSeparator())
            texts << entry->text();
    return texts;
}

// A menu entry's text as the menu shows it: "&&" is one "&", a lone "&" marks the next character
// as the entry's shortcut and is not shown.
QString Shown(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return shown;
}

TEST_F(ShellTest, FileCommandsFollowTheActiveWindow)
{
    TMainForm& main = Start();
    struct TRow {
        const char* window; // "" none, "midi", "locked", "editor"
        bool close, save, saveAsMidi, editorCommands;
    };
    const TRow rows[] = {
        {"", false, false, false, false},
        {"midi", true, true, true, false},
        {"locked", true, false, false, false},
        {"editor", true, true, true, true},
    };
    for (const TRow& row : rows) {
        const std::string kind = row.window;
        if (kind == "midi")
            OpenDummy("Song");
        else if (kind == "editor")
            OpenDummy("Piece", WINDATA_NOTE_EDITOR);
        else if (kind == "locked") {
            main.AddDocumentWindow(new TLockedWindow(NewDummyData("Locked")));
            Settle();
        }
        main.UpdateMenuItems();
        EXPECT_EQ(main.doCloseFile->isEnabled(), row.close) << kind;
        EXPECT_EQ(main.doSave->isEnabled(), row.save) << kind;
        EXPECT_EQ(main.doSaveAs->isEnabled(), row.save) << kind;
        EXPECT_EQ(main.doSaveAsMIDI->isEnabled(), row.saveAsMidi) << kind;
        EXPECT_EQ(main.doCustomizeNoteEditorToolbars->isVisible(), row.editorCommands) << kind;
        EXPECT_EQ(main.doNEColors->isVisible(), row.editorCommands) << kind;
        EXPECT_TRUE(main.doOpenFile->isEnabled());
    }
    EXPECT_EQ(main.windowTitle(), "ZARN Kestrum");
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, RecentFilesHoldSevenAndReopenThroughTheOpenRoad)
{
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& path) { opened.push_back(path); });
    TMainForm& main = Start();
    main.UpdateMenuItems();
    QMenu* reopen = Menu(main, "dxReopenBarSubItem");
    EXPECT_FALSE(main.doReopenFile->isEnabled());
    EXPECT_FALSE(reopen->menuAction()->isEnabled());
    for (int i = 1; i <= 9; ++i)
        AddToRecentFiles("/music/take" + std::to_string(i) + ".wav");
    main.UpdateMenuItems();
    EXPECT_TRUE(reopen->menuAction()->isEnabled());
    const QStringList entries = Entries(reopen);
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.front(), "/music/take9.wav");
    reopen->actions().at(1)->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{"/music/take8.wav"});
    EXPECT_TRUE(Exit());
}

// File names of 255 bytes (the most a folder holds) keep the menu narrow: their entries are shortened
// in the middle, show the whole path as their tip, and still open the whole path.
TEST_F(ShellTest, LongRecentFilesAreShortenedInTheMiddleAndShownWholeAsTheirTips)
{
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& path) { opened.push_back(path); });
    TMainForm& main = Start();
    std::string plain, accented = "\xC3\x9C"; // Ü, then ä: two bytes each
    while (plain.size() < 251)
        plain += "Aufnahme";
    plain.resize(251);
    while (accented.size() + 2 <= 250)
        accented += "\xC3\xA4";
    const std::string paths[] = {"/home/user/Musik/" + plain + ".wav", "/home/user/Musik/" + accented + "x.wav",
                                 "/music/short.wav"};
    ASSERT_EQ(plain.size() + 4, 255u);
    ASSERT_EQ(accented.size() + 5, 255u);
    for (const std::string& path : paths)
        AddToRecentFiles(path);

    QMenu* reopen = Menu(main, "dxReopenBarSubItem");
    EXPECT_TRUE(reopen->toolTipsVisible());
    emit reopen->aboutToShow();
    const QList<QAction*> entries = reopen->actions();
    ASSERT_EQ(entries.size(), 3);
    const int width = main.ReopenEntryWidth();
    EXPECT_LE(width, main.screen()->availableGeometry().width() / 2);
    const QFontMetrics metrics(reopen->font());
    for (int i = 0; i < 3; ++i) {
        const QString whole = QString::fromStdString(paths[2 - i]); // the newest first
        const QString shown = entries[i]->text();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        const QString tip = entries[i]->toolTip();
        EXPECT_EQ(QString(tip).remove(BreakMark), whole);
        // The tip's lines, broken where they end, are no wider than the entry.
        EXPECT_LE(
            QFontMetrics(QToolTip::font()).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, tip).width(),
            width);
        if (i == 0) {
            EXPECT_EQ(shown, whole);
        } else {
            EXPECT_TRUE(shown.startsWith("/home/user/Musik/") && shown.endsWith(".wav") && shown.contains(u'\u2026'));
        }
    }
    entries[2]->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{paths[0]});
    EXPECT_TRUE(Exit());
}

// Names with "&" show as they are in File → Reopen, whole or shortened in the middle, and in the
// window list; choosing one opens its own path.
TEST_F(ShellTest, NamesWithAmpersandsShowAsTheyAreInTheReopenMenuAndTheWindowList)
{
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& path) { opened.push_back(path); });
    TMainForm& main = Start();
    std::string longName;
    while (longName.size() < 240)
        longName += "Tom & Jerry & more ";
    const std::string paths[] = {"/music/" + longName + "end.mid", "/music/Tom & Jerry & more.mid"};
    for (const std::string& path : paths)
        AddToRecentFiles(path);

    QMenu* reopen = Menu(main, "dxReopenBarSubItem");
    emit reopen->aboutToShow();
    const QList<QAction*> entries = reopen->actions();
    ASSERT_EQ(entries.size(), 2);
    for (QAction* entry : entries)
        EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty()) << entry->text().toStdString();
    EXPECT_EQ(Shown(entries[0]->text()).toStdString(), paths[1]);
    // The shortened entry is the whole path with its middle cut out, no "&&" parted.
    const QString shortened = Shown(entries[1]->text());
    const QString expected =
        QFontMetrics(reopen->font())
            .elidedText(QString::fromStdString(paths[0]), Qt::ElideMiddle, main.ReopenEntryWidth());
    EXPECT_EQ(shortened.toStdString(), expected.toStdString());
    EXPECT_TRUE(shortened.startsWith("/music/Tom & Jerry & more") && shortened.endsWith("& more end.mid") &&
                shortened.contains(u'\u2026'))
        << shortened.toStdString();
    entries[0]->trigger();
    entries[1]->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{paths[1], paths[0]}));

    OpenDummy("Tom & Jerry & more");
    emit Menu(main, "dxWindow")->aboutToShow();
    const QAction* window = Menu(main, "dxWindow")->actions().last();
    EXPECT_EQ(Shown(window->text()).toStdString(), "Unsaved \"Tom & Jerry & more.mid\" #1");
    EXPECT_TRUE(QKeySequence::mnemonic(window->text()).isEmpty());
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, TheWindowListShowsShortCaptionsAndBringsAWindowBack)
{
    TMainForm& main = Start();
    TDummyWindow* first = OpenDummy("AVeryLongNameForARecordingThatGoesOnAndOnForever");
    OpenDummy("Short");
    const QStringList entries = Entries(Menu(main, "dxWindow"));
    ASSERT_GE(entries.size(), 7);
    const QStringList windows = entries.mid(entries.size() - 2);
    for (const QString& text : windows)
        EXPECT_LE(text.size(), 40) << text.toStdString();
    EXPECT_TRUE(windows[0].startsWith("Unsaved \"AVeryLong")) << windows[0].toStdString();
    EXPECT_EQ(windows[1], "Unsaved \"Short.mid\" #2");
    QAction* shortEntry = Menu(main, "dxWindow")->actions().last();
    EXPECT_TRUE(shortEntry->isChecked());

    // A minimised window chosen from the list comes back in the normal state.
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(first->parentWidget());
    sub->showMinimized();
    Entries(Menu(main, "dxWindow"));
    QList<QAction*> items = Menu(main, "dxWindow")->actions();
    items[items.size() - 2]->trigger();
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_EQ(main.GetMdiArea()->activeSubWindow(), sub);

    // Minimise all, then tile: the windows sit side by side without overlapping.
    main.findChild<QAction*>("WindowMinimizeItem")->trigger();
    for (QMdiSubWindow* window : main.GetMdiArea()->subWindowList())
        EXPECT_TRUE(window->isMinimized());
    main.findChild<QAction*>("WindowTileItem")->trigger();
    const QList<QMdiSubWindow*> tiled = main.GetMdiArea()->subWindowList();
    ASSERT_EQ(tiled.size(), 2);
    EXPECT_FALSE(tiled[0]->geometry().intersects(tiled[1]->geometry()));
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, TheActiveWindowsMenusFollowFile)
{
    TMainForm& main = Start();
    const QStringList plain = MenuTitles(main);
    EXPECT_EQ(plain, (QStringList{"&File", "&Options", "&Window", "&Help"}));
    auto* locked = new TLockedWindow(NewDummyData("Locked"));
    main.AddDocumentWindow(locked);
    Settle();
    EXPECT_EQ(MenuTitles(main), (QStringList{"&File", "&Edit", "&View", "&Options", "&Window", "&Help"}));
    EXPECT_TRUE(locked->findChild<QMenuBar*>()->isHidden());
    // Another window without menus takes them away; coming back brings them again.
    TDummyWindow* other = OpenDummy("Song");
    EXPECT_EQ(MenuTitles(main), plain);
    main.GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(locked->parentWidget()));
    Settle();
    EXPECT_EQ(MenuTitles(main).size(), 6);
    // Closing the window removes its menus.
    boxes.Answer(mrNo);
    qobject_cast<QMdiSubWindow*>(locked->parentWidget())->close();
    Settle();
    EXPECT_EQ(MenuTitles(main), plain);
    (void)other;
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, ArrangePutsTheAudioWindowOnTopAndTheOthersBelow)
{
    TMainForm& main = Start();
    main.resize(1000, 900);
    Settle();
    TDummyWindow* audio = OpenDummy("Take", WINDATA_AUDIO);
    OpenDummy("One");
    OpenDummy("Two");
    // A docked panel beside the workspace, as the tips panel stands.
    auto* panel = new QDockWidget(&main);
    panel->setObjectName(QStringLiteral("TestPanel"));
    panel->setWidget(new QWidget(panel));
    panel->widget()->setMinimumWidth(250);
    main.addDockWidget(Qt::RightDockWidgetArea, panel);
    Settle();
    const int width = main.GetMdiArea()->viewport()->width();
    const int height = main.GetMdiArea()->viewport()->height();
    ASSERT_LT(width, main.width() - 250);
    main.doCustomArrange->trigger();
    Settle();
    const QRect top = audio->parentWidget()->geometry();
    EXPECT_EQ(top, QRect(0, 0, width - 5, height / 2));
    for (QMdiSubWindow* sub : main.GetMdiArea()->subWindowList()) {
        if (sub == audio->parentWidget())
            continue;
        EXPECT_GE(sub->geometry().top(), height / 2);
        EXPECT_LE(sub->geometry().right(), width);
    }
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(ShellTest, LargeIconsSwitchAtOnceAndAreKeptInTheOptions)
{
    TMainForm& main = Start();
    EXPECT_FALSE(main.IsLargeIcons());
    bool checked = false;
    QTimer::singleShot(0, [&] {
        // The dialog that waits, not another window left on the screen.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            auto* box = dialog->findChild<QCheckBox*>();
            box->click();
            checked = box->isChecked();
            dialog->reject();
        }
    });
    main.doCustomizeMainMenuToolbars->trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(main.IsLargeIcons());
    EXPECT_EQ(main.findChild<QToolBar*>("Main Tool Bar")->iconSize(), QSize(32, 32));
    EXPECT_TRUE(GetGenData()->LargeIcons);
    EXPECT_TRUE(Exit());
}

// "Large Icons" of the general options, applied with OK, changes the main toolbar there and then.
TEST_F(ShellTest, LargeIconsOfTheGeneralOptionsChangeTheToolbarAtOnce)
{
    WireProgramWithoutWizard();
    TMainForm& main = Start();
    ASSERT_FALSE(main.IsLargeIcons());
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            auto* box = dialog && dialog->isVisible() ? dialog->findChild<QCheckBox*>("CBoxBigIcons") : nullptr;
            if (!box)
                continue;
            box->click();
            dialog->findChild<QPushButton*>("OKBtn")->click();
            clicked = true;
        }
    });
    GetShellCommands().ShowGeneralOptions();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(GetGenData()->LargeIcons);
    EXPECT_TRUE(main.IsLargeIcons());
    QToolBar* bar = main.findChild<QToolBar*>("Main Tool Bar");
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    // Every button's picture as the style draws it, a disabled one's too (the mixer's, without a
    // volume control), fills the large size.
    main.doShowMixer->setEnabled(false);
    int buttons = 0;
    for (QAction* action : bar->actions())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            button && !action->icon().isNull()) {
            SCOPED_TRACE(action->objectName().toStdString());
            const QIcon::Mode mode = action->isEnabled() ? QIcon::Normal : QIcon::Disabled;
            const QSize shown = action->icon().pixmap(button->iconSize(), mode).size();
            EXPECT_EQ(std::max(shown.width(), shown.height()), 32);
            ++buttons;
        }
    EXPECT_EQ(buttons, 11);
    EXPECT_TRUE(Exit());
}

} // namespace
