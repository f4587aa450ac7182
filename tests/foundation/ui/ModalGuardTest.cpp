/*
 * Checks that a modal window whose `exec()` starts without an arrangement is closed and reported
 * as one test failure, and that a window covered by a live `TArrangedModal` is left to its test.
 * The windows run inside `FailuresOf`, which turns failures raised meanwhile into strings, so an
 * expected failure can be inspected instead of failing the test itself.
 */
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QWizard>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using zarn::test::TArrangedModal;

// Runs `open` with the test's failures caught, and returns them.
std::vector<std::string> FailuresOf(const std::function<void()>& open)
{
    testing::TestPartResultArray results;
    {
        // The reporter takes over failures until its block ends and then hands them back to the
        // one before it, which lets calls nest. An `EXPECT` that fails inside `open` is caught as
        // well and adds to the count.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        open();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

TEST(ModalGuard, AnUnarrangedModalWindowFailsTheTestAndIsClosed)
{
    // `QWidget` has no `exec()`, so `run` casts back to the type that `make` created. The message
    // box's result is left unchecked, as it is a button code rather than a dialog code.
    struct Case {
        const char* className;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget&)> run;
    };
    const Case cases[] = {
        {"QDialog", [] { return std::make_unique<QDialog>(); },
         [](QWidget& w) { EXPECT_EQ(static_cast<QDialog&>(w).exec(), QDialog::Rejected); }},
        {"QMessageBox", [] { return std::make_unique<QMessageBox>(); },
         [](QWidget& w) { static_cast<QMessageBox&>(w).exec(); }},
        {"QWizard", [] { return std::make_unique<QWizard>(); },
         [](QWidget& w) { EXPECT_EQ(static_cast<QWizard&>(w).exec(), QDialog::Rejected); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<QWidget> window = c.make();
        window->setWindowTitle("Nobody answers");
        const std::vector<std::string> failures = FailuresOf([&] { c.run(*window); });
        // Exactly one: a wrong `exec()` result would show up here as a second failure. It must be
        // an `ASSERT`, since `failures[0]` is read next.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("\"Nobody answers\""), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(std::string("(") + c.className + ")"), std::string::npos) << failures[0];
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(ModalGuard, AModalFormThatIsOnlyShownIsLeftToTheTest)
{
    QDialog dialog;
    dialog.setModal(true);
    const std::vector<std::string> failures = FailuresOf([&] {
        // `show()` returns at once even for a modal dialog, so nothing waits for an answer here.
        // The rounds of events give a wrong reaction the chance to appear.
        dialog.show();
        QApplication::processEvents();
        QApplication::processEvents();
    });
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(dialog.isVisible());
}

TEST(ModalGuard, ADialogArrangedByClassOrObjectNameIsLeftToTheTest)
{
    // Without `Q_OBJECT` the class reports the meta-object name "QDialog", so the first name
    // matches by class and the second by object name.
    class TAskForm : public QDialog {};
    for (const char* name : {"QDialog", "AskForm"}) {
        SCOPED_TRACE(name);
        TAskForm dialog;
        dialog.setObjectName("AskForm");
        TArrangedModal arranged(name);
        // Queued before `exec()`, the timer fires inside the dialog's own loop; with nothing
        // accepting it, `exec()` would not return by itself.
        QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
        const std::vector<std::string> failures =
            FailuresOf([&] { EXPECT_EQ(dialog.exec(), QDialog::Accepted); });
        EXPECT_TRUE(failures.empty());
    }
}

TEST(ModalGuard, AnotherModalWindowFailsWhileAnArrangementIsHeld)
{
    QDialog expected;
    expected.setObjectName("Expected");
    QMessageBox other;
    other.setWindowTitle("Not expected");
    std::vector<std::string> inner;
    bool otherReturned = false;
    const std::vector<std::string> failures = FailuresOf([&] {
        TArrangedModal arranged("Expected");
        QTimer::singleShot(0, &expected, [&] {
            // The inner call catches the failure of `other` while the outer one is still active,
            // so the outer list stays empty and shows that `expected` was not blamed.
            inner = FailuresOf([&] {
                other.exec();
                otherReturned = true;
            });
            expected.accept();
        });
        EXPECT_EQ(expected.exec(), QDialog::Accepted);
    });
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_NE(inner[0].find("\"Not expected\" (QMessageBox)"), std::string::npos) << inner[0];
    EXPECT_TRUE(otherReturned);
    EXPECT_FALSE(other.isVisible());
}

TEST(ModalGuard, ADialogShownFirstAndThenMadeToWaitIsCaught)
{
    for (const bool arrange : {false, true}) {
        SCOPED_TRACE(arrange ? "arranged" : "not arranged");
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        QApplication::processEvents();
        // A pointer, so that the arrangement outlives the `if` block and still holds during
        // `exec()`.
        std::unique_ptr<TArrangedModal> arranged;
        if (arrange) {
            arranged = std::make_unique<TArrangedModal>("QDialog");
            QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
        }
        // Differs from both `Rejected` (0) and `Accepted` (1), so the check proves that `exec()`
        // returned.
        int result = -1;
        const std::vector<std::string> failures = FailuresOf([&] { result = dialog.exec(); });
        EXPECT_EQ(failures.size(), arrange ? 0u : 1u);
        EXPECT_EQ(result, arrange ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(ModalGuard, ADialogOpenedUnderAnArrangementMayBeWaitedForOnASignal)
{
    QDialog dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    {
        // The arrangement counts at the moment of opening: it is gone again before the wait below
        // starts, yet that wait must raise no failure.
        TArrangedModal arranged("QDialog");
        dialog.open();
    }
    QTimer::singleShot(20, &dialog, [&] { dialog.accept(); });
    const std::vector<std::string> failures = FailuresOf([&] { EXPECT_TRUE(finished.wait(10000)); });
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
}

TEST(ModalGuard, TheArrangementEndsWithItsScope)
{
    QDialog dialog;
    {
        TArrangedModal outer("QDialog");
        TArrangedModal inner{"QMessageBox", "QDialog"};
        EXPECT_TRUE(TArrangedModal::Covers(&dialog));
    }
    EXPECT_FALSE(TArrangedModal::Covers(&dialog));
    // Nothing in the test answers this dialog; `exec()` returns because the guard closes it.
    const std::vector<std::string> failures = FailuresOf([&] { dialog.exec(); });
    EXPECT_EQ(failures.size(), 1u);
}

} // namespace
