// The program's settings store: a small registry of keys and named values kept in an INI file in
// the user's configuration folder ($XDG_CONFIG_HOME/Orvalen/ZARN 4.10 Kes/registry.ini).
//
// The store has one root key, the program key "\Software\Orvalen\ZARN 4.10 Kes". Values directly
// under it live in the file's general section; sub-keys ("Main Window", "Main Toolbar", ...) are
// sections of the same file. Values are integers, strings or binary data. Every write reaches the
// disk before it returns (the file is replaced atomically), so a crash never leaves half a store,
// and a write that cannot be finished (a full disk, the file-size limit) fails and leaves the file
// as it was.
//
// The store reads and writes the file itself, in the INI format of Qt's settings (QSettings reads
// the store's files as the same values, and the store reads files QSettings wrote). What it read
// of a file is kept for the whole process, with the file's bytes, and a write keeps exactly what it
// wrote: opening a key compares the file's bytes with the kept ones, so a file replaced by another
// of the same size within the file system's resolution of times, even under the same inode number,
// is always read again.
#pragma once

#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TStoreReading;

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
    // ERegistryError, except ReadString, which reads a missing value as "". The values are those of
    // the store file when the key was opened, or of any write since by a store of this process;
    // changes by other processes are seen when the key is opened again, or sooner where the file's
    // size, time or inode changed.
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
    void WriteValues(const TRegValues& values) override;
    bool DeleteValue(const std::string& name) override;
    // Removes a sub-key with all its values and sub-keys; the program key itself is not deleted.
    bool DeleteKey(const std::string& key) override;

    int GetSystemError() const override { return systemError_; }

private:
    // Maps a key path to its section below the program key; false for keys outside it.
    bool ResolveKey(const std::string& key, std::string& section) const;
    void RequireOpen() const;
    // The value of the open key, invalid when it is missing.
    QVariant OpenValue(const std::string& name) const;
    // The store file's values as the open key reads them: read when the key was opened and kept
    // while the file is unchanged, so that reading every value of a key of many values is linear
    // in their number.
    const TStoreReading& Reading() const;

    std::string storeFile_;
    bool open_ = false;
    std::string section_;
    mutable std::shared_ptr<const TStoreReading> reading_;
    int systemError_ = 0;
};

// Every value of a store file by its key: "Name" in the general section, "Section/Name" or
// "Section/Sub/Name" below it.
using TStoreValues = QMap<QString, QVariant>;
// The values a store file's text holds, as QSettings reads them. `wellFormed` (when given) tells
// whether every line was a section, a value or a comment.
TStoreValues ReadStoreText(const QByteArray& text, bool* wellFormed = nullptr);
// A store file's text holding the values: the general section first, then the others by name.
QByteArray StoreText(const TStoreValues& values);

// The lock every write of a store file holds while it reads, changes and replaces the file: a lock
// of the system (flock) on "<file>.lock", taken on an open file of its own, so that it also keeps
// apart two holders in one process, and which the system drops when its holder ends, however it
// ends: a lock of a killed program never outlives it, whatever the file names (a process number
// that now belongs to another program). A program of Qt's lock-file kind (QSettings) holds the same
// lock on the same file. The file is removed when the lock is let go. Waits while another holds it.
// Where the file system refuses such locks (NFS without its lock service) the write goes on
// unlocked; IsHeld is false only when the lock file cannot be made (a missing folder).
class TStoreFileLock {
public:
    explicit TStoreFileLock(const std::string& storeFile);
    ~TStoreFileLock();
    TStoreFileLock(const TStoreFileLock&) = delete;
    TStoreFileLock& operator=(const TStoreFileLock&) = delete;
    bool IsHeld() const { return Descriptor >= 0; }
    // Why the lock file could not be made (the system's error number), when it could not.
    int GetError() const { return Error; }

private:
    std::string Path;
    int Descriptor = -1;
    int Error = 0;
    bool Locked = false;
};

// The file store over the user's default store file: the store the program chooses at start
// (SetSettingsStoreMaker).
std::unique_ptr<TSettingsStore> MakeUserStore();
