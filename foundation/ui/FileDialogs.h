// The one way the program asks for a file name: forms describe an open or save dialog as data
// (TFileDialog: title, folder, filter, default suffix, file name) and run it through the installed
// presenter. The program uses the Qt dialogs; tests install TScriptedFileDialogs to answer.
#pragma once

#include <QString>

#include <deque>
#include <vector>

class QWidget;

struct TFileDialog {
    enum TKind { Open, Save };
    TKind Kind = Open;
    QString Title;
    QString InitialDir;    // where the dialog starts when FileName names no folder
    QString Filter;        // Qt form: "Description (*.ext);;All files (*)"
    QString DefaultSuffix; // added to a typed save name without an extension
    QString FileName;      // the proposed name; after a confirmed run, the chosen path
};

class IFileDialogPresenter {
public:
    virtual ~IFileDialogPresenter() = default;
    // Shows the dialog; true with the chosen path when the user confirmed.
    virtual bool Run(QWidget* parent, const TFileDialog& dialog, QString& chosen) = 0;
};

// Installs the presenter and returns the previous one (null: the Qt dialogs).
IFileDialogPresenter* SetFileDialogPresenter(IFileDialogPresenter* presenter);

// Runs the dialog; on confirmation its FileName becomes the chosen path and the result is true.
bool ExecuteFileDialog(QWidget* parent, TFileDialog& dialog);

// For tests: answers from a queue (an empty answer cancels; an empty queue cancels too) and keeps
// every dialog it was asked to show. Installs itself for its lifetime.
class TScriptedFileDialogs : public IFileDialogPresenter {
public:
    TScriptedFileDialogs();
    ~TScriptedFileDialogs() override;
    TScriptedFileDialogs(const TScriptedFileDialogs&) = delete;
    TScriptedFileDialogs& operator=(const TScriptedFileDialogs&) = delete;

    void Answer(const QString& path) { Answers.push_back(path); }
    bool Run(QWidget* parent, const TFileDialog& dialog, QString& chosen) override;

    std::vector<TFileDialog> Shown;

private:
    std::deque<QString> Answers;
    IFileDialogPresenter* Previous;
};
