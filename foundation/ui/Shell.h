// Helpers that need the desktop: the hourglass cursor (WaitCursor.h), opening files and addresses with the
// desktop's applications, the volume mixer, fonts installed beside the program, and the keys of a
// window's commands.
#pragma once

#include "foundation/ui/WaitCursor.h"

#include <string>

class QWidget;

// Makes a cursor changed on a control show at once, without waiting for the mouse to move.
void RefreshScreenCursor();

// Opens a file, a folder, a web address or a mailto: link with the desktop's application for it.
// False when nothing could be started.
bool ShellOpen(const std::string& target);

// Opens a web address (or a mailto: link) with the desktop's application for it; when none could be
// started, says so in a box that shows the address. False then.
bool OpenWebAddress(const std::string& address);
// That box alone.
void ReportUnopenedWebAddress(const std::string& address);

// Whether a desktop volume mixer is installed, and starting it (false when none could be started).
bool HasVolumeControl();
bool OpenVolumeControl();

// Adds the font file of that name in the program folder to the program's fonts (name with or
// without a leading '/'), or removes it again. False on failure.
bool AddProgramFont(const std::string& name);
bool RemoveProgramFont(const std::string& name);

// Makes every command of the window (each action it owns) that has keys one of the window's own
// actions as well, so that its keys work while the window is active whatever becomes of the toolbars
// and menus that show it: a toolbar hidden or floating takes its actions' keys with it. Call it once
// the actions have their keys. Each keeps its shortcut context. The keys also reach the window from
// the floating bars and panels that belong with it, and none takes a key that the editable control
// with the keyboard handles itself (RouteKeysToCurrentDocument).
void KeepKeysInWindow(QWidget* window);
