// The hourglass of work the interface waits for: the windows painted before the wait, a modal window
// shown during it with the cursors of its own, and the cursor of before back on every road out.
#include "foundation/ui/WaitCursor.h"

#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Counts the paintings of one window.
struct TPaints : QObject {
    explicit TPaints(QWidget* window) : Window(window) { qApp->installEventFilter(this); }
    ~TPaints() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == Window)
            ++Count;
        return false;
    }
    QWidget* Window;
    int Count = 0;
};

// The cursor shown over the program's windows now: the top of the toolkit's stack, if any.
std::optional<Qt::CursorShape> Shown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

class WaitCursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window.resize(300, 200);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        ASSERT_EQ(Shown(), std::nullopt);
    }
    void TearDown() override { EXPECT_EQ(Shown(), std::nullopt) << "the cursor of before is back"; }

    // Shows a box over the window and closes it as a user does; what the cursor was while it was
    // open, and how often the window was painted from its closing to the return of its showing.
    struct TBoxSeen {
        std::optional<Qt::CursorShape> Cursor;
        int PaintedAfter = -1;
    };
    TBoxSeen ShowBox()
    {
        TBoxSeen seen;
        TPaints paints(&Window);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error opening file"), QStringLiteral("Broken."),
                        QMessageBox::Ok, &Window);
        QTimer::singleShot(0, &box, [&, arranged = zarn::test::ArrangeModal("QMessageBox")] {
            if (!QTest::qWaitFor([&box] { return box.isVisible(); })) {
                ADD_FAILURE() << "no box";
                return;
            }
            seen.Cursor = Shown();
            paints.Count = 0;
            QTest::keyClick(&box, Qt::Key_Return);
        });
        box.exec();
        seen.PaintedAfter = paints.Count;
        return seen;
    }

    QWidget Window;
};

// The first hourglass paints the program's windows before the wait (without turning to the events,
// which wait with the interface): what a closed dialog covered shows what lies beneath. One within
// it changes nothing.
TEST_F(WaitCursor, TheWindowsArePaintedBeforeTheWait)
{
    TPaints paints(&Window);
    {
        xGraphics::TWaitCursor wait;
        EXPECT_GE(paints.Count, 1);
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        paints.Count = 0;
        {
            xGraphics::TWaitCursor inner;
            EXPECT_EQ(paints.Count, 0);
            EXPECT_EQ(Shown(), Qt::WaitCursor);
        }
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(Shown(), std::nullopt);
}

// A box during the wait (an error of the file being opened, a question) shows the arrow, however
// many hourglasses are up; once it is closed, the windows beneath are painted and the hourglass is
// back. Without a wait, a box changes nothing.
TEST_F(WaitCursor, ABoxDuringTheWaitShowsTheArrowAndTheHourglassComesBackAfterIt)
{
    for (const int depth : {0, 1, 2}) {
        SCOPED_TRACE("hourglasses: " + std::to_string(depth));
        std::optional<xGraphics::TWaitCursor> outer, inner;
        if (depth >= 1)
            outer.emplace();
        if (depth >= 2)
            inner.emplace();
        const TBoxSeen seen = ShowBox();
        EXPECT_EQ(seen.Cursor, std::nullopt);
        if (depth > 0) {
            EXPECT_GE(seen.PaintedAfter, 1);
            EXPECT_EQ(Shown(), Qt::WaitCursor);
        } else {
            EXPECT_EQ(Shown(), std::nullopt);
        }
        inner.reset();
        EXPECT_EQ(Shown(), depth ? std::optional(Qt::WaitCursor) : std::nullopt);
        outer.reset();
        EXPECT_EQ(Shown(), std::nullopt);
    }
}

// The cursor of before comes back on every road out of the wait: an error thrown through it, a box
// within a box, a modal window that stays open after the wait (and closes later), one deleted while
// shown.
TEST_F(WaitCursor, TheCursorOfBeforeComesBackOnEveryRoad)
{
    try {
        xGraphics::TWaitCursor wait;
        throw std::runtime_error("unreadable");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Shown(), std::nullopt);

    {
        // A question whose Help asks for work of its own, which shows a box in turn.
        xGraphics::TWaitCursor wait;
        std::optional<Qt::CursorShape> inWork, inSecond;
        TBoxSeen second;
        QMessageBox question(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                             QMessageBox::Yes | QMessageBox::No, &Window);
        QTimer::singleShot(0, &question, [&, arranged = zarn::test::ArrangeModal("QMessageBox")] {
            if (!QTest::qWaitFor([&question] { return question.isVisible(); })) {
                ADD_FAILURE() << "no question";
                return;
            }
            {
                xGraphics::TWaitCursor work;
                inWork = Shown();
                second = ShowBox();
            }
            inSecond = Shown();
            question.accept();
        });
        question.exec();
        EXPECT_EQ(inWork, Qt::WaitCursor);
        EXPECT_EQ(second.Cursor, std::nullopt);
        EXPECT_EQ(inSecond, std::nullopt) << "back in the question: its own cursor";
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(Shown(), std::nullopt);

    QPointer<QDialog> open = new QDialog(&Window);
    {
        xGraphics::TWaitCursor wait;
        open->open(); // modal, and the wait goes on
        EXPECT_EQ(Shown(), std::nullopt);
    }
    EXPECT_EQ(Shown(), std::nullopt);
    open->reject();
    EXPECT_EQ(Shown(), std::nullopt);

    {
        xGraphics::TWaitCursor wait;
        open->open();
        EXPECT_EQ(Shown(), std::nullopt);
        delete open.data();
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(Shown(), std::nullopt);
}

} // namespace
