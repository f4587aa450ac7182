// The settings store of the headless developer tools: a store that holds no key and keeps nothing,
// as on a machine where the program has never run. Linked into a tool in place of the file store
// (platform/Registry.cpp), it spares the tool loading the toolkit that reads the store's file, which
// was most of a short conversion's start-up. Such a tool reads no stored value: the program folder
// is the tool's own folder, and no plug-in state or option comes from the user's store.
#include "platform/Registry.h"

const char* const TRegistry::ProgramKey = "\\Software\\Orvalen\\ZARN 4.10 Kes";

TRegistry::TRegistry() = default;

TRegistry::TRegistry(std::string storeFile) : storeFile_(std::move(storeFile)) {}

TRegistry::~TRegistry() = default;

std::string TRegistry::DefaultStoreFolder()
{
    return {};
}

std::string TRegistry::DefaultStoreFile()
{
    return {};
}

bool TRegistry::ResolveKey(const std::string&, std::string&) const
{
    return false;
}

bool TRegistry::KeyExists(const std::string&) const
{
    return false;
}

bool TRegistry::OpenKey(const std::string&, bool)
{
    return false;
}

void TRegistry::CloseKey()
{
    open_ = false;
    section_.clear();
}

void TRegistry::RequireOpen() const
{
    throw ERegistryError("No registry key is open");
}

bool TRegistry::ValueExists(const std::string&) const
{
    return false;
}

TRegDataType TRegistry::GetDataType(const std::string&) const
{
    return TRegDataType::None;
}

int TRegistry::ReadInteger(const std::string&) const
{
    RequireOpen();
    return 0;
}

std::string TRegistry::ReadString(const std::string&) const
{
    RequireOpen();
    return {};
}

std::vector<uint8_t> TRegistry::ReadBinary(const std::string&) const
{
    RequireOpen();
    return {};
}

std::vector<std::string> TRegistry::GetValueNames() const
{
    return {};
}

std::vector<std::string> TRegistry::GetKeyNames() const
{
    return {};
}

void TRegistry::WriteInteger(const std::string&, int)
{
    RequireOpen();
}

void TRegistry::WriteString(const std::string&, const std::string&)
{
    RequireOpen();
}

void TRegistry::WriteBinary(const std::string&, const std::vector<uint8_t>&)
{
    RequireOpen();
}

bool TRegistry::DeleteValue(const std::string&)
{
    return false;
}

bool TRegistry::DeleteKey(const std::string&)
{
    return false;
}
