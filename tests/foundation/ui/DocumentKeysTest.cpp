// The current document window's keys reach it while the keyboard is in a floating bar or panel that
// belongs with it, or in the main window outside it; never a document that is not the current one,
// never past a modal dialog or an open menu, never two commands at once; a command run by its key
// closes the open menus first, and a key without Ctrl, Alt or Meta goes to the menu that has the
// keyboard; and an editable control with the keyboard keeps the keys it handles.
#include "foundation/ui/DocumentKeys.h"
#include "tests/support/KeyboardScheme.h"
#include "tests/support/MenuKeys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// A command run by its key while a menu is open (a menu of the menu bar opened with Alt and its
// letter, with a letter that is no item typed after, a menu within it, a popup menu, a combo box's
// list) runs with every menu closed and the keyboard back where it was: a command of the document
// (its menu in the menu bar) and a command of the whole program that the open menu holds.
TEST_F(DocumentKeys, ACommandRunByItsKeyWhileAMenuIsOpenClosesTheMenuFirst)
{
    TDocument& d = docs[0];
    // The document's menu joins the main window's menu bar, as the program merges them.
    main.menuBar()->addMenu(QStringLiteral("&Tool"))->addAction(d.Bound);
    QMenu* edit = main.menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* program = KeyedAction(&main, "program", {QKeySequence(Qt::Key_F2)}, Qt::ApplicationShortcut);
    edit->addAction(program);
    QMenu* more = edit->addMenu(QStringLiteral("&More"));
    more->addAction(QStringLiteral("&Item"));
    QMenu context;
    context.addAction(QStringLiteral("&Cut"));
    auto* combo = new QComboBox(&main);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    combo->setFocusPolicy(Qt::NoFocus);
    main.statusBar()->addPermanentWidget(combo);
    QApplication::processEvents();
    // Where the user's key goes: to the open menu, else to the keyboard's place.
    const auto keyTarget = [] {
        QWidget* popup = QApplication::activePopupWidget();
        return popup ? popup : QApplication::focusWidget();
    };
    struct TMenu {
        const char* Name;
        std::function<void()> Open;
        bool Document; // the document's key reaches its command there (a list keeps the keyboard)
    };
    const TMenu menus[] = {
        {"the menu bar's menu",
         [&] {
             QTest::keyClick(keyTarget(), Qt::Key_E, Qt::AltModifier);
             QTest::keyClick(keyTarget(), Qt::Key_J);
         },
         true},
        {"a menu within it",
         [&] {
             QTest::keyClick(keyTarget(), Qt::Key_E, Qt::AltModifier);
             QTest::keyClick(keyTarget(), Qt::Key_M);
         },
         true},
        {"a popup menu", [&] { context.popup(d.Notes->mapToGlobal(QPoint(10, 10))); }, true},
        {"a combo box's list", [&] { combo->showPopup(); }, false},
    };
    for (const TMenu& m : menus) {
        std::vector<std::pair<QKeySequence, QAction*>> keys{{QKeySequence(Qt::Key_F2), program}};
        if (m.Document)
            keys.emplace_back(QKeySequence(Qt::Key_F5), d.Bound);
        for (const auto& [key, command] : keys) {
            SCOPED_TRACE(std::string(m.Name) + ", " + key.toString().toStdString());
            WorkIn(d);
            m.Open();
            ASSERT_NE(QApplication::activePopupWidget(), nullptr);
            int ran = 0;
            QWidget* popupAtRun = nullptr;
            QWidget* focusAtRun = nullptr;
            const QMetaObject::Connection watch = QObject::connect(command, &QAction::triggered, [&] {
                ++ran;
                popupAtRun = QApplication::activePopupWidget();
                focusAtRun = QApplication::focusWidget();
            });
            QTest::keyClick(keyTarget(), key[0].key(), key[0].keyboardModifiers());
            QObject::disconnect(watch);
            EXPECT_EQ(ran, 1);
            EXPECT_EQ(popupAtRun, nullptr);
            EXPECT_EQ(focusAtRun, d.Notes);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
                QApplication::activePopupWidget()->close();
        }
    }
}

