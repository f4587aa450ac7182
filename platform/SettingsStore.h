// The settings store as the rest of the program sees it: keys and named values below the one root
// key "\Software\Orvalen\ZARN 4.10 Kes" (see platform/Registry.h for the file store the program
// uses and the rules of keys and values), and the choice of store each executable makes at start.
//
// The program fills the choice with the file store in the user's configuration folder; the headless
// tools fill it with the empty store, so that they read nothing from the user's store, write nothing
// into it and need none of what the file store is built on.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A failure of the store: a missing or mistyped value, an unknown key, an unwritable file.
class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TRegDataType { None, Integer, String, Binary };

// A value to write: an integer, a text or binary data.
using TRegValue = std::variant<int, std::string, std::vector<uint8_t>>;
using TRegValues = std::vector<std::pair<std::string, TRegValue>>;

class TSettingsStore {
public:
    // The one root key of the store.
    static const char* const ProgramKey;

    virtual ~TSettingsStore() = default;

    virtual bool KeyExists(const std::string& key) const = 0;
    // Opens the key; with canCreate a missing key is created. False when the key does not exist
    // (and may not be created) or the store is damaged.
    virtual bool OpenKey(const std::string& key, bool canCreate) = 0;
    virtual void CloseKey() = 0;

    // Values of the open key. Reading a value that is missing or of another type throws
    // ERegistryError, except ReadString, which reads a missing value as ""; any read or write
    // without an open key throws.
    virtual bool ValueExists(const std::string& name) const = 0;
    virtual TRegDataType GetDataType(const std::string& name) const = 0;
    virtual int ReadInteger(const std::string& name) const = 0;
    virtual std::string ReadString(const std::string& name) const = 0;
    virtual std::vector<uint8_t> ReadBinary(const std::string& name) const = 0;
    virtual std::vector<std::string> GetValueNames() const = 0;
    virtual std::vector<std::string> GetKeyNames() const = 0;

    // A failure throws ERegistryError and leaves the store as it was.
    virtual void WriteInteger(const std::string& name, int value) = 0;
    virtual void WriteString(const std::string& name, const std::string& value) = 0;
    virtual void WriteBinary(const std::string& name, const std::vector<uint8_t>& value) = 0;
    // Writes several values of the open key in one change of the store: afterwards the store holds
    // all of them, or after a failure none of them.
    virtual void WriteValues(const TRegValues& values) = 0;
    virtual bool DeleteValue(const std::string& name) = 0;
    virtual bool DeleteKey(const std::string& key) = 0;

    // Why the store's last opening of a key, write or deletion failed when the system refused it: the
    // system's error number (the store's file or folder could not be read, made or written: a
    // read-only file system, a full disk, no right to). 0 when it succeeded or failed for another
    // cause (a missing key, a damaged store).
    virtual int GetSystemError() const { return 0; }
};

// The system's text for the error number ("Read-only file system"), "" for 0.
std::string SystemErrorText(int code);

// A store as on a machine where the program has never run, that keeps nothing: no key exists or
// can be created, so every read and write throws.
std::unique_ptr<TSettingsStore> MakeEmptyStore();

// Makes the store that the program-wide store (GetZarnReg) and every other user of the user's store
// (the window layouts, the dialogs' colours) work on: nothing builds a file store of its own. Each
// executable chooses once at start, before the first store is made; without a choice, or with a
// null maker, the stores are empty ones. Returns the maker chosen before, so that a test can put
// it back.
using TSettingsStoreMaker = std::unique_ptr<TSettingsStore> (*)();
TSettingsStoreMaker SetSettingsStoreMaker(TSettingsStoreMaker maker);
std::unique_ptr<TSettingsStore> MakeSettingsStore();
