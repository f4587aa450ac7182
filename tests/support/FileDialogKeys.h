// Driving the toolkit's own file dialog with keys, as a user does.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace zarn::test {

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

} // namespace zarn::test
