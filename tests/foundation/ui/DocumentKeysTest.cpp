// The current document window's keys reach it while the keyboard is in a floating bar or panel that
// belongs with it, or in the main window outside it; never a document that is not the current one,
// never past a modal dialog or an open menu, never two commands at once.
#include "foundation/ui/DocumentKeys.h"
#include "tests/support/MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace zarn::test;

QAction* KeyedAction(QWidget* owner, const char* name, const QList<QKeySequence>& keys, Qt::ShortcutContext context)
{
    auto* action = new QAction(QString::fromLatin1(name), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    owner->addAction(action);
    return action;
}

QToolBar* Bar(QMainWindow* window, const char* name)
{
    auto* bar = new QToolBar(QString::fromLatin1(name), window);
    bar->setObjectName(QString::fromLatin1(name));
    bar->addAction(new QAction(QStringLiteral("Play"), bar));
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QDockWidget* Panel(QMainWindow* window, const char* name)
{
    auto* panel = new QDockWidget(QString::fromLatin1(name), window);
    panel->setObjectName(QString::fromLatin1(name));
    auto* content = new QWidget(panel);
    auto* button = new QPushButton(QStringLiteral("Next"), content);
    button->setObjectName(QStringLiteral("button"));
    panel->setWidget(content);
    window->addDockWidget(Qt::RightDockWidgetArea, panel);
    return panel;
}

// A document window as the note editor is one: a main window of its own in the workspace with a bar
// and a panel, its keys bound to it and its children; and as the MIDI window is one: keys of the
// window in the workspace.
struct TDocument {
    QMdiSubWindow* Sub = nullptr;
    QMainWindow* Window = nullptr;
    QWidget* Notes = nullptr;
    QToolBar* Bar = nullptr;
    QDockWidget* Panel = nullptr;
    QAction* Bound = nullptr; // F5, E
    QAction* Own = nullptr;   // Ctrl+Return
};

class DocumentKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        RouteKeysToCurrentDocument();
        main.setObjectName(QStringLiteral("main"));
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        open = KeyedAction(&main, "open", {QKeySequence(Qt::CTRL | Qt::Key_O)}, Qt::WindowShortcut);
        mainBar = Bar(&main, "main bar");
        tips = Panel(&main, "tips");
        // The panel's own command on a key a document has too.
        tipsOwn = KeyedAction(tips->widget(), "tipsOwn", {QKeySequence(Qt::Key_E)}, Qt::WidgetWithChildrenShortcut);
        for (size_t i = 0; i < docs.size(); ++i) {
            TDocument& d = docs[i];
            d.Window = new QMainWindow;
            d.Window->setObjectName(QStringLiteral("document %1").arg(i));
            d.Notes = new QWidget(d.Window);
            d.Notes->setFocusPolicy(Qt::StrongFocus);
            d.Window->setCentralWidget(d.Notes);
            d.Bar = Bar(d.Window, "document bar");
            d.Panel = Panel(d.Window, "document panel");
            d.Bound = KeyedAction(d.Window, "bound", {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_E)},
                                  Qt::WidgetWithChildrenShortcut);
            d.Own = KeyedAction(d.Window, "own", {QKeySequence(Qt::CTRL | Qt::Key_Return)}, Qt::WindowShortcut);
            d.Sub = area->addSubWindow(d.Window);
            d.Sub->resize(400, 300);
        }
        main.resize(900, 700);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        for (TDocument& d : docs) {
            d.Sub->show();
            area->setActiveSubWindow(d.Sub);
            FloatToolBar(d.Bar, main.mapToGlobal(QPoint(40, 500)));
            ASSERT_TRUE(d.Bar->isFloating());
            d.Panel->setFloating(true);
        }
        FloatToolBar(mainBar, main.mapToGlobal(QPoint(300, 500)));
        ASSERT_TRUE(mainBar->isFloating());
        tips->setFloating(true);
        QApplication::processEvents();
    }

    // The document current and the keyboard in it, as the user left it.
    void WorkIn(TDocument& d)
    {
        ASSERT_TRUE(KeyboardInto(&main));
        area->setActiveSubWindow(d.Sub);
        d.Notes->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), d.Notes);
    }

    static std::string Reached(const QKeySequence& key)
    {
        const TKeyReach reach = PressKey(key);
        return (reach.Action ? reach.Action->objectName().toStdString() : std::string("nothing")) +
            (reach.Ambiguous ? " (ambiguous)" : "");
    }

    QMainWindow main;
    QMdiArea* area = nullptr;
    QAction* open = nullptr;
    QToolBar* mainBar = nullptr;
    QDockWidget* tips = nullptr;
    QAction* tipsOwn = nullptr;
    std::array<TDocument, 2> docs;
};

