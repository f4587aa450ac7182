/*
 * Reads and writes named values under one key of the settings store, and takes the program's
 * folder and language from it. ReadBinary, WriteBinary and WriteString hand their work to WithKey,
 * which opens the key, runs the work and closes the key. While KeyPath is empty they return false
 * without opening the store.
 */
#include "platform/ZarnReg.h"

#include "platform/Paths.h"
#include "platform/SettingsStore.h"

std::string CurrentLanguageName;

namespace {
const char* const SizeSuffix = " Size";
} // namespace

TZarnReg::TZarnReg() : Registry(MakeSettingsStore()) {}

TZarnReg::TZarnReg(std::unique_ptr<TSettingsStore> store) : Registry(std::move(store)) {}

TZarnReg::~TZarnReg() = default;

void TZarnReg::SetProgramKey()
{
    KeyPath = TSettingsStore::ProgramKey;
}

bool TZarnReg::ReadBinary(const std::string& name, std::vector<uint8_t>& out)
{
    return WithKey(false, [&] {
        const int size = Registry->ReadInteger(name + SizeSuffix);
        // A size without its value (a store written apart) is no value.
        std::vector<uint8_t> data = Registry->ReadBinary(name);
        // The size value is not trusted for anything but this check.
        if (size < 0 || data.size() > static_cast<size_t>(size))
            return false;
        // Assigned only after the check, so a failed read leaves the caller's buffer as it was.
        out = std::move(data);
        return true;
    });
}

template <class Work> bool TZarnReg::WithKey(bool create, Work work)
{
    // Cleared first, so that GetFailureReason speaks of the latest call and not of an earlier
    // failure.
    SystemError = 0;
    if (KeyPath.empty())
        return false;
    bool done = false;
    try {
        done = Registry->OpenKey(KeyPath, create) && work();
    } catch (const std::exception&) {
        // An exception from opening or from the work becomes a plain false; the key is still
        // closed below.
        done = false;
    }
    if (!done)
        SystemError = Registry->GetSystemError();
    Registry->CloseKey();
    return done;
}

std::string TZarnReg::GetFailureReason() const
{
    return SystemErrorText(SystemError);
}

bool TZarnReg::WriteBinary(const std::string& name, const std::vector<uint8_t>& data)
{
    // The length is stored as an int, so a larger one would not survive the cast.
    if (data.size() > static_cast<size_t>(INT32_MAX))
        return false;
    return WithKey(true, [&] {
        Registry->WriteValues({{name + SizeSuffix, static_cast<int>(data.size())}, {name, data}});
        return true;
    });
}

bool TZarnReg::WriteString(const std::string& name, const std::string& text)
{
    return WithKey(true, [&] {
        Registry->WriteString(name, text);
        return true;
    });
}

// Without a stored folder, or when reading it throws, the executable's folder is used. If only the
// language read throws, the folder already read still counts.
void TZarnReg::ReadProgramValues()
{
    std::string folder;
    try {
        if (!KeyPath.empty() && Registry->OpenKey(KeyPath, false)) {
            folder = Registry->ReadString("Dir");
            CurrentLanguageName = Registry->ReadString("Language");
        }
    } catch (const std::exception&) {
    }
    Registry->CloseKey();
    SetProgramFolder(folder.empty() ? GetExecutableFolder() : folder);
}

// Works on a store of its own, leaving the shared object's key alone; any failure gives an empty
// string.
std::string ReadStoredProgramFolder()
{
    try {
        const std::unique_ptr<TSettingsStore> store = MakeSettingsStore();
        if (store->OpenKey(TSettingsStore::ProgramKey, false))
            return store->ReadString("Dir");
    } catch (const std::exception&) {
    }
    return {};
}

TZarnReg& GetZarnReg()
{
    static TZarnReg store;
    return store;
}
