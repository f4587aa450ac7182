// The one way the program asks for a file name: forms describe an open or save dialog as data
// (TFileDialog: title, folder, filter, default suffix, file name) and run it through the installed
// presenter. The program uses the Qt dialogs; tests install TScriptedFileDialogs to answer.
#pragma once

#include <QString>
#include <QStringList>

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

// Runs the dialog; on confirmation its FileName becomes the chosen path and the result is true. A
// save has asked before it names a file that exists (RunQtFileDialog), so callers do not ask again.
bool ExecuteFileDialog(QWidget* parent, TFileDialog& dialog);

// The Qt dialog that every file dialog of the program shows: the chosen path, or "" when cancelled.
// It starts in the folder of a name that has one, else in `folder`, offering the name. The filter is
// in Qt's form; each entry of one pattern "*.ext" is a kind of file the dialog writes. A save dialog
// hands back, and offers first, a name that ends in the extension of one of those kinds: a name
// ending in none gets the extension of the kind chosen in the filter, or the default suffix where
// the entry chosen is for every file. What the folder holds and what its list shows selected do not
// change the name typed, so a window never writes its kind of file under another kind's extension.
// A save asks before it hands back a file that exists: "<name> already exists. Do you want to
// replace it?"; Yes replaces it, No goes back to the dialog. Every save dialog of the program comes
// here, so none replaces a file unasked.
// Every file dialog of the program (these three) takes what the user did last: what the list selects
// when the user chose in it since typing in the name field (a file, several files; a folder, which an
// open or a save enters), else the names typed; a name holding a double quote is one name.
QString RunQtFileDialog(QWidget* parent, TFileDialog::TKind kind, const QString& title, const QString& filter,
                        const QString& defaultSuffix, const QString& folder, const QString& name);

// The Qt dialog for several files to open, by the same rule: the chosen paths, none when cancelled.
// It starts in `folder`, or without one where the last file dialog was.
QStringList RunQtOpenFilesDialog(QWidget* parent, const QString& title, const QString& filter, const QString& folder);

// The Qt dialog for a folder, starting in `folder` (without one, where the last file dialog was): the
// chosen folder, or "" when cancelled.
QString RunQtFolderDialog(QWidget* parent, const QString& title, const QString& folder);

// The save name by that rule: `name` unchanged when it ends in ".kind" of one of the kinds (in any
// case), else with ".extension" added; a name of only a folder stays. ("song", {"mid"}, "mid") ->
// "song.mid"; ("song.zne", {"mid"}, "mid") -> "song.zne.mid"; ("b.MID", {"zne", "mid"}, "zne") -> "b.MID".
// The ".*" that Qt's dialog puts on a name when the type of every file is chosen goes: ("song.*",
// {"mid"}, "mid") -> "song.mid". So do the dots a typed name ends with: ("song.", {"mid"}, "mid") ->
// "song.mid"; ("song.zne.", {"mid"}, "mid") -> "song.zne.mid".
QString SaveNameOfKind(const QString& name, const QStringList& kinds, const QString& extension);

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