TEST_F(DocumentKeys, EveryPlaceThatBelongsWithTheCurrentDocumentPassesItsKeysOn)
{
    for (TDocument& d : docs) {
        struct TPlace {
            const char* Name;
            QWidget* Window; // null: the main window, with the keyboard in the workspace outside d
            const char* E;   // what E reaches there
        } const places[] = {
            {"the document", nullptr, "bound"},
            {"the main window's floating bar", mainBar, "bound"},
            {"the main window's floating panel", tips, "tipsOwn"},
            {"the document's floating bar", d.Bar, "bound"},
            {"the document's floating panel", d.Panel, "bound"},
            {"the workspace", &main, "bound"},
        };
        for (const TPlace& place : places) {
            SCOPED_TRACE(d.Window->objectName().toStdString() + ", keyboard in " + place.Name);
            WorkIn(d);
            if (place.Window == &main) {
                area->setFocus();
            } else if (place.Window) {
                ASSERT_TRUE(KeyboardInto(place.Window));
            }
            if (place.Window == tips || place.Window == d.Panel) {
                place.Window->findChild<QPushButton*>("button")->setFocus();
                ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "button");
            }
            const TKeyReach f5 = PressKey(QKeySequence(Qt::Key_F5));
            EXPECT_EQ(f5.Action, d.Bound);
            EXPECT_FALSE(f5.Ambiguous);
            const TKeyReach own = PressKey(QKeySequence(Qt::CTRL | Qt::Key_Return));
            EXPECT_EQ(own.Action, d.Own);
            EXPECT_FALSE(own.Ambiguous);
            EXPECT_EQ(Reached(QKeySequence(Qt::Key_E)), place.E);
            EXPECT_EQ(Reached(QKeySequence(Qt::CTRL | Qt::Key_O)), "open");
        }
    }
}

TEST_F(DocumentKeys, NoKeyPassesToADocumentNotCurrentNorPastAModalDialogOrAnOpenMenu)
{
    const QKeySequence documentKeys[] = {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_E),
                                         QKeySequence(Qt::CTRL | Qt::Key_Return)};
    // The floating bar of the document that is not the current one: only the main window's keys.
    WorkIn(docs[1]);
    ASSERT_TRUE(KeyboardInto(docs[0].Bar));
    for (const QKeySequence& key : documentKeys)
        EXPECT_EQ(Reached(key), "nothing") << key.toString().toStdString();
    EXPECT_EQ(Reached(QKeySequence(Qt::CTRL | Qt::Key_O)), "open");

    // A modal dialog open, with the keyboard left in the bar (as some window managers leave it).
    WorkIn(docs[0]);
    {
        QDialog dialog(&main);
        dialog.setModal(true);
        dialog.show();
        ASSERT_TRUE(KeyboardInto(mainBar));
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        for (const QKeySequence& key : documentKeys)
            EXPECT_EQ(Reached(key), "nothing") << "modal " << key.toString().toStdString();
    }

    // A menu open over the bar.
    ASSERT_TRUE(KeyboardInto(mainBar));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(mainBar->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return)})
        EXPECT_EQ(Reached(key), "nothing") << "menu " << key.toString().toStdString();
    menu.close();
}

// A key held down repeats, each press once; afterwards every command has its own place for its keys
// again.
TEST_F(DocumentKeys, AHeldKeyRunsOncePerPressAndTheCommandsKeepTheirPlaces)
{
    WorkIn(docs[0]);
    ASSERT_TRUE(KeyboardInto(mainBar));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : mainBar;
    struct TCounter : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::Shortcut)
                return false;
            Reached.push_back(watched->objectName().toStdString());
            return true;
        }
        std::vector<std::string> Reached;
    } counter;
    qApp->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i)
        QTest::keyPress(target, Qt::Key_F5);
    QTest::keyRelease(target, Qt::Key_F5);
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.Reached, (std::vector<std::string>{"bound", "bound", "bound"}));
    for (const TDocument& d : docs) {
        EXPECT_EQ(d.Bound->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        EXPECT_EQ(d.Own->shortcutContext(), Qt::WindowShortcut);
    }
    EXPECT_EQ(open->shortcutContext(), Qt::WindowShortcut);
}

TEST_F(DocumentKeys, AWindowHoldsWhatItsFloatingPartsHold)
{
    const QWidget* button = docs[0].Panel->findChild<QPushButton*>("button");
    EXPECT_FALSE(docs[0].Window->isAncestorOf(button));
    EXPECT_TRUE(HoldsWithFloatingParts(docs[0].Window, button));
    EXPECT_TRUE(HoldsWithFloatingParts(&main, button));
    EXPECT_FALSE(HoldsWithFloatingParts(docs[1].Window, button));
    QDialog dialog(docs[0].Window);
    auto* inDialog = new QPushButton(&dialog);
    EXPECT_FALSE(HoldsWithFloatingParts(docs[0].Window, inDialog));
    EXPECT_TRUE(IsFloatingPart(docs[0].Panel));
    EXPECT_FALSE(IsFloatingPart(&dialog));
}

} // namespace
