#include "foundation/ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

IFileDialogPresenter* Presenter = nullptr;

bool RunQtDialog(QWidget* parent, const TFileDialog& dialog, QString& chosen)
{
    QFileDialog box(parent, dialog.Title);
    box.setNameFilters(dialog.Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    box.setDirectory(dialog.InitialDir);
    if (!dialog.FileName.isEmpty()) {
        const QFileInfo proposed(dialog.FileName);
        if (proposed.isAbsolute())
            box.setDirectory(proposed.absolutePath());
        box.selectFile(proposed.fileName());
    }
    if (dialog.Kind == TFileDialog::Save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
        box.setDefaultSuffix(dialog.DefaultSuffix);
        box.setOption(QFileDialog::DontConfirmOverwrite); // the caller asks its own question
    } else {
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::ExistingFile);
    }
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    chosen = box.selectedFiles().constFirst();
    return true;
}

} // namespace

IFileDialogPresenter* SetFileDialogPresenter(IFileDialogPresenter* presenter)
{
    IFileDialogPresenter* previous = Presenter;
    Presenter = presenter;
    return previous;
}

bool ExecuteFileDialog(QWidget* parent, TFileDialog& dialog)
{
    QString chosen;
    const bool confirmed = Presenter ? Presenter->Run(parent, dialog, chosen) : RunQtDialog(parent, dialog, chosen);
    if (!confirmed || chosen.isEmpty())
        return false;
    dialog.FileName = chosen;
    return true;
}

TScriptedFileDialogs::TScriptedFileDialogs() : Previous(SetFileDialogPresenter(this)) {}

TScriptedFileDialogs::~TScriptedFileDialogs()
{
    SetFileDialogPresenter(Previous);
}

bool TScriptedFileDialogs::Run(QWidget*, const TFileDialog& dialog, QString& chosen)
{
    Shown.push_back(dialog);
    if (Answers.empty())
        return false;
    chosen = Answers.front();
    Answers.pop_front();
    return !chosen.isEmpty();
}
