/*
 * Keeps the program-wide choice of store maker in one atomic function pointer, which starts at the
 * empty store's maker, and calls it anew for each store requested.
 */
#include "platform/SettingsStore.h"

#include <atomic>
#include <cstring>

const char* const TSettingsStore::ProgramKey = "\\Software\\Orvalen\\ZARN 4.10 Kes";

namespace {

class TEmptyStore : public TSettingsStore {
public:
    bool KeyExists(const std::string&) const override { return false; }
    bool OpenKey(const std::string&, bool) override { return false; }
    void CloseKey() override {}

    bool ValueExists(const std::string&) const override { return false; }
    TRegDataType GetDataType(const std::string&) const override { return TRegDataType::None; }
    int ReadInteger(const std::string&) const override { NoKey(); }
    // Throws even though a missing value reads as "": that rule needs an open key, and OpenKey
    // here never opens one.
    std::string ReadString(const std::string&) const override { NoKey(); }
    std::vector<uint8_t> ReadBinary(const std::string&) const override { NoKey(); }
    std::vector<std::string> GetValueNames() const override { return {}; }
    std::vector<std::string> GetKeyNames() const override { return {}; }

    void WriteInteger(const std::string&, int) override { NoKey(); }
    void WriteString(const std::string&, const std::string&) override { NoKey(); }
    void WriteBinary(const std::string&, const std::vector<uint8_t>&) override { NoKey(); }
    void WriteValues(const TRegValues&) override { NoKey(); }
    bool DeleteValue(const std::string&) override { return false; }
    bool DeleteKey(const std::string&) override { return false; }

private:
    // Being noreturn lets the readers that call it end without returning a value.
    [[noreturn]] static void NoKey() { throw ERegistryError("No registry key is open"); }
};

// Read by whichever thread makes a store.
std::atomic<TSettingsStoreMaker> Maker{&MakeEmptyStore};

} // namespace

std::string SystemErrorText(int code)
{
    // Zero is tested first because strerror(0) gives a text such as "Success", not an empty one.
    return code != 0 ? std::strerror(code) : std::string();
}

std::unique_ptr<TSettingsStore> MakeEmptyStore()
{
    return std::make_unique<TEmptyStore>();
}

TSettingsStoreMaker SetSettingsStoreMaker(TSettingsStoreMaker maker)
{
    // Null is replaced before the swap, so Maker never holds null and MakeSettingsStore can call
    // it unchecked.
    return Maker.exchange(maker ? maker : &MakeEmptyStore);
}

std::unique_ptr<TSettingsStore> MakeSettingsStore()
{
    // A later change of maker leaves stores already made as they are.
    return Maker.load()();
}
