/*
 * Reads and writes the window's remembered state as values below the program's settings key. Each
 * load or save makes its own store object, opens one key and works on it, so the functions share
 * no state between calls. An exception on the way is caught inside the function: loads then give
 * an empty or partial result, saves give false. Colour lists are kept as plain text, formatted
 * before the text is saved and parsed after it is loaded.
 */
#include "editor/window/NEWindowStore.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <charconv>

const char* const NEToolbarKey = "NE Toolbar";
const char* const NEDockKey = "NE Dock";
const char* const NEMainWindowKey = "NE Main Window";

namespace {

constexpr int MaxLayoutBytes = 1 << 20;

// key must not be null, since it is appended as a C string.
std::string KeyPath(const char* key)
{
    return std::string(TSettingsStore::ProgramKey) + "\\" + key;
}

} // namespace

std::vector<uint8_t> LoadNELayout(const char* key)
{
    try {
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (!registry->OpenKey(KeyPath(key), false))
            return {};
        std::vector<uint8_t> layout;
        if (registry->ValueExists("Layout"))
            layout = registry->ReadBinary("Layout");
        registry->CloseKey();
        // Exactly 1048576 bytes still pass. A longer value is dropped, and the caller cannot tell
        // it from a missing one.
        if (layout.size() > size_t(MaxLayoutBytes))
            layout.clear();
        return layout;
    } catch (const std::exception&) {
        return {};
    }
}

bool SaveNELayout(const char* key, const std::vector<uint8_t>& layout)
{
    try {
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (!registry->OpenKey(KeyPath(key), true))
            return false;
        registry->WriteBinary("Layout", layout);
        registry->CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::map<std::string, int> LoadNEWindowProperties()
{
    std::map<std::string, int> properties;
    try {
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (!registry->OpenKey(KeyPath(NEMainWindowKey), false))
            return properties;
        for (const std::string& name : registry->GetValueNames()) {
            try {
                // The right side of the assignment is evaluated first, so a read that throws adds
                // no entry for the name.
                properties[name] = registry->ReadInteger(name);
            } catch (const std::exception&) {
                // a value of another type is skipped
            }
        }
        registry->CloseKey();
    } catch (const std::exception&) {
    }
    // After a failure part-way this still holds the values read before it.
    return properties;
}

bool SaveNEWindowProperties(const std::map<std::string, int>& properties)
{
    try {
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (!registry->OpenKey(KeyPath(NEMainWindowKey), true))
            return false;
        // Values go out one by one with no rollback: a failure part-way returns false with the
        // earlier ones already handed to the store. Names not in the map are left alone.
        for (const auto& [name, value] : properties)
            registry->WriteInteger(name, value);
        registry->CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string LoadNEWindowText(const std::string& name)
{
    try {
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (!registry->OpenKey(KeyPath(NEMainWindowKey), false) || !registry->ValueExists(name))
            return {};
        std::string text = registry->ReadString(name);
        registry->CloseKey();
        return text.size() > 4096 ? std::string() : text;
    } catch (const std::exception&) {
        return {};
    }
}

// Text and integer properties share one key, so a name must not serve both kinds.
bool SaveNEWindowText(const std::string& name, const std::string& value)
{
    try {
        const std::unique_ptr<TSettingsStore> registry = MakeSettingsStore();
        if (!registry->OpenKey(KeyPath(NEMainWindowKey), true))
            return false;
        registry->WriteString(name, value);
        registry->CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string FormatCustomColors(const TNECustomColors& colors)
{
    std::string text;
    for (uint32_t color : colors) {
        char digits[16];
        // There are no leading zeros: 0x0000FF becomes "ff" and 0 becomes "0". The mask limits a
        // number to six digits, the longest that ParseCustomColors accepts.
        const auto end = std::to_chars(digits, digits + sizeof digits, color & 0xFFFFFFu, 16).ptr;
        if (!text.empty())
            text += ',';
        text.append(digits, end);
    }
    return text;
}

std::optional<TNECustomColors> ParseCustomColors(const std::string& text)
{
    TNECustomColors colors{};
    size_t count = 0, start = 0;
    // The test is <= so that an empty text or a trailing comma gets one more pass, where the empty
    // field is rejected. After the last number start is size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        // The count is tested before colors is written, so a seventeenth number cannot run past
        // the array.
        if (count == colors.size() || comma == start || comma - start > 6)
            return std::nullopt;
        uint32_t value = 0;
        const char* first = text.data() + start;
        const auto [end, error] = std::from_chars(first, text.data() + comma, value, 16);
        // Parsing must stop exactly at the comma: "0x1F" stops at the x and is refused.
        if (error != std::errc() || end != text.data() + comma)
            return std::nullopt;
        colors[count++] = value;
        start = comma + 1;
    }
    if (count != colors.size())
        return std::nullopt;
    return colors;
}
