// F1 in a dialog, wizard or box that runs modally shows what its Help button shows, once; where the
// window has no topic of its own, the contents; in the help window itself, nothing. The help command
// whose key F1 is shows the contents.
#include "foundation/ui/HelpKey.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/MessageBoxes.h"
#include "tests/support/ModalGuard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using zarn::test::TArrangedModal;

constexpr int Nothing = -1;

struct TAsked {
    std::vector<int> ByKey;    // F1 on the control with the keyboard (held down, and Shift+F1, too)
    std::vector<int> ByButton; // the Help button
};

// Runs `open`, which shows a modal window and waits in it. Once the window has the keyboard: F1 on
// the control that has it, then F1 held down and Shift+F1 (which ask for nothing more), then the
// window's Help button (`help`, when it has one); then the window is closed.
TAsked AskInModalWindow(const std::function<void()>& open, const std::function<QAbstractButton*(QWidget*)>& help)
{
    TAsked asked;
    std::vector<int>* into = &asked.ByKey;
    SetHelpHandler([&into](int context) { into->push_back(context); });
    QObject context;
    std::function<void()> look = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || QApplication::activeWindow() != modal) {
            QTimer::singleShot(5, &context, look);
            return;
        }
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
        EXPECT_EQ(focus->window(), modal);
        QTest::keyClick(focus, Qt::Key_F1);
        QKeyEvent held(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(focus, &held);
        QTest::keyClick(focus, Qt::Key_F1, Qt::ShiftModifier);
        into = &asked.ByButton;
        if (QAbstractButton* button = help ? help(modal) : nullptr)
            button->click();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    };
    QTimer::singleShot(0, &context, look);
    open();
    SetHelpHandler(nullptr);
    return asked;
}

// Shows the dialog modally (the dialog is named "HelpKeyDialog").
std::function<void()> Exec(QDialog& dialog)
{
    return [&dialog] {
        TArrangedModal arranged("HelpKeyDialog");
        dialog.exec();
    };
}

// A dialog whose keyboard is in a text field of its own.
QLineEdit* AddField(QWidget* area)
{
    auto* layout = new QVBoxLayout(area);
    auto* field = new QLineEdit(area);
    layout->addWidget(field);
    field->setFocus();
    return field;
}

class HelpKey : public ::testing::Test {
protected:
    void SetUp() override { InstallHelpKey(); }
};

TEST_F(HelpKey, F1InAModalWindowShowsWhatItsHelpButtonShows)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<QDialog>()> Make;
        std::function<QAbstractButton*(QWidget*)> Help; // its Help button, where it has one
        int Expected;                                   // the topic, or Nothing
    };
    QWidget owner;
    owner.setProperty("helpContext", 77);
    const auto named = [](QDialog* dialog) {
        dialog->setObjectName(QStringLiteral("HelpKeyDialog"));
        return std::unique_ptr<QDialog>(dialog);
    };
    const TCase cases[] = {
        {"small dialog, the keyboard on OK",
         [&] {
             auto* dialog = new TSmallDialog;
             dialog->HelpContext = 42;
             return named(dialog);
         },
         [](QWidget* w) { return static_cast<TSmallDialog*>(w)->HelpBtn; }, 42},
        {"option dialog, the keyboard in a field",
         [&] {
             auto* dialog = new TBasicOptions;
             dialog->HelpContext = 7;
             AddField(dialog->ClientArea);
             return named(dialog);
         },
         [](QWidget* w) { return static_cast<TBasicOptions*>(w)->HelpBtn; }, 7},
        {"wizard, the keyboard on a page",
         [&] {
             auto* dialog = new TWizardForm;
             auto* page = new QWidget;
             AddField(page);
             dialog->AddPage(page);
             dialog->ShowPage(page);
             return named(dialog);
         },
         [](QWidget* w) { return static_cast<TWizardForm*>(w)->HelpButton; }, TWizardForm::DefaultHelpContext},
        {"dialog with a help context and no Help button",
         [&] {
             auto* dialog = new QDialog;
             dialog->setProperty("helpContext", 55);
             AddField(dialog);
             return named(dialog);
         },
         nullptr, 55},
        {"dialog whose Help button is hidden",
         [&] {
             auto* dialog = new TSmallDialog;
             dialog->HelpContext = 42;
             dialog->HelpBtn->hide();
             return named(dialog);
         },
         nullptr, 0},
        {"dialog of no topic over a window of one: the contents, not the window's topic",
         [&] {
             auto* dialog = new QDialog(&owner);
             AddField(dialog);
             return named(dialog);
         },
         nullptr, 0},
        {"window that has no help of its own (the help window)",
         [&] {
             auto* dialog = new QDialog;
             dialog->setProperty("helpContext", Nothing);
             AddField(dialog);
             return named(dialog);
         },
         nullptr, Nothing},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QDialog> dialog = c.Make();
        const TAsked asked = AskInModalWindow(Exec(*dialog), c.Help);
        EXPECT_EQ(asked.ByKey, c.Expected == Nothing ? std::vector<int>{} : std::vector<int>{c.Expected});
        if (c.Help) {
            EXPECT_EQ(asked.ByButton, asked.ByKey);
        }
    }
}

