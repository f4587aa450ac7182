// Drives a modal dialog from a test: the body runs once the dialog's loop has started.
#pragma once

#include "foundation/Serial.h"
#include "tests/support/ModalGuard.h"
#include "foundation/Streams.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

template <class Result>
Result RunModal(QDialog& dialog, const std::function<void()>& body, const std::function<Result()>& start)
{
    QTimer::singleShot(0, &dialog, [arranged = zarn::test::ArrangeModal(dialog.metaObject()->className()), &dialog, body] {
        body();
        if (dialog.isVisible())
            dialog.reject(); // a body that left the dialog open ends it as Cancel
    });
    return start();
}

inline bool RunModal(QDialog& dialog, const std::function<void()>& body, const std::function<bool()>& start)
{
    return RunModal<bool>(dialog, body, start);
}

// The binary record of a settings object, to compare two states byte for byte.
inline std::string SettingsBytes(const TSerial& object)
{
    TByteVector bytes;
    TMemStream stream(bytes);
    object.WriteBinary(stream);
    return std::string(bytes.begin(), bytes.end());
}
