// The application's exception hook: an exception that escapes an event handler is logged and shown
// in a box (never dropped); a damaged window layout closes the active document window, deletes the
// note editor's docking layout and asks for a restart.
#pragma once

#include <QApplication>

#include <exception>

class TMainForm;

// The main window whose active document window a damaged layout closes (null: none).
void SetAppExceptionWindow(TMainForm* form);

// Handles one exception that reached the application.
void AppException(std::exception_ptr error);

// The program's application object: every event runs under the exception hook.
class TZarnApplication : public QApplication {
public:
    TZarnApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
