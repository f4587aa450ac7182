// The note editor's entry functions that open its colour and option dialogs, and the dialogs' one
// instance each. The shell tells these functions which editor is active (SetActiveNoteEditorSource);
// until it does there is none.
#pragma once

#include <functional>

class QWidget;
class TNEColors;
class TNEOptions;
class TNoteEditor;

// Makes the colour dialog and the option dialog, owned by the owner (the main window), and installs
// the colour dialog behind ExecuteNEColorsDialog. A second call changes nothing.
void AttachNEColorsAndOptions(QWidget* owner);
// The dialogs (made without an owner when nothing attached them).
TNEColors& NEColorsForm();
TNEOptions& NEOptionsForm();

// The main window's active document window when it is a note editor (else null).
void SetActiveNoteEditorSource(std::function<TNoteEditor*()> source);
TNoteEditor* GetActiveNoteEditor();
// The options applied to the active editor (with the stave position when full); the editor or null.
TNoteEditor* ApplyOptionsToActiveEditor(bool full);

// The option dialog on a page (0 General, 1 Playback, 2 Focusing, 3 Staff) for the window (an editor
// or null). The editor's view state goes into the options first; Cancel restores the options as
// they were and every editor takes its icon size again; the editor then applies the options.
// Returns 1 for OK, 2 for Cancel.
int ExecuteNEOptionsDialog(TNoteEditor* window, int page);
// The colour dialog for an editor, on the "General Scheme" tab when it shows the spectral
// background; nothing for null.
void EditNoteEditorColors(TNoteEditor* window);
// The customising of an editor's toolbars: which of its bars are shown and the icon size of every
// editor (the option "Large Icons"); nothing for null. The hidden bars that carry the menus and the
// play choices for the main window are not offered. F1 in it shows its own topic.
constexpr int NEToolbarsHelpContext = 20710;
void CustomizeNoteEditorToolbars(TNoteEditor* window);