// The boxes and the one-line question ask as their Help buttons do.
TEST_F(HelpKey, F1InABoxOrAQuestionShowsWhatItsHelpButtonShows)
{
    QWidget owner;
    owner.show();
    TQtMessageBoxes presenter(&owner);
    const auto boxHelp = [](QWidget* w) { return static_cast<QMessageBox*>(w)->button(QMessageBox::Help); };
    {
        SCOPED_TRACE("question with Help");
        const TAsked asked = AskInModalWindow(
            [] {
                TArrangedModal arranged("QMessageBox");
                ShowMessageDialog("Delete the language?", 1, false, "", "", 30400);
            },
            boxHelp);
        EXPECT_EQ(asked.ByKey, std::vector<int>{30400});
        EXPECT_EQ(asked.ByButton, asked.ByKey);
    }
    {
        SCOPED_TRACE("box without Help: the contents");
        const TAsked asked = AskInModalWindow(
            [] {
                TArrangedModal arranged("QMessageBox");
                ShowError("No such file");
            },
            nullptr);
        EXPECT_EQ(asked.ByKey, std::vector<int>{0});
    }
    {
        SCOPED_TRACE("Add Preset");
        const TAsked asked = AskInModalWindow(
            [&owner] {
                TArrangedModal arranged("TInputStringForm");
                std::string name = "Piano";
                InputStringDialog(&owner, "Add Preset", "Enter preset name:", name, 30500);
            },
            [](QWidget* w) { return static_cast<TInputStringForm*>(w)->HelpBtn; });
        EXPECT_EQ(asked.ByKey, std::vector<int>{30500});
        EXPECT_EQ(asked.ByButton, asked.ByKey);
    }
}

// F1 over a menu or a list left open in a modal dialog (whose commands no key of the program
// reaches) closes it and shows the dialog's topic.
TEST_F(HelpKey, F1OverAMenuLeftOpenInAModalDialogClosesItAndShowsTheDialogsTopic)
{
    TBasicOptions dialog;
    dialog.setObjectName(QStringLiteral("HelpKeyDialog"));
    dialog.HelpContext = 7;
    QLineEdit* field = AddField(dialog.ClientArea);
    auto* combo = new QComboBox(dialog.ClientArea);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    dialog.ClientArea->layout()->addWidget(combo);
    QMenu menu(field);
    menu.addAction(QStringLiteral("&Cut"));
    const struct {
        const char* Name;
        std::function<void()> Open;
    } popups[] = {
        {"a menu", [&] { menu.popup(field->mapToGlobal(QPoint(5, 5))); }},
        {"a combo box's list", [combo] { combo->showPopup(); }},
    };
    std::vector<int> asked;
    SetHelpHandler([&asked](int context) { asked.push_back(context); });
    for (const auto& popup : popups) {
        SCOPED_TRACE(popup.Name);
        asked.clear();
        bool opened = false;
        QWidget* leftOpen = nullptr;
        QObject context;
        std::function<void()> look = [&] {
            if (QApplication::activeWindow() != &dialog) {
                QTimer::singleShot(5, &context, look);
                return;
            }
            popup.Open();
            opened = QApplication::activePopupWidget() != nullptr;
            if (opened)
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F1);
            leftOpen = QApplication::activePopupWidget();
            for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
                QApplication::activePopupWidget()->close();
            dialog.done(QDialog::Rejected);
        };
        QTimer::singleShot(0, &context, look);
        Exec(dialog)();
        EXPECT_TRUE(opened);
        EXPECT_EQ(leftOpen, nullptr);
        EXPECT_EQ(asked, std::vector<int>{7});
    }
    SetHelpHandler(nullptr);
}

