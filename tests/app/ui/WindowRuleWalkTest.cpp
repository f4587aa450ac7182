// Every dialog, form, box and help window the program opens from its menus, with the Equalizer shown
// on top as by default, stands by the one rule: it is a child of the window that asked, stays on top
// while the Equalizer does, is modal or not as its maker made it, and gives the keyboard back to the
// window that asked once it is closed. The walk triggers every menu entry of the main window alone
// and with an audio, a MIDI and a note editor window active (their menus join the main menu bar), the
// transcription wizard, F1 and the Help button of each window it opens (F1 shows once what the Help
// button shows, or the contents where there is none, and Esc gives the keyboard back from the help),
// and the buttons of the forms that open windows of their own (calibration, presets, folders, files).
#include "app/HelpTopics.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/StartupWizard.h"
#include "app/ui/TranscriptionWizard.h"
#include "audio/AudioFileProbe.h"
#include "audio/WaveFileWriter.h"
#include "editor/model/NEData.h"
#include "model/MidData.h"
#include "settings/ui/EquaForm.h"
#include "tests/app/ui/DocumentWindowsFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ModalGuard.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace zarn::test;

// Entries that leave the program or the test's world: they end the run, close the document the walk
// stands in, or hand a web address to the desktop.
const std::set<QString> Left = {"doExit", "doCloseFile", "WebSite1", "OnlineFAQ1", "UserForum1"};

// A window the rule is for: a dialog, box or form, not a floating bar or panel, not the Equalizer.
bool RuleWindow(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return window->isWindow() && (type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet) &&
        !qobject_cast<const QDockWidget*>(window) && !qobject_cast<const QToolBar*>(window) &&
        !qobject_cast<const TEquaForm*>(window);
}

// Buttons deeper than Help that open windows of their own, by the class of the window that has them.
const std::map<std::string, std::vector<QString>> Deeper = {
    {"TOptions", {"CalibrateWaveBtn", "CalibrateMIDIBtn", "EditTempDirBtn"}},
    {"TSettings", {"SetupEuclidBtn", "SetupDrumsBtn", "AddPresetBtn", "ImportPresetBtn", "ExportPresetBtn"}},
    {"TBatchConvertForm", {"AddBtn"}},
    {"TLocManagerForm", {"AddButton"}},
    {"TTranscribeWizardForm", {"BttnBrose", "BttnSettings"}},
};

// Brings the page that holds the widget to the front of its tabs or stack.
void Reveal(QWidget* widget)
{
    for (QWidget* page = widget; page && !page->isWindow(); page = page->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        if (!stack)
            continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(page);
        else
            stack->setCurrentWidget(page);
    }
}

// Watches every window the walk opens: notes the window that had the keyboard as it was shown, checks
// it against the rule once it is on the screen (from inside its own loop), presses its Help and the
// buttons of it that open windows, closes it (Cancel, or its close), and checks that the keyboard
// went back.
class TWalker : public QObject {
public:
    TWalker(QWidget* equalizer, std::function<THelpWindow*()> helpWindow)
        : Equalizer(equalizer), HelpWindow(std::move(helpWindow))
    {
        qApp->installEventFilter(this);
        connect(&Poll, &QTimer::timeout, this, &TWalker::Look);
        // The keyboard never goes to a window that is not on the screen (one shown and hidden at
        // once as it was made): typing would go nowhere, and the windows it asks for belong nowhere.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus && !focus->isVisible())
                Faults.push_back(Where + ": the keyboard went to a window not on the screen, " +
                                 focus->objectName().toStdString());
        });
        Poll.start(5);
    }
    ~TWalker() override { qApp->removeEventFilter(this); }

    std::string Where;               // the entry being walked, for the faults
    std::vector<std::string> Faults; // what broke the rule
    std::set<std::string> Covered;   // the classes of the windows checked ("(F1)": against their Help)
    int HelpAsked = 0;               // help asked for, by key or button

    // Nothing of the walk still open (a window that went by itself, as a wizard that makes way for
    // another, is not).
    bool Done() const
    {
        return std::none_of(Open.begin(), Open.end(),
                            [](const TOpen& open) { return open.Window && open.Window->isVisible(); }) &&
            Pending.empty();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Runs before the rule's own watch: the window that has the keyboard now is the one that asks.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (RuleWindow(window) && !Known(window))
                Open.push_back({window, QApplication::activeWindow(), window->isModal(), Where});
        }
        return false;
    }

