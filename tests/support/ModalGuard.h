// Guard of the widget tests against modal dialogs nobody answers.
//
// Every widget test program's main() installs the guard. A modal window (dialog, message box, wizard)
// that waits in an event loop of its own while no TArrangedModal lives fails the running test at once,
// naming the window's title and class, and is closed, so the run goes on instead of waiting for a click
// that never comes. A modal form a test merely shows and looks at (no loop of its own) is left alone,
// and so is the progress window of a long task, which closes when its task ends. A test that drives a real modal dialog on purpose (a timer that finds
// QApplication::activeModalWidget() and answers it) says so by holding a TArrangedModal while the
// dialog can open. Message boxes answered through the scripted presenter never become windows and
// need nothing.
#pragma once

#include <memory>

namespace zarn::test {

class TArrangedModal {
public:
    TArrangedModal();
    ~TArrangedModal();
    TArrangedModal(const TArrangedModal&) = delete;
    TArrangedModal& operator=(const TArrangedModal&) = delete;

    // Whether a test has arranged to answer modal windows now.
    static bool Active();
};

// An arrangement to hand to the timer or closure that answers the dialog: it lasts as long as they do,
// e.g. QTimer::singleShot(0, [arranged = ArrangeModal()] { ... answer the dialog ... }).
inline std::shared_ptr<TArrangedModal> ArrangeModal() { return std::make_shared<TArrangedModal>(); }

// Installs the guard on the running QApplication (main() does this once).
void InstallModalGuard();

} // namespace zarn::test