// A window the program's F1 command reaches (it is not modal) gets its help from the command's key
// alone, the same help as in a modal showing: one press, one topic. The command itself, chosen from
// its menu with the mouse or the keyboard or run by the program, shows the contents wherever the
// keyboard is. The window that holds the command has a topic of its own, which its key shows there
// (also where no control has the keyboard), never in a window beside it.
TEST_F(HelpKey, TheHelpCommandShowsTheContentsAndItsKeyTheTopicWhereTheKeyboardIs)
{
    QMainWindow main;
    main.setProperty("helpContext", 5);
    auto* command = new QAction(QStringLiteral("&Help Topics"), &main);
    command->setShortcut(QKeySequence(Qt::Key_F1));
    command->setShortcutContext(Qt::ApplicationShortcut);
    MakeHelpCommand(command, &main);
    main.addAction(command);
    QMenu* menu = main.menuBar()->addMenu(QStringLiteral("&Help"));
    menu->addAction(command);
    auto* central = new QWidget(&main);
    auto* layout = new QVBoxLayout(central);
    auto* document = new QLineEdit(central); // a place with a topic of its own
    document->setProperty("helpContext", 77);
    auto* plain = new QLineEdit(central);
    layout->addWidget(document);
    layout->addWidget(plain);
    main.setCentralWidget(central);
    main.show();
    TBasicOptions dialog(&main);
    dialog.HelpContext = 42;
    QLineEdit* option = AddField(dialog.ClientArea);
    QDialog beside(&main); // no Help button, no topic
    auto* besideField = new QLineEdit(&beside);
    (new QVBoxLayout(&beside))->addWidget(besideField);
    auto* nothing = new QWidget(central); // where the window's keyboard is nowhere

    std::vector<int> asked;
    SetHelpHandler([&asked](int context) { asked.push_back(context); });
    const auto focusOn = [nothing](QWidget* widget) {
        QWidget* window = widget->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
        if (widget == nothing) {
            if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            ASSERT_EQ(QApplication::focusWidget(), nullptr);
            return;
        }
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    };
    const auto keyboardAt = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    };
    struct TRoad {
        const char* Name;
        std::function<void()> Run;
        bool FromMain; // the road goes through the main window's menu
        bool ByKey;    // else the command chosen: the contents
    };
    const TRoad roads[] = {
        {"F1", [&] { QTest::keyClick(keyboardAt(), Qt::Key_F1); }, false, true},
        {"menu with the mouse",
         [&] {
             QTest::mouseClick(main.menuBar(), Qt::LeftButton, {},
                               main.menuBar()->actionGeometry(menu->menuAction()).center());
             ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
             QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());
         },
         true, false},
        {"menu with the keyboard",
         [&] {
             QTest::keyClick(keyboardAt(), Qt::Key_H, Qt::AltModifier);
             ASSERT_EQ(QApplication::activePopupWidget(), menu);
             QTest::keyClick(menu, Qt::Key_H);
         },
         true, false},
        {"run by the program", [command] { command->trigger(); }, false, false},
    };
    const struct {
        const char* Name;
        QWidget* Focus;
        int Topic; // that F1 shows
    } places[] = {
        {"a control with a topic", document, 77},
        {"a control of the main window", plain, 5},
        {"the main window with the keyboard nowhere", nothing, 5},
        {"a dialog that is not modal", option, 42},
        {"a window beside the main window without a topic", besideField, 0},
    };
    for (const auto& place : places)
        for (const TRoad& road : roads) {
            if (road.FromMain && place.Focus->window() != &main)
                continue;
            SCOPED_TRACE(std::string(place.Name) + ", " + road.Name);
            focusOn(place.Focus);
            asked.clear();
            road.Run();
            EXPECT_EQ(asked, std::vector<int>{road.ByKey ? place.Topic : 0});
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
    SetHelpHandler(nullptr);
}

} // namespace