private:
    struct TOpen {
        QPointer<QWidget> Window;
        QPointer<QWidget> Asker;
        bool Modal = false;
        std::string Where;
        bool Checked = false;
        bool Helped = false;
        std::size_t Pressed = 0; // of its deeper buttons
    };
    bool Known(const QWidget* window) const
    {
        return std::any_of(Open.begin(), Open.end(), [window](const TOpen& open) { return open.Window == window; });
    }
    void Fault(const TOpen& open, const std::string& what)
    {
        Faults.push_back(open.Where + ": " + open.Window->metaObject()->className() + " \"" +
                         open.Window->windowTitle().toStdString() + "\" " + what);
    }

    // F1 where the keyboard is in the window shows help once, the topic its Help button shows (the
    // contents where it has none); Esc closes the help and the keyboard goes back where it was. Then
    // its Help, whose help window the walk takes as any other.
    void AskHelp(QWidget* window, QPointer<QAbstractButton> button, const std::string& where)
    {
        const auto fault = [&](const std::string& what) {
            Faults.push_back(where + ": " + window->metaObject()->className() + " \"" +
                             window->windowTitle().toStdString() + "\" " + what);
        };
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != window) {
            fault("has not the keyboard");
            return;
        }
        const int before = HelpAsked;
        QTest::keyClick(focus ? focus : window, Qt::Key_F1);
        THelpWindow* help = HelpWindow();
        if (HelpAsked != before + 1)
            fault("asked for help " + std::to_string(HelpAsked - before) + " times at one F1");
        if (!help || !help->isVisible()) {
            fault("showed no help at F1");
            return;
        }
        const QUrl byKey = help->GetBrowser()->source();
        if (!QTest::qWaitFor([help] { return QApplication::activeWindow() == help; })) {
            fault("showed help without the keyboard");
            help->hide();
        } else {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : help, Qt::Key_Escape);
            if (help->isVisible())
                fault("kept its help open at Esc");
            help->hide();
            if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
                fault("did not get the keyboard back from its help");
            else if (QApplication::focusWidget() != focus)
                fault("got the keyboard back elsewhere");
        }
        // (Its help window is done with: the walk takes it anew when the Help button shows it.)
        std::erase_if(Open, [help](const TOpen& open) { return open.Window == help; });
        if (!button) {
            // Its own help context, else the contents.
            const QVariant context = window->property("helpContext");
            const QString page = QString::fromUtf8(HelpTopicPage(context.isValid() ? context.toInt() : hcContents));
            if (!byKey.toString().endsWith(QLatin1Char('/') + page))
                fault("has no Help button, yet F1 showed " + byKey.toString().toStdString());
            return;
        }
        Covered.insert(std::string(window->metaObject()->className()) + "(F1)");
        button->click();
        help = HelpWindow();
        if (help && help->isVisible() && help->GetBrowser()->source() != byKey)
            fault("showed " + byKey.toString().toStdString() + " at F1, its Help button " +
                  help->GetBrowser()->source().toString().toStdString());
    }

    void Look()
    {
        if (Busy)
            return;
        // The keyboard back at the window that asked, once the window that had it is gone.
        for (auto it = Pending.begin(); it != Pending.end();) {
            if (!it->first || !it->first->isVisible() || QApplication::activeWindow() == it->first) {
                it = Pending.erase(it);
            } else if (++Waited[it->first.data()] > 200) {
                Faults.push_back(it->second + ": the keyboard did not go back to " +
                                 it->first->metaObject()->className());
                it = Pending.erase(it);
            } else {
                ++it;
            }
        }
        // The newest window still open is the one to look at.
        std::erase_if(Open, [](const TOpen& open) { return !open.Window; });
        auto newest =
            std::find_if(Open.rbegin(), Open.rend(), [](const TOpen& open) { return open.Window->isVisible(); });
        if (newest == Open.rend())
            return;
        TOpen& open = *newest;
        if (!open.Checked) {
            if (QApplication::activeWindow() != open.Window)
                return; // not yet on the screen with the keyboard
            open.Checked = true;
            Covered.insert(open.Window->metaObject()->className());
            QWidget* parent = open.Window->parentWidget();
            if (open.Asker && (!parent || parent->window() != open.Asker))
                Fault(open,
                      std::string("is not a child of the window that asked, ") + open.Asker->metaObject()->className());
            const bool equalizerOnTop =
                Equalizer->isVisible() && Equalizer->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            if (equalizerOnTop && !open.Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                Fault(open, "does not stay on top beside the Equalizer");
            if (open.Window->isModal() != open.Modal)
                Fault(open, "changed from modal to not or back");
            // One level deep: F1, then its Help. In the help window itself, F1 asks for nothing.
            if (open.Window->objectName() == QStringLiteral("HelpWindow")) {
                const int before = HelpAsked;
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : open.Window.data(),
                                Qt::Key_F1);
                if (HelpAsked != before)
                    Fault(open, "asked for help at F1");
            } else {
                QPointer<QAbstractButton> help;
                for (auto* button : open.Window->findChildren<QAbstractButton*>())
                    if (button->isVisible() && button->isEnabled() &&
                        (button->objectName().contains(QStringLiteral("Help")) ||
                         button->text() == QStringLiteral("&Help") || button->text() == QStringLiteral("Help"))) {
                        help = button;
                        break;
                    }
                open.Helped = true;
                Busy = true;
                const std::string where = open.Where;
                QPointer<QWidget> window = open.Window;
                QTimer::singleShot(0, window, [this, window, help, where] {
                    if (window->isVisible())
                        AskHelp(window, help, where);
                    Busy = false;
                });
                return;
            }
        }
        // Deeper: each button that opens a window of its own, once the window has the keyboard back.
        if (const auto deeper = Deeper.find(open.Window->metaObject()->className()); deeper != Deeper.end()) {
            if (QApplication::activeWindow() != open.Window)
                return;
            while (open.Pressed < deeper->second.size()) {
                const QString name = deeper->second[open.Pressed++];
                auto* button = open.Window->findChild<QAbstractButton*>(name);
                if (!button)
                    continue;
                Reveal(button);
                if (!button->isVisible() || !button->isEnabled())
                    continue;
                Where = open.Where + " > " + name.toStdString();
                QWidget* window = open.Window;
                QTimer::singleShot(0, button, [button, window] {
                    if (window->isVisible())
                        button->click();
                });
                return;
            }
        }
        // Closed as the user closes it; the keyboard then goes back to the window that asked.
        QWidget* window = open.Window;
        if (open.Asker)
            Pending.emplace_back(open.Asker, open.Where + " (" + window->metaObject()->className() + ")");
        open.Window = nullptr;
        QTimer::singleShot(0, window, [window] {
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            if (window->isVisible())
                window->close();
            if (window->isVisible())
                window->hide();
        });
    }

    QWidget* Equalizer;
    std::function<THelpWindow*()> HelpWindow;
    bool Busy = false; // asking for help: the walk waits
    std::vector<TOpen> Open;
    std::vector<std::pair<QPointer<QWidget>, std::string>> Pending;
    std::map<QWidget*, int> Waited;
    QTimer Poll;
};

