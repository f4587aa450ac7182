// Guard of the widget tests against modal dialogs nobody answers.
//
// Every widget test program's main() installs the guard. A modal window (dialog, message box, wizard)
// that waits in an event loop of its own fails the running test at once, naming the window's title
// and class, and is closed, so the run goes on instead of waiting for a click that never comes. This
// holds for a window that was shown first and made to wait later (show, then exec) as well.
//
// A test that drives a real modal dialog on purpose (a timer that finds the dialog and answers it)
// arranges it for the step that opens it: it holds a TArrangedModal naming the dialog's class or
// object name while the dialog is shown or made to wait. A window shown under an arrangement stays
// arranged until it is hidden, so a test may open() a dialog and then wait on a signal. Any other
// modal window still fails the test, also while an arrangement is held.
//
// Left alone: a modal form a test merely shows and looks at (no loop of its own), and the progress
// window of a long task, which closes when its task ends. Message boxes answered through the scripted
// presenter never become windows and need nothing.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace zarn::test {

class TArrangedModal {
public:
    // Arranges the modal windows of these classes (or classes derived from them) or object names.
    explicit TArrangedModal(std::string name) : TArrangedModal({std::move(name)}) {}
    TArrangedModal(std::initializer_list<std::string> names);
    ~TArrangedModal();
    TArrangedModal(const TArrangedModal&) = delete;
    TArrangedModal& operator=(const TArrangedModal&) = delete;

    // Whether an arrangement held now names the window.
    static bool Covers(const QWidget* window);

private:
    std::vector<std::string> Names;
};

// An arrangement to hand to the timer or closure that answers the dialog: it lasts as long as they do,
// e.g. QTimer::singleShot(0, [arranged = ArrangeModal("QMessageBox")] { ... answer the box ... }).
template <class... TNames> std::shared_ptr<TArrangedModal> ArrangeModal(const TNames&... names)
{
    static_assert(sizeof...(names) > 0, "name the dialog that the test answers");
    return std::make_shared<TArrangedModal>(std::initializer_list<std::string>{std::string(names)...});
}

// Installs the guard on the running QApplication (main() does this once).
void InstallModalGuard();

} // namespace zarn::test
