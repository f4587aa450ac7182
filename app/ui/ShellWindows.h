// Shell helpers that find, show and close document windows, and the main window's two open
// dialogs. One audio document window at a time: every road that opens audio asks
// CloseAudioWindowIfAllowed first.
#pragma once

#include <string>

class QWidget;
class TMDIChild;

// The active document window of the main window, or null.
TMDIChild* GetActiveDocumentWindow();
// Shows the window (restoring a minimised document window) and makes it the active one; null does
// nothing.
void BringWindowToFront(QWidget* window);
// When an audio window is open: with the option "Close Previous Wave" asks whether to close it and
// closes it on Yes, otherwise closes it without asking. A window that closes is destroyed at once,
// with its document (an unsaved recording's temporary file goes with it). True when no audio window
// is open any more (its own close query may keep it).
bool CloseAudioWindowIfAllowed();
// The file chosen in the main window's open dialog, or "" when cancelled.
std::string BrowseOpenFile();
// The file chosen in the main window's audio dialog "Open Original File", pre-filled with the path;
// "" when cancelled.
std::string BrowseOriginalAudioFile(const std::string& path);
