// A window the user asks for again comes back as asked: on the screen, no longer minimised, in
// front and with the keyboard, whether it was minimised while shown or hidden while minimised. A
// desktop without a task bar has no other way back to it.
#include "app/ui/HelpWindow.h"
#include "app/ui/ShellWindows.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/EqualizerPicture.h"
#include "tests/app/ui/ShellFixture.h"

#include <QAction>
#include <QDialog>

#include <functional>

namespace {

using namespace zarn::test;

bool ActiveBecomes(const QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

TEST_F(ShellTest, AMinimisedWindowAskedForAgainComesBackNormalAndActive)
{
    WireProgramWithoutWizard();
    TMainForm& main = Start();
    auto* dialog = new QDialog(&main); // goes with the main window
    dialog->setWindowTitle(QStringLiteral("A dialog of the program"));
    QWidget own;
    own.setWindowTitle(QStringLiteral("A window of its own"));
    struct TCase {
        const char* What;
        std::function<QWidget*()> Window; // once asked for the first time
        std::function<void()> Ask;
        bool HiddenToo = false; // hidden while minimised (closed, or taken along by its owner)
    };
    const auto showEqualizer = [&main] { main.doShowEqualizer->trigger(); };
    const auto equalizer = [] { return static_cast<QWidget*>(&GetEquaForm()); };
    const auto showHelp = [&main] { main.doHelpShow->trigger(); };
    const auto help = [&main] { return static_cast<QWidget*>(main.GetHelpWindow()); };
    const std::vector<TCase> cases = {
        {"the Equalizer, Options > Adjust Equalizer", equalizer, showEqualizer},
        {"the Equalizer, the main window's EQ picture", equalizer, [&main] { main.GetEqualizerPicture()->OnClick(); }},
        {"the Equalizer hidden while minimised, Options > Adjust Equalizer", equalizer, showEqualizer, true},
        {"the help window, Help > Contents", help, showHelp},
        {"the help window closed while minimised, Help > Contents", help, showHelp, true},
        {"a window of its own brought to the front", [&own] { return &own; }, [&own] { BringWindowToFront(&own); }},
        {"a dialog hidden while minimised, shown again by the program", [dialog] { return dialog; },
         [dialog] { dialog->show(); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        main.activateWindow();
        ASSERT_TRUE(ActiveBecomes(&main));
        c.Ask();
        QWidget* window = c.Window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ActiveBecomes(window)) << "not active when first asked for";
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        main.activateWindow();
        ASSERT_TRUE(ActiveBecomes(&main));
        if (c.HiddenToo)
            window->hide();
        c.Ask();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized()) << "still minimised";
        EXPECT_TRUE(ActiveBecomes(window)) << "without the keyboard";
        window->hide();
    }
    // A window maximised before it was minimised is maximised again.
    showEqualizer();
    QWidget* form = equalizer();
    form->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    showEqualizer();
    EXPECT_EQ(form->windowState(), Qt::WindowMaximized);
    form->setWindowState(Qt::WindowNoState);
    form->hide();
    EXPECT_TRUE(Exit());
}

} // namespace
