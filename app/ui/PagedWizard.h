// A wizard window that is a view of a page state machine (app/WizardPages.h): it shows pages and
// mirrors the button handlers on the wizard frame, the keyboard on the page's forward button (Next,
// or Finish on a last page) so that Return goes on, and it runs modally in a loop of its own that
// ends when a handler sets the modal result. Hiding the window does not end the run (the start-up
// wizard hides itself behind the transcription wizard and comes back).
#pragma once

#include "app/WizardPages.h"
#include "foundation/ui/DialogBases.h"

class QEventLoop;

class TPagedWizard : public TWizardForm, public IWizardView {
    Q_OBJECT
public:
    using THandler = IWizardView::THandler;

    explicit TPagedWizard(QWidget* parent = nullptr);

    void SetHandlers(THandler back, THandler next, THandler cancel, THandler finish) override;
    void SetModalResult(int result) override;

    // Shows the window modally until a handler sets the result; returns it.
    int RunModal();
    int ModalResult() const { return Result; }
    bool IsRunning() const { return Loop != nullptr; }

protected:
    // The frame's Finish and Cancel end the dialog after their handler; the handler set the result.
    void done(int result) override;
    virtual void FormShow() {}
    virtual void FormClose() {}

private:
    QEventLoop* Loop = nullptr;
    int Result = 0;
    bool ResultSet = false;
};
