/*
 * Turns exceptions that escape event handlers into a line on stderr and an error box, so that the
 * event loop can go on. TZarnApplication::notify passes them to AppException, which sorts them by
 * type; a damaged layout also closes the active MDI window and deletes the dock layout key.
 */
#include "app/ui/AppException.h"

#include "app/MainWindowStore.h"
#include "app/ui/MainForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <cstdio>

namespace {

// A QPointer becomes null when the form is destroyed, so an error raised later finds no window
// instead of a dangling pointer.
QPointer<TMainForm>& ExceptionWindow()
{
    static QPointer<TMainForm> window;
    return window;
}

} // namespace

void SetAppExceptionWindow(TMainForm* form)
{
    ExceptionWindow() = form;
}

void AppException(std::exception_ptr error)
{
    const char* caption = TranslateText("Error", 10315);
    try {
        // Rethrown only to let the catch clauses choose by type; error must not be null.
        std::rethrow_exception(error);
    } catch (const EDamagedLayout& e) {
        std::fprintf(stderr, "zarn: damaged window layout: %s\n", e.what());
        if (TMainForm* form = ExceptionWindow())
            if (QMdiSubWindow* active = form->GetMdiArea()->activeSubWindow())
                active->close();
        DeleteDockLayoutKey();
        ShowErrorBox(caption, TranslateText("Program registry was damaged. Restart the application, please.", 10484));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zarn: unhandled error: %s\n", e.what());
        ShowExceptionBox(caption, e);
    } catch (...) {
        std::fprintf(stderr, "zarn: unhandled error of unknown kind\n");
        ShowUnknownError(caption);
    }
}

TZarnApplication::TZarnApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TZarnApplication::notify(QObject* receiver, QEvent* event)
{
    // Exceptions must not travel on through Qt's event loop; false reports the event as not
    // handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        AppException(std::current_exception());
        return false;
    }
}
