// The program's settings store: a small registry of keys and named values kept in an INI file in
// the user's configuration folder ($XDG_CONFIG_HOME/Orvalen/ZARN 4.10 Kes/registry.ini).
//
// The store has one root key, the program key "\Software\Orvalen\ZARN 4.10 Kes". Values directly
// under it live in the file's general section; sub-keys ("Main Window", "Main Toolbar", ...) are
// sections of the same file. Values are integers, strings or binary data. Every write reaches the
// disk before it returns (the file is replaced atomically), so a crash never leaves half a store,
// and a write that cannot be finished (a full disk, the file-size limit) fails and leaves the file
// as it was.
#pragma once

#include "platform/SettingsStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSettings;

class TRegistry : public TSettingsStore {
public:
    // A store over the default file, or over the given INI file (tests).
    TRegistry();
    explicit TRegistry(std::string storeFile);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // $XDG_CONFIG_HOME/Orvalen/ZARN 4.10 Kes (XDG_CONFIG_HOME defaults to ~/.config).
    static std::string DefaultStoreFolder();
    static std::string DefaultStoreFile();
    const std::string& StoreFile() const { return storeFile_; }

    // Keys are written like registry paths: "\Software\Orvalen\ZARN 4.10 Kes" or
    // "\Software\Orvalen\ZARN 4.10 Kes\Main Window"; '/' works as a separator too. A key that does
    // not start with '\' or '/' is relative to the open key. Keys outside the program key are not
    // kept by this store: they never exist and cannot be created.
    bool KeyExists(const std::string& key) const override;
    // Opens the key; with canCreate a missing key is created (for the root key: the store file).
    // Returns false when the key does not exist (and may not be created) or the store is damaged.
    bool OpenKey(const std::string& key, bool canCreate) override;
    void CloseKey() override;
    bool HasCurrentKey() const { return open_; }
    // The open key's path below the program key ("" for the program key itself).
    const std::string& CurrentSection() const { return section_; }

    // Values of the open key. Reading a value that is missing or of another type throws
    // ERegistryError, except ReadString, which reads a missing value as "".
    bool ValueExists(const std::string& name) const override;
    TRegDataType GetDataType(const std::string& name) const override;
    int ReadInteger(const std::string& name) const override;
    std::string ReadString(const std::string& name) const override;
    std::vector<uint8_t> ReadBinary(const std::string& name) const override;
    std::vector<std::string> GetValueNames() const override;
    std::vector<std::string> GetKeyNames() const override;

    // Writes reach the file before they return; a failure throws ERegistryError and leaves the
    // file as it was.
    void WriteInteger(const std::string& name, int value) override;
    void WriteString(const std::string& name, const std::string& value) override;
    void WriteBinary(const std::string& name, const std::vector<uint8_t>& value) override;
    bool DeleteValue(const std::string& name) override;
    // Removes a sub-key with all its values and sub-keys; the program key itself is not deleted.
    bool DeleteKey(const std::string& key) override;

private:
    // Maps a key path to its section below the program key; false for keys outside it.
    bool ResolveKey(const std::string& key, std::string& section) const;
    void RequireOpen() const;
    // The store file's settings in the open key's section, read once while the key stays open and
    // nothing is written: reading every value of a key of many values is linear in their number.
    QSettings& OpenSection() const;

    std::string storeFile_;
    bool open_ = false;
    std::string section_;
    mutable std::unique_ptr<QSettings> openSection_;
};

// The file store over the user's default store file: the store the program chooses at start
// (SetSettingsStoreMaker).
std::unique_ptr<TSettingsStore> MakeUserStore();
