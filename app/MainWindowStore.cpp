/*
 * Holds the recent-files list in memory and moves the main window's values between a
 * TMainWindowValues and the settings store. Loading reads two keys, each under its own guard, so
 * that trouble in one leaves the other's values readable, and then passes the stored list through
 * a TRecentFiles to bring it within that class's rules. Saving writes the same two keys one after
 * the other and stops at the first failure, so the first key may already be written when the
 * second fails. Neither loading nor saving touches the list that GetRecentFiles shares.
 */
#include "app/MainWindowStore.h"

#include "model/ZarnState.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <exception>

namespace {

const std::string ProgramKey = TSettingsStore::ProgramKey;
const std::string MainWindowKey = ProgramKey + "\\Main Window";
const std::string ToolbarKey = ProgramKey + "\\Main Toolbar";
// Stored beside the placement and compared for equality on loading, so changing it makes
// placements saved under the old number be ignored.
constexpr int PlacementVersion = 27;

// A line feed at the end adds no entry, but an empty line inside does: "a\n\nb\n" gives "a", ""
// and "b". Assign drops such empty entries later.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs work only when the key opens. An exception ends work where it happens: values assigned
// before it stay, later ones keep their defaults, and the key is closed all the same.
template <class Work> void TryRead(TSettingsStore& registry, const std::string& key, Work work)
{
    try {
        if (registry.OpenKey(key, false))
            work();
    } catch (const std::exception&) {
        // A damaged or mistyped value reads as missing.
    }
    registry.CloseKey();
}

} // namespace

void TRecentFiles::Add(const std::string& path)
{
    if (path.empty())
        return;
    // Removing first keeps a file from being listed twice, and lets a full list move a known path
    // to the front without losing its oldest entry.
    Remove(path);
    List.insert(List.begin(), path);
    if (List.size() > MaxCount)
        List.resize(MaxCount);
}

void TRecentFiles::Remove(const std::string& path)
{
    // Identical text counts as a match whatever SameFilePath says of it.
    std::erase_if(List, [&](const std::string& item) { return item == path || SameFilePath(item, path); });
}

// Keeps the given order, which adding the items one by one with Add would reverse.
void TRecentFiles::Assign(const std::vector<std::string>& items)
{
    // The first entries win; a stored list of any length is read only until the list is full.
    List.clear();
    for (const std::string& item : items) {
        if (List.size() >= MaxCount)
            break;
        if (!item.empty() && std::none_of(List.begin(), List.end(), [&](const std::string& kept) {
                return kept == item || SameFilePath(kept, item);
            }))
            List.push_back(item);
    }
}

TRecentFiles& GetRecentFiles()
{
    static TRecentFiles files;
    return files;
}

void AddToRecentFiles(const std::string& path)
{
    GetRecentFiles().Add(path);
}

TMainWindowValues LoadMainWindowValues()
{
    TMainWindowValues values;
    const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
    TryRead(*registry, MainWindowKey, [&] {
        // A missing or different version leaves Placement empty, while the file name and the list
        // below are still read.
        if (registry->ValueExists("Version") && registry->ReadInteger("Version") == PlacementVersion &&
            registry->ValueExists("Placement"))
            values.Placement = registry->ReadBinary("Placement");
        values.OpenDialogFileName = registry->ReadString("OpenDialog.FileName");
        values.RecentFiles = SplitLines(registry->ReadString("FileReopenItem.Items"));
    });
    TryRead(*registry, ToolbarKey, [&] {
        if (registry->ValueExists("Layout"))
            values.ToolbarLayout = registry->ReadBinary("Layout");
    });
    TRecentFiles recent;
    recent.Assign(values.RecentFiles);
    values.RecentFiles = recent.Items();
    return values;
}

bool SaveMainWindowValues(const TMainWindowValues& values, std::string* reason)
{
    const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
    // Takes the error text before closing the key, so that closing cannot influence it. The
    // failing paths below return through here and leave no key open.
    const auto failed = [&] {
        if (reason)
            *reason = SystemErrorText(registry->GetSystemError());
        registry->CloseKey();
        return false;
    };
    try {
        std::string recent;
        for (const auto& item : values.RecentFiles)
            if (item.find('\n') == std::string::npos)
                recent += item + "\n";
        if (!registry->OpenKey(MainWindowKey, true))
            return failed();
        registry->WriteInteger("Version", PlacementVersion);
        registry->WriteBinary("Placement", values.Placement);
        registry->WriteString("OpenDialog.FileName", values.OpenDialogFileName);
        registry->WriteString("FileReopenItem.Items", recent);
        registry->CloseKey();
        if (!registry->OpenKey(ToolbarKey, true))
            return failed();
        registry->WriteBinary("Layout", values.ToolbarLayout);
        registry->CloseKey();
        return true;
    } catch (const std::exception&) {
        return failed();
    }
}

void DeleteDockLayoutKey()
{
    try {
        // Made inside the try block, so that a failure to make the store is ignored as well.
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (registry->OpenKey(ProgramKey, false))
            registry->DeleteKey(ProgramKey + "\\NE Dock");
        registry->CloseKey();
    } catch (const std::exception&) {
    }
}
