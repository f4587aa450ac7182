// F1: the help of the window that has the keyboard.
//
// The main window's F1 command reaches every window of the program but a modal one (the toolkit
// blocks a command of a window that a modal dialog stands over) and every window beside one. The
// help key mends that for the whole program: an F1 that no command took shows the help of where the
// keyboard is, found as the main window's command finds it (AskHelpFor), so a dialog, a wizard, a
// box or a form answers F1 with the topic its Help button shows. An F1 a command took never reaches
// it: no press shows help twice.
#pragma once

class QAbstractButton;
class QAction;
class QWidget;

// Shows the help of the keyboard at `focus`. Walking out from `focus` (to `stop`, not including it):
//  - the Help button of a window (a dialog, wizard or box), when it is shown and enabled: it is
//    pressed, so F1 shows exactly what the button shows (on a wizard, that of its current page);
//  - else the help context of a control or window ("helpContext" property): that topic; a negative
//    context is a window with no help of its own (the help window itself), where F1 shows nothing;
//  - a modal window ends the walk: its help is its own, never that of the window it stands over.
// Where nothing has a topic, the contents: F1 is the key of the program's help, never dead.
void AskHelpFor(QWidget* focus, const QWidget* stop = nullptr);

// The Help button of `window`: a button of its own (not of a window within it) named "HelpBtn" or
// "HelpButton", or with the help role in a button box (a message box's Help), while it is shown and
// enabled; else nullptr.
QAbstractButton* HelpButtonOf(const QWidget* window);

// Makes `command` the program's help command, whose key is F1: chosen from a menu or a toolbar (or
// run by the program) it shows the contents of the help; run by its key it shows the help of where
// the keyboard is (AskHelpFor; in a window with no control that has the keyboard, the window's).
// `stop` is the window that holds the command: in it, the walk reaches its own help context; from a
// window beside it, the walk ends before it, so a window without a topic of its own shows the
// contents rather than the topic of `stop`.
void MakeHelpCommand(QAction* command, const QWidget* stop);

// Installs the help key for the whole program (once; later calls do nothing): F1 pressed without
// modifiers that reaches a widget shows its help (AskHelpFor); held down, it shows it once.
void InstallHelpKey();
