#include "editor/window/NEWindowStore.h"

#include "platform/Registry.h"

const char* const NEToolbarKey = "NE Toolbar";
const char* const NEDockKey = "NE Dock";
const char* const NEMainWindowKey = "NE Main Window";

namespace {

constexpr int MaxLayoutBytes = 1 << 20;

std::string KeyPath(const char* key)
{
    return std::string(TRegistry::ProgramKey) + "\\" + key;
}

} // namespace

std::vector<uint8_t> LoadNELayout(const char* key)
{
    try {
        TRegistry registry;
        if (!registry.OpenKey(KeyPath(key), false))
            return {};
        std::vector<uint8_t> layout;
        if (registry.ValueExists("Layout"))
            layout = registry.ReadBinary("Layout");
        registry.CloseKey();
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
        TRegistry registry;
        if (!registry.OpenKey(KeyPath(key), true))
            return false;
        registry.WriteBinary("Layout", layout);
        registry.CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::map<std::string, int> LoadNEWindowProperties()
{
    std::map<std::string, int> properties;
    try {
        TRegistry registry;
        if (!registry.OpenKey(KeyPath(NEMainWindowKey), false))
            return properties;
        for (const std::string& name : registry.GetValueNames()) {
            try {
                properties[name] = registry.ReadInteger(name);
            } catch (const std::exception&) {
                // a value of another type is skipped
            }
        }
        registry.CloseKey();
    } catch (const std::exception&) {
    }
    return properties;
}

bool SaveNEWindowProperties(const std::map<std::string, int>& properties)
{
    try {
        TRegistry registry;
        if (!registry.OpenKey(KeyPath(NEMainWindowKey), true))
            return false;
        for (const auto& [name, value] : properties)
            registry.WriteInteger(name, value);
        registry.CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
