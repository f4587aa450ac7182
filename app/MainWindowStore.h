// What the main window keeps in the store between runs: its placement and the open dialog's last
// file with the recent-files list in the section "Main Window" (placement version 27), and the
// toolbar layout in the sub-key "Main Toolbar". The recent-files list itself lives here too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The recent-files list: newest first, each file once, at most 7 entries.
class TRecentFiles {
public:
    static constexpr int MaxCount = 7;

    // Puts the path first (removing an entry that names the same file).
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Items() const { return List; }
    // Replaces the list (stored entries: empty ones and those past the 7th are dropped).
    void Assign(const std::vector<std::string>& items);
    bool Empty() const { return List.empty(); }

private:
    std::vector<std::string> List;
};

// The program's recent-files list, shown by the main window's reopen menu.
TRecentFiles& GetRecentFiles();
// Adds the path to that list (called when a document window opens on a file and after each save).
void AddToRecentFiles(const std::string& path);

struct TMainWindowValues {
    std::vector<uint8_t> Placement;     // the window's saved geometry
    std::vector<uint8_t> ToolbarLayout; // the toolbars' saved state
    std::string OpenDialogFileName;
    std::vector<std::string> RecentFiles;
};

// Reads what the store holds; missing or damaged values stay empty. A placement of another
// version than 27 is ignored.
TMainWindowValues LoadMainWindowValues();
// Writes everything; false when the store could not be written, and then `reason` (when given) is
// the system's reason when the system refused the store ("Read-only file system"), else "".
bool SaveMainWindowValues(const TMainWindowValues& values, std::string* reason = nullptr);
// Deletes the note editor's docking layout ("\NE Dock"); errors are ignored.
void DeleteDockLayoutKey();

// A window layout that cannot be restored (a damaged docking layout in the store). Reaching the
// application, it closes the active document window, deletes "\NE Dock" and asks for a restart.
class EDamagedLayout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
