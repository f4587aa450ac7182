// Driving the toolkit's own file dialog with keys, as a user does.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace zarn::test {

// The visible top-level window of the class (a dialog, a message box), or null.
template <class TWindow> TWindow* ShownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// The dialog's name field once the dialog is active and the field has the keyboard, where the user's
// keys go. Null when there is no dialog or the field never gets the keyboard: the test has then
// failed and the dialog (if any) is rejected.
inline QLineEdit* FocusedNameField(QFileDialog* dialog)
{
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) {
        ADD_FAILURE() << "no save dialog";
        if (dialog)
            dialog->reject();
        return nullptr;
    }
    dialog->activateWindow();
    if (!QTest::qWaitFor([&] { return edit->hasFocus(); })) {
        ADD_FAILURE() << "the name's field has no focus";
        dialog->reject();
        return nullptr;
    }
    return edit;
}

// What a save through the dialog with keys came to: the text of the replace question (empty when none
// came up), and whether the dialog was still open after the answer (it is then closed with Esc).
struct TSaveByKeys {
    QString Asked;
    bool Stayed = false;
};

// In the save dialog shown now: types `name` into the name's field, presses Enter and answers the
// question that comes up before a file is replaced with `answer` (Qt::Key_Y or Qt::Key_N), as a user
// does. Run it from the timer that finds the dialog, with the arrangement naming "QFileDialog" and
// "QMessageBox".
inline TSaveByKeys SaveWithKeys(const QString& name, Qt::Key answer)
{
    TSaveByKeys result;
    QFileDialog* dialog = ShownWindow<QFileDialog>();
    QLineEdit* edit = FocusedNameField(dialog);
    if (!edit)
        return result;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    // The question opens inside Enter's handling: this answers it.
    auto asked = std::make_shared<QString>();
    QTimer::singleShot(0, [asked, answer] {
        if (auto* box = ShownWindow<QMessageBox>()) {
            *asked = box->text();
            QTest::keyClick(box, answer);
        }
    });
    QTest::keyClick(edit, Qt::Key_Return);
    result.Asked = *asked;
    result.Stayed = dialog->isVisible();
    if (result.Stayed) {
        QTest::keyClick(edit, Qt::Key_Escape);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Esc left the dialog open";
            dialog->reject();
        }
    }
    return result;
}

} // namespace zarn::test
