// Where the windows the program opens for a window stand: every box, question, input form, file
// dialog, help window and secondary form follows this one rule. It stands above the window that
// asked for it and above every window of the program that stays on top, takes the keyboard, and
// gives the keyboard back to that window when it closes.
//
// A window manager keeps a dialog above the window it belongs to (its transient parent), and a
// window that stays on top above every other; a window of its own, or one that belongs to a window
// under one that stays on top, is kept under that one.
#pragma once

#include <functional>

class QMainWindow;
class QWidget;

// The window that asks: the window of `asker` while it is shown; else the active window while it is
// shown and takes input (with a modal dialog open, only the dialog or a window shown beside it as
// its child does). A window just hidden (a form or a file dialog answered a moment ago) leaves no
// active window until the window system says where the keyboard went: the window the keyboard was
// handed back to then asks (BringBackAfterBox), else the window it belonged to. Else the modal
// dialog that is open, else `mainWindow`. A splash screen never asks.
QWidget* AskingWindow(QWidget* asker = nullptr, QWidget* mainWindow = nullptr);

// Once a window that belonged to the window is answered or closed: the window is raised and has the
// keyboard again, while it is shown and the program has the keyboard. When a window goes, a window
// manager gives the keyboard to a window of its own choosing, and may pass over windows of tools.
// Until the window system says where the keyboard went, that window is the one that asks.
void BringBackAfterBox(QWidget* window);

// A window the program opened for the user to work in (a new document window in the main window's
// workspace, `widget`): it has the keyboard in its window, and that window has the keyboard when the
// user worked in it or in one of its bars or panels floating as a window of its own (the keyboard
// would else stay in a floating bar of another document window, which passes it nothing). While a
// modal window is open (a wizard, a progress form) it gets the keyboard once the last one closes,
// in place of the window that one hands the keyboard back to, when that is its window or such a bar.
void GiveKeyboardToNewWindow(QWidget* widget);

// Readies `window`, which is about to be shown, by the rule: it becomes a child of the window that
// asks (AskingWindow; its window flags kept: a dialog stays a dialog), stays on top itself while
// another window of the program that stays on top is shown, and hands the keyboard back to that
// window once it is hidden. The window that asks is returned. A window already shown is shown again.
// Only for windows that the window that asks may own: should that window be destroyed, so is this one.
QWidget* OpenAboveAsker(QWidget* window, QWidget* asker = nullptr, QWidget* mainWindow = nullptr);

// The part of the rule for a window whose owner is fixed (a form of the program's own): while it is
// shown modally, it stays on top when another window of the program does. Called as it shows.
void KeepAboveWindowsOnTop(QWidget* window);

// Shows a window that the user asks for (again): on the screen, no longer minimised (a window
// maximised or full screen before it was minimised is so again), raised and with the keyboard. A
// desktop without a task bar has no other way back to a minimised window. The windows it belongs to
// come back with it (BringBackOwners).
void ShowAsAsked(QWidget* window);

// Brings back, from minimised, every shown window that `window` belongs to (the window it is shown
// over, the one that belongs to in turn, up to the main window), the outermost first, before the
// window comes up. A window manager keeps a dialog with the window it belongs to: one mapped over a
// minimised owner stands alone, and a click on the owner's entry in the task bar only moves the
// keyboard to the dialog, leaving the owner minimised until the dialog is closed. A box or window
// that ends a long task while the user has the main window minimised (the Composition Analysis over
// the progress window, a batch's "Processing complete", the error of a task) so comes up over the
// main window, with the keyboard. Minimised is as the window system has it now, not as the toolkit
// heard last: the user may have minimised the main window while the interface was busy (a long
// open before its progress window). Nothing else of the owners changes: a window maximised before it
// was minimised is so again.
void BringBackOwners(QWidget* window);

// Shows a bar or panel of a main window that the user asks for (again), by a command of a menu or
// toolbar: one floating as a window of its own comes up as ShowAsAsked shows a window, in front and
// with the keyboard (a window manager gives a tool window that shows none of its own); a docked one
// shows in its window, which keeps the keyboard.
void ShowPartAsAsked(QWidget* part);

// Every bar and panel `window` holds now comes up so when the user shows it again by its item in the
// window's menu of bars and panels (once for each, however often it is called).
void ShowPartsAsAsked(QMainWindow* window);

// Whether a window of the program other than `window` (and the windows it owns) stays on top and
// is shown. A splash screen does not count: it goes as soon as a modal window shows.
bool OtherWindowStaysOnTop(const QWidget* window);

// Puts every window the program shows under the rule, once for the whole run: a dialog, box or form
// that its caller did not ready by OpenAboveAsker is readied as it is shown, before the window system
// has it (a window that was not its owner's lives as long as before: it goes back to its parent once
// hidden); a modal window stays above a window that stays on top shown beside it; and the windows a
// dialog, box or form belongs to come back from minimised as it is shown (BringBackOwners); a dialog
// is never narrower than its title needs (KeepRoomForTitle, foundation/ui/WindowPlace.h). The main
// window, splash screen, menus, popups, floating bars and panels and the windows with an on-top hint
// of their own keep their places. Every other window the program shows comes up as the user asked
// for it, not minimised, however it was left when it was last hidden. `mainWindow` gives the window
// that asks when no other does.
void InstallWindowRule(std::function<QWidget*()> mainWindow);
