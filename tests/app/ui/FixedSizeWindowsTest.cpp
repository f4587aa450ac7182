// The windows of a fixed frame ask the window manager for one size, their least and most size alike,
// so that a window manager that offers resizing whatever the frame's functions say keeps to it; and
// that size holds every text of theirs whole, in English and German, their titles too. The dialogs
// the user may resize hold their texts and titles whole at their least size.
#include "app/ui/StartupWizard.h"
#include "app/ui/TranscriptionWizard.h"
#include "app/ui/WaveRecForm.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/LongOperationForm.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/GermanMessages.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The least width that shows a window's whole title: the title in the title bar's font, in bold as
// window managers draw titles, beside the frame's icon and three buttons; no wider than the screen.
int TitleNeeds(const QWidget* window)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return std::min(QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 4 * 24,
                    window->screen()->availableGeometry().width());
}

// The texts of the window that it cuts: its title where its least width is too small for it, and
// those of its shown controls: a button, label or group box smaller than its text needs, a rich text
// longer than its box.
QStringList CutTexts(const QWidget* window)
{
    QStringList cut;
    if (window->minimumWidth() < TitleNeeds(window))
        cut << QStringLiteral("title %1 (%2 < %3)")
                   .arg(window->windowTitle())
                   .arg(window->minimumWidth())
                   .arg(TitleNeeds(window));
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window))
            continue;
        if (auto* edit = qobject_cast<QTextEdit*>(control)) {
            if (const int needed = int(std::ceil(edit->document()->size().height()));
                !edit->toPlainText().isEmpty() && needed > edit->viewport()->height())
                cut << QStringLiteral("%1 (%2 > %3)")
                           .arg(control->objectName())
                           .arg(needed)
                           .arg(edit->viewport()->height());
        } else if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control) ||
                   qobject_cast<QGroupBox*>(control)) {
            const QSize needed = control->minimumSizeHint();
            if (control->width() < needed.width() || control->height() < needed.height())
                cut << QStringLiteral("%1 (%2x%3 < %4x%5)")
                           .arg(control->objectName())
                           .arg(control->width())
                           .arg(control->height())
                           .arg(needed.width())
                           .arg(needed.height());
        }
    }
    return cut;
}

// Each window in each of its states (the progress window paused or not, a wizard on each of its pages,
// the recorder as it opens): one size, at least the size it asks for, every text whole.
TEST(FixedSizeWindows, EachKeepsOneSizeThatHoldsItsTexts)
{
    GetAlgData()->DefineItems();
    *GetGenData() = zGenData();
    zarn::test::TVirtualWaveScope wave;
    wave->InputFrameLimit = 0;
    zarn::test::TempDir temp;
    SetTempFolder(temp.path().string());
    TScriptedMessageBoxes boxes;
    for (const bool german : {false, true}) {
        std::unique_ptr<zarn::test::GermanMessages> messages;
        if (german) {
            messages = std::make_unique<zarn::test::GermanMessages>();
            ASSERT_TRUE(messages->Loaded);
        }
        TiLongOperationForm progress;
        TStartUpWizardForm startup;
        TTranscribeWizardForm transcription;
        TWaveRecForm recorder;
        const struct {
            const char* What;
            QWidget* Window;
            QSize Least;
            std::function<void(int)> Show; // a page, or a state of the window
            std::vector<int> States;
            std::function<void()> Close;
        } windows[] = {
            {"progress window",
             &progress,
             {515, 128},
             [&](int paused) { progress.SetPaused(paused != 0); },
             {0, 1},
             [&] {
                 progress.SetPaused(false);
                 progress.hide();
             }},
            {"start-up wizard",
             &startup,
             {700, 460},
             [&](int page) { startup.Pages().GoToPage(page); },
             {1, 3, 6},
             [&] { startup.hide(); }},
            {"transcription wizard",
             &transcription,
             {700, 460},
             [&](int page) { transcription.Pages().GoToPage(page); },
             {1, 2, 3, 4},
             [&] { transcription.hide(); }},
            {"wave recorder", &recorder, {420, 0}, [](int) {}, {0}, [&] { recorder.CancelBtn->click(); }},
        };
        for (const auto& w : windows) {
            for (const int state : w.States) {
                SCOPED_TRACE(std::string(german ? "German " : "English ") + w.What + " " + std::to_string(state));
                w.Show(state);
                w.Window->show();
                QApplication::processEvents();
                const QSize size = w.Window->size();
                EXPECT_EQ(w.Window->minimumSize(), size);
                EXPECT_EQ(w.Window->maximumSize(), size);
                EXPECT_GE(size.width(), w.Least.width());
                EXPECT_GE(size.height(), w.Least.height());
                EXPECT_EQ(CutTexts(w.Window), QStringList());
            }
            w.Close();
        }
    }
    SetTempFolder("");
    EXPECT_TRUE(boxes.Shown.empty());
}

class ResizableDialogs : public zarn::test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramWithoutWizard();
    }
};

// The dialogs of the Options menu that work on the toolbars and the note editor, made as small as
// they let the user make them.
TEST_F(ResizableDialogs, TheLeastSizeHoldsEveryTextAndTheTitle)
{
    for (const bool german : {false, true}) {
        std::unique_ptr<zarn::test::GermanMessages> messages;
        if (german) {
            messages = std::make_unique<zarn::test::GermanMessages>();
            ASSERT_TRUE(messages->Loaded);
        }
        Start();
        form->findChild<QAction*>(QStringLiteral("doNew"))->trigger();
        Settle();
        const struct {
            const char* Command;
            const char* Dialog; // class or object name
        } dialogs[] = {
            {"doCustomizeMainMenuToolbars", "MainToolbarDialog"},
            {"doCustomizeNoteEditorToolbars", "NEToolbarsDialog"},
            {"doNEOptions", "TNEOptions"},
            {"doNEColors", "TNEColors"},
        };
        for (const auto& d : dialogs) {
            SCOPED_TRACE(std::string(german ? "German " : "English ") + d.Command);
            bool seen = false;
            QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal(d.Dialog)] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                seen = true;
                EXPECT_GE(dialog->width(), TitleNeeds(dialog));
                dialog->resize(dialog->minimumSize());
                QApplication::processEvents();
                EXPECT_EQ(CutTexts(dialog).join(QStringLiteral(", ")).toStdString(), "");
                dialog->reject();
            });
            form->findChild<QAction*>(QString::fromLatin1(d.Command))->trigger();
            EXPECT_TRUE(seen);
        }
        form.reset();
        Settle();
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

} // namespace
