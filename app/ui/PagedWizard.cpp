#include "app/ui/PagedWizard.h"

#include <QEventLoop>
#include <QPointer>

TPagedWizard::TPagedWizard(QWidget* parent) : TWizardForm(parent) {}

void TPagedWizard::SetHandlers(THandler back, THandler next, THandler cancel, THandler finish)
{
    SetBackHandler(std::move(back));
    SetNextHandler(std::move(next));
    SetFinishHandler(std::move(finish));
    SetCancelHandler(std::move(cancel));
}

void TPagedWizard::SetModalResult(int result)
{
    if (ResultSet)
        return;
    Result = result;
    ResultSet = true;
    FormClose();
    if (Loop)
        Loop->exit();
}

void TPagedWizard::done(int result)
{
    // Accept and reject of the frame come after the Finish or Cancel handler set the result.
    SetModalResult(result == QDialog::Accepted ? WizardResultOk : WizardResultCancel);
}

int TPagedWizard::RunModal()
{
    Result = 0;
    ResultSet = false;
    FormShow();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    Loop = &loop;
    if (!ResultSet)
        loop.exec(QEventLoop::DialogExec);
    Loop = nullptr;
    hide();
    return Result;
}