class WindowRuleWalk : public DocumentWindowsTest {
protected:
    void SetUp() override
    {
        DocumentWindowsTest::SetUp();
        InstallAudioFileProbe();
        WireProgramWithoutWizard();
        // The Help menu's start-up wizard (its entry keeps the command it had as the main window was
        // made), once the walk is on: not from the main window's first timer tick, which may come at
        // any moment.
        GetShellCommands().RunStartupWizard = [this] {
            if (Walking)
                RunStartupWizard();
        };
    }


    // Every entry of the menu bar and its submenus, as they stand with the window active.
    static void Entries(const QList<QAction*>& items, std::vector<QPointer<QAction>>& entries)
    {
        for (QAction* item : items) {
            if (item->isSeparator())
                continue;
            if (QMenu* menu = item->menu()) {
                emit menu->aboutToShow(); // menus filled as they open
                Entries(menu->actions(), entries);
            } else if (!item->objectName().isEmpty() && !Left.contains(item->objectName())) {
                // (The Window menu's list of document windows has no names: it opens nothing.)
                entries.emplace_back(item);
            }
        }
    }

    // A way into a window that no menu entry of the main window opens by itself.
    struct TWay {
        std::string Name;
        std::function<void()> Go;
    };

    // Triggers each entry (and then each of `ways`) with the main window active, and lets the walker
    // answer what opens.
    void Walk(TWalker& walker, const char* where, TMDIChild* window, const std::vector<TWay>& ways = {})
    {
        std::vector<QPointer<QAction>> entries;
        Entries(form->menuBar()->actions(), entries);
        std::vector<TWay> all;
        for (const QPointer<QAction>& entry : entries)
            all.push_back({entry->objectName().toStdString() + " \"" + entry->text().toStdString() + "\"", [entry] {
                               if (entry && entry->isEnabled())
                                   entry->trigger();
                           }});
        all.insert(all.end(), ways.begin(), ways.end());
        for (const TWay& way : all) {
            // The keyboard in the main window itself (not in a window of its own that belongs to it).
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); }))
                << where;
            if (window)
                for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
                    if (sub->widget() == window)
                        form->GetMdiArea()->setActiveSubWindow(sub);
            walker.Where = std::string(where) + " > " + way.Name;
            const auto arranged = ArrangeModal("QDialog", "THelpWindow");
            way.Go();
            // A window left open stops the walk: every later entry would wait on it.
            ASSERT_TRUE(QTest::qWaitFor([&walker] { return walker.Done(); }, 10000)) << walker.Where;
            Settle();
        }
    }

    bool Walking = false;
};

