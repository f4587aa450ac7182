// The file dialogs of the shell: the conversion of the program's '|'-separated filters to Qt's form,
// and the dialogs themselves.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

// "Desc (*.a,*.b)|*.a;*.b|All|*.*" becomes "Desc (*.a *.b);;All (*.*)": each description keeps its
// words and shows its patterns in the parentheses Qt reads them from.
QString ToQtFilter(const std::string& filter);

// Where a dialog without a folder of its own starts: the user's music folder when there is one,
// else the home folder.
std::string DefaultDialogFolder();

// The chosen file, or "" when cancelled. A name without a folder starts in DefaultDialogFolder. The save dialog asks
// before overwriting and hands back a name ending in the extension of a kind of file its filter lists:
// one ending in none gets the extension of the filter chosen, when that filter is for one kind of
// file, else the default extension (RunQtFileDialog).
std::string RunSaveFileDialog(QWidget* parent, const std::string& title, const std::string& filter,
                              const std::string& defaultExt, const std::string& initialName);
std::string RunOpenFileDialog(QWidget* parent, const std::string& title, const std::string& filter,
                              const std::string& defaultExt, const std::string& initialName);

// What RunOpenFileDialog runs instead of the dialog while set (tests script the open command with
// it); returns the runner it replaces.
using TOpenDialogRunner = std::function<std::string(QWidget* parent, const std::string& title, const std::string& filter,
                                                    const std::string& defaultExt, const std::string& initialName)>;
TOpenDialogRunner SetOpenDialogRunner(TOpenDialogRunner runner);