// While a menu has the keyboard (a menu of the menu bar opened with Alt and its letter, a menu
// within it, a popup menu, a combo box's list, or the menu bar itself after Alt pressed and let go),
// a key without Ctrl, Alt or Meta goes to it: neither the document's single key E (bound to the
// document and its children, where the keyboard stays) nor the single key P of the whole program
// reaches its command, and the menu takes the letters as its own.
TEST_F(DocumentKeys, APlainKeyGoesToTheMenuThatHasTheKeyboard)
{
    TDocument& d = docs[0];
    KeyedAction(&main, "program", {QKeySequence(Qt::Key_P)}, Qt::ApplicationShortcut);
    QMenu* tool = main.menuBar()->addMenu(QStringLiteral("&Tool"));
    tool->addAction(d.Bound);
    tool->addAction(QStringLiteral("&Edit"))->setObjectName(QStringLiteral("edit"));
    tool->addMenu(QStringLiteral("&More"))->addAction(QStringLiteral("&Erase"))->setObjectName(QStringLiteral("erase"));
    QMenu* extra = main.menuBar()->addMenu(QStringLiteral("&Extra"));
    extra->addAction(QStringLiteral("Item"));
    QMenu context;
    context.addAction(QStringLiteral("&Erase"))->setObjectName(QStringLiteral("erase"));
    auto* combo = new QComboBox(&main);
    combo->addItems({QStringLiteral("one"), QStringLiteral("pear")});
    combo->setFocusPolicy(Qt::NoFocus);
    main.statusBar()->addPermanentWidget(combo);
    QApplication::processEvents();
    // Where the user's key goes: to the open popup (to what has the keyboard in it), else to the
    // keyboard's place.
    const auto keyTarget = [] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return QApplication::focusWidget();
        return popup->focusWidget() ? popup->focusWidget() : popup;
    };
    struct TMenu {
        const char* Name;
        std::function<void()> Open;
        const char* Chosen;         // the entry E chooses ("": none)
        std::function<bool()> Then; // what else P and E did there (a list looks for the item typed)
    };
    const auto closed = [] { return QApplication::activePopupWidget() == nullptr; };
    const TMenu menus[] = {
        {"the menu bar's menu", [&] { QTest::keyClick(keyTarget(), Qt::Key_T, Qt::AltModifier); }, "edit", closed},
        {"a menu within it",
         [&] {
             QTest::keyClick(keyTarget(), Qt::Key_T, Qt::AltModifier);
             QTest::keyClick(keyTarget(), Qt::Key_M);
         },
         "erase", closed},
        {"a popup menu", [&] { context.popup(d.Notes->mapToGlobal(QPoint(10, 10))); }, "erase", closed},
        {"a combo box's list", [&] { combo->showPopup(); }, "",
         [combo] { return combo->view()->currentIndex().row() == 1; }},
        {"the menu bar after Alt",
         [&] {
             QTest::keyPress(keyTarget(), Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(keyTarget(), Qt::Key_Alt, Qt::NoModifier);
         },
         "", [extra] { return QApplication::activePopupWidget() == extra; }},
    };
    for (const TMenu& m : menus) {
        SCOPED_TRACE(m.Name);
        WorkIn(d);
        combo->setCurrentIndex(0);
        m.Open();
        ASSERT_TRUE(QApplication::activePopupWidget() || qobject_cast<QMenuBar*>(QApplication::focusWidget()));
        std::vector<std::string> chosen;
        std::vector<QMetaObject::Connection> watches;
        for (QMenu* menu : {tool, extra, &context})
            watches.push_back(QObject::connect(menu, &QMenu::triggered, [&chosen](QAction* entry) {
                if (std::find(chosen.begin(), chosen.end(), entry->objectName().toStdString()) == chosen.end())
                    chosen.push_back(entry->objectName().toStdString());
            }));
        TCommandKeys commands;
        QTest::keyClick(keyTarget(), Qt::Key_P);
        QTest::keyClick(keyTarget(), Qt::Key_E);
        for (const QMetaObject::Connection& watch : watches)
            QObject::disconnect(watch);
        EXPECT_EQ(commands.Reached, std::vector<std::string>{});
        EXPECT_EQ(chosen, *m.Chosen ? std::vector<std::string>{m.Chosen} : std::vector<std::string>{});
        EXPECT_TRUE(m.Then());
        for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        CloseOpenMenus();
    }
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

// Each kind of editable control, with the keyboard in it in the document window, in the document's
// floating panel and in the main window's panel (floating or docked), keeps the keys it handles (the document's
// command on that key is not reached); every other key reaches the document as from anywhere else. The
// keys are those the note editor and the main window bind, with the others a text field moves with,
// under the keyboard scheme of the offscreen platform (Windows) and of the X11 desktop: what a
// control handles is its own, whatever the platform's lists of standard keys say.
TEST_F(DocumentKeys, AFocusedEditableControlKeepsTheKeysItHandles)
{
    const std::pair<const char*, QKeySequence> keys[] = {
        {"PgUp", QKeySequence(Qt::Key_PageUp)},
        {"PgDown", QKeySequence(Qt::Key_PageDown)},
        {"Backspace", QKeySequence(Qt::Key_Backspace)},
        {"Shift+Backspace", QKeySequence(Qt::SHIFT | Qt::Key_Backspace)},
        {"Ctrl+Backspace", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {"Alt+Backspace", QKeySequence(Qt::ALT | Qt::Key_Backspace)},
        {"Ctrl+Z", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Ctrl+Shift+Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"Ctrl+A", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"Ctrl+C", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Ctrl+Ins", QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {"Ctrl+X", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Shift+Del", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {"Ctrl+V", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Shift+Ins", QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
        {"Home", QKeySequence(Qt::Key_Home)},
        {"End", QKeySequence(Qt::Key_End)},
        {"Up", QKeySequence(Qt::Key_Up)},
        {"Down", QKeySequence(Qt::Key_Down)},
        {"Left", QKeySequence(Qt::Key_Left)},
        {"Right", QKeySequence(Qt::Key_Right)},
        {"Del", QKeySequence(Qt::Key_Delete)},
        {"M", QKeySequence(Qt::Key_M)},
        {"Space", QKeySequence(Qt::Key_Space)},
        {"Shift+Space", QKeySequence(Qt::SHIFT | Qt::Key_Space)},
        {"Ctrl+Space", QKeySequence(Qt::CTRL | Qt::Key_Space)},
        {"Ctrl+D", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"Ctrl+E", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"F2", QKeySequence(Qt::Key_F2)},
        // Keys no such control handles.
        {"F5", QKeySequence(Qt::Key_F5)},
        {"Ctrl+F", QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    using TMake = std::function<QWidget*(QWidget*)>;
    struct TKind {
        const char* Name;
        TMake Make;
        std::set<std::string> Kept;
        std::set<std::string> KeptWithX11Keys; // besides: the X11 scheme's keys of the kind
    };
    const std::set<std::string> moves{"Ctrl+A", "Ctrl+C", "Ctrl+Ins", "Home", "End", "Left", "Right"};
    const auto with = [](std::set<std::string> keys, std::initializer_list<const char*> more) {
        keys.insert(more.begin(), more.end());
        return keys;
    };
    // Typing and editing: on every platform, Backspace with any modifier, the Undo and Redo keys, cut
    // and paste both ways.
    const std::set<std::string> edits =
        with(moves,
             {"Backspace", "Shift+Backspace", "Ctrl+Backspace", "Alt+Backspace", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+X",
              "Shift+Del", "Ctrl+V", "Shift+Ins", "Del", "M", "Space", "Shift+Space"});
    // On X11 Ctrl+D deletes and Ctrl+E goes to the end of the line in a text.
    const std::set<std::string> x11Edits{"Ctrl+D", "Ctrl+E"};
    const TKind kinds[] = {
        {"spin box",
         [](QWidget* parent) {
             auto* spin = new QSpinBox(parent);
             spin->setRange(0, 1000);
             spin->setValue(500);
             return spin;
         },
         with(edits, {"PgUp", "PgDown", "Up", "Down"}), x11Edits},
        {"text field", [](QWidget* parent) { return new QLineEdit(QStringLiteral("some text"), parent); }, edits,
         x11Edits},
        {"read-only text field",
         [](QWidget* parent) {
             auto* edit = new QLineEdit(QStringLiteral("some text"), parent);
             edit->setReadOnly(true);
             return edit;
         },
         moves,
         {"Ctrl+E"}},
        {"text to read (a tip)",
         [](QWidget* parent) {
             auto* text = new QTextBrowser(parent);
             text->setHtml(QStringLiteral("<p>A tip</p><p>of two lines</p>"));
             return text;
         },
         with(moves, {"PgUp", "PgDown", "Up", "Down", "Space", "Shift+Space"}),
         {}},
        {"text edit", [](QWidget* parent) { return new QPlainTextEdit(QStringLiteral("some\ntext"), parent); },
         with(edits, {"PgUp", "PgDown", "Up", "Down"}), x11Edits},
        {"list",
         [](QWidget* parent) {
             auto* list = new QListWidget(parent);
             list->addItems({QStringLiteral("Mark"), QStringLiteral("Other")});
             list->setSelectionMode(QAbstractItemView::ExtendedSelection);
             list->setCurrentRow(0);
             return list;
         },
         with(moves, {"PgUp", "PgDown", "Up", "Down", "M", "Space", "Shift+Space", "Ctrl+Space"}),
         {}},
        {"list of names to edit",
         [](QWidget* parent) {
             auto* list = new QListWidget(parent);
             list->addItems({QStringLiteral("Mark"), QStringLiteral("Other")});
             list->item(0)->setFlags(list->item(0)->flags() | Qt::ItemIsEditable);
             list->setCurrentRow(0);
             return list;
         },
         {"Ctrl+C", "Ctrl+Ins", "Home", "End", "Left", "Right", "PgUp", "PgDown", "Up", "Down", "M", "Space",
          "Shift+Space", "Ctrl+Space", "F2"},
         {}},
        {"combo box",
         [](QWidget* parent) {
             auto* combo = new QComboBox(parent);
             combo->addItems({QStringLiteral("Mark"), QStringLiteral("Other")});
             return combo;
         },
         {"PgUp", "PgDown", "Up", "Down", "Home", "End", "M", "Space", "Shift+Space"},
         {}},
        {"editable combo box",
         [](QWidget* parent) {
             auto* combo = new QComboBox(parent);
             combo->setEditable(true);
             combo->addItems({QStringLiteral("Mark"), QStringLiteral("Other")});
             return combo;
         },
         with(edits, {"PgUp", "PgDown", "Up", "Down"}), x11Edits},
        {"slider",
         [](QWidget* parent) { return new QSlider(Qt::Horizontal, parent); },
         {"PgUp", "PgDown", "Up", "Down", "Home", "End", "Left", "Right"},
         {}},
        {"button", [](QWidget* parent) { return new QPushButton(QStringLiteral("Go"), parent); }, {}, {}},
    };
    TDocument& d = docs[0];
    QList<QKeySequence> editing;
    for (const auto& [name, key] : keys)
        if (key != QKeySequence(Qt::Key_F5))
            editing.append(key);
    KeyedAction(d.Window, "editing", editing, Qt::WidgetWithChildrenShortcut);
    struct TPlace {
        const char* Name;
        QDockWidget* Panel;
        bool Floating;
    } const places[] = {
        {"the document window", d.Panel, false},
        {"the document's floating panel", d.Panel, true},
        {"the main window's floating panel", tips, true},
        {"the main window's panel", tips, false},
    };
    for (const TKeyScheme scheme : {TKeyScheme::Windows, TKeyScheme::X11}) {
        const TKeyboardScheme schemeInPlace(scheme);
        for (const TPlace& place : places) {
            place.Panel->setFloating(place.Floating);
            QApplication::processEvents();
            for (const TKind& kind : kinds) {
                SCOPED_TRACE(std::string(kind.Name) + " in " + place.Name + ", " + KeySchemeName(scheme));
                WorkIn(d);
                QWidget* control = kind.Make(place.Panel->widget());
                control->setFocusPolicy(Qt::StrongFocus);
                control->show();
                if (place.Floating) {
                    ASSERT_TRUE(KeyboardInto(place.Panel));
                }
                control->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }));
                for (const auto& [name, key] : keys) {
                    const std::string reached = Reached(key);
                    const bool kept = kind.Kept.count(name) != 0 ||
                        (scheme == TKeyScheme::X11 && kind.KeptWithX11Keys.count(name) != 0);
                    EXPECT_EQ(reached, kept ? "nothing" : (key == QKeySequence(Qt::Key_F5) ? "bound" : "editing"))
                        << name;
                    // The key went to the control itself, which still has the keyboard (Space opened
                    // a combo box's list).
                    if (QWidget* popup = QApplication::activePopupWidget())
                        popup->close();
                    if (!control->hasFocus())
                        control->setFocus();
                }
                delete control;
            }
        }
    }
    d.Panel->setFloating(true);
    tips->setFloating(true);
}

// Alt+Backspace, the program's second Undo key, typed into a text that can be changed in a place the
// document's keys reach, undoes the text's own typing under either keyboard scheme (on X11 the
// platform would delete a sign with it); Ctrl+Backspace, the note editor's third, deletes the word
// before the cursor as a text field does on every platform. The document's Undo is not reached.
TEST_F(DocumentKeys, TheProgramsUndoKeysTypedIntoATextFieldEditTheField)
{
    TDocument& d = docs[0];
    QAction* undo = KeyedAction(d.Window, "undo",
                                {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
                                 QKeySequence(Qt::ALT | Qt::Key_Backspace)},
                                Qt::WidgetWithChildrenShortcut);
    int undone = 0;
    QObject::connect(undo, &QAction::triggered, [&undone] { ++undone; });
    struct TKind {
        const char* Name;
        std::function<QWidget*(QWidget*)> Make;
        std::function<QString(QWidget*)> Text;
    };
    const TKind kinds[] = {
        {"text field", [](QWidget* parent) { return new QLineEdit(QStringLiteral("one"), parent); },
         [](QWidget* control) { return static_cast<QLineEdit*>(control)->text(); }},
        {"spin box",
         [](QWidget* parent) {
             auto* spin = new QSpinBox(parent);
             spin->setRange(0, 100000);
             spin->setValue(1);
             return spin;
         },
         [](QWidget* control) { return static_cast<QSpinBox*>(control)->text(); }},
        {"editable combo box",
         [](QWidget* parent) {
             auto* combo = new QComboBox(parent);
             combo->setEditable(true);
             combo->setEditText(QStringLiteral("one"));
             return combo;
         },
         [](QWidget* control) { return static_cast<QComboBox*>(control)->currentText(); }},
        {"text edit", [](QWidget* parent) { return new QPlainTextEdit(QStringLiteral("one"), parent); },
         [](QWidget* control) { return static_cast<QPlainTextEdit*>(control)->toPlainText(); }},
    };
    for (const TKeyScheme scheme : {TKeyScheme::Windows, TKeyScheme::X11}) {
        const TKeyboardScheme schemeInPlace(scheme);
        for (const bool floating : {false, true}) {
            d.Panel->setFloating(floating);
            QApplication::processEvents();
            for (const TKind& kind : kinds) {
                SCOPED_TRACE(std::string(kind.Name) + (floating ? " in the floating panel, " : " in the document, ") +
                             KeySchemeName(scheme));
                WorkIn(d);
                QWidget* control = kind.Make(d.Panel->widget());
                control->show();
                if (floating) {
                    ASSERT_TRUE(KeyboardInto(d.Panel));
                }
                control->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }));
                QWidget* target = QApplication::focusWidget();
                QTest::keyClick(target, Qt::Key_End);
                const QString before = kind.Text(control);
                QTest::keyClicks(target, QStringLiteral("2"));
                ASSERT_EQ(kind.Text(control), before + QStringLiteral("2"));
                QTest::keyClick(target, Qt::Key_Backspace, Qt::AltModifier);
                EXPECT_EQ(kind.Text(control), before) << "Alt+Backspace undoes the typing";
                QTest::keyClick(target, Qt::Key_Backspace, Qt::ControlModifier);
                EXPECT_EQ(kind.Text(control), QString()) << "Ctrl+Backspace deletes the word";
                EXPECT_EQ(undone, 0);
                delete control;
            }
        }
    }
    d.Panel->setFloating(true);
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