TEST_F(WindowRuleWalk, EveryWindowTheMenusOpenStandsAboveTheWindowThatAskedAndGivesTheKeyboardBack)
{
    Start();
    // The main window read the options as it started (a first run: the start-up wizard on): off, its
    // first timer tick shows no wizard whenever it comes.
    GetGenData()->StartupWizard = false;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->findChild<QAction*>(QStringLiteral("doShowEqualizer"))->trigger();
    TEquaForm& equalizer = GetEquaForm();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&equalizer));
    ASSERT_TRUE(equalizer.IsOnTop());

    Walking = true;
    TWalker walker(&equalizer, [this] { return form->GetHelpWindow(); });
    SetHelpHandler([this, &walker](int context) {
        ++walker.HelpAsked;
        form->ShowHelp(context);
    });
    // The transcription wizard, which the start-up wizard opens as it hides itself, as it is opened
    // from the main window.
    const std::vector<TWay> wizard = {
        {"the transcription wizard", [] { RunTranscribeWizard(nullptr, nullptr, false); }}};
    struct TStand {
        const char* Where;
        std::function<TMDIChild*()> Open;
        std::vector<TWay> Ways;
    };
    for (const TStand& stand : std::vector<TStand>{{"main", [] { return nullptr; }, wizard},
                                                   {"audio", [this] { return OpenAudio(); }, wizard},
                                                   {"MIDI", [this] { return OpenMidi(); }, {}},
                                                   {"note editor", [this] { return OpenNoteEditor(); }, {}}}) {
        Walk(walker, stand.Where, stand.Open(), stand.Ways);
        if (HasFatalFailure())
            break;
    }
    SetHelpHandler([this](int context) { form->ShowHelp(context); });
    for (const std::string& fault : walker.Faults)
        ADD_FAILURE() << fault;
    std::string covered;
    for (const std::string& name : walker.Covered)
        covered += name + " ";
    std::printf("windows checked: %s\n", covered.c_str());
    EXPECT_GE(walker.Covered.size(), 10u) << covered;
    // F1 was pressed in each of these and held against its Help button.
    for (const char* name :
         {"TStartUpWizardForm", "TTranscribeWizardForm", "TFormRealTime", "TShowFeaturesForm", "TWaveRecForm",
          "TSettings", "TInputStringForm", "TNotePropertyForm", "TBatchConvertForm", "TLocManagerForm"})
        EXPECT_TRUE(walker.Covered.count(std::string(name) + "(F1)")) << name;
    for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
        if (auto* window = qobject_cast<TMDIChild*>(sub->widget()))
            TMDIChild::GetDocument(window)->Saved = true;
}

} // namespace
