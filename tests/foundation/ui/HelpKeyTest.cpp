// F1 in a dialog, wizard or box that runs modally shows what its Help button shows, once; where the
// window has no topic of its own, the contents; in the help window itself, nothing.
#include "foundation/ui/HelpKey.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/MessageBoxes.h"
#include "tests/support/ModalGuard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// A window the program's F1 command reaches (it is not modal) gets its help from the command alone,
// the same help as in a modal showing: one press, one topic.
TEST_F(HelpKey, F1ThatACommandTakesShowsHelpOnce)
{
    QMainWindow main;
    auto* command = new QAction(&main);
    command->setShortcut(QKeySequence(Qt::Key_F1));
    command->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(command, &QAction::triggered, &main, [&main] { AskHelpFor(QApplication::focusWidget(), &main); });
    main.addAction(command);
    main.show();
    std::vector<int> asked;
    SetHelpHandler([&asked](int context) { asked.push_back(context); });
    TSmallDialog dialog(&main);
    dialog.HelpContext = 42;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_F1);
    EXPECT_EQ(asked, std::vector<int>{42});
    // The main window itself: the contents (the command's own topic).
    dialog.hide();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    asked.clear();
    QTest::keyClick(&main, Qt::Key_F1);
    EXPECT_EQ(asked, std::vector<int>{0});
    SetHelpHandler(nullptr);
}

} // namespace
