// The program's registry store: named values under the program key "\Software\Orvalen\ZARN 4.10 Kes"
// (general options "Options", recognition settings "Settings", plug-in states, "Language", "Dir").
// Every binary value is paired with an integer value named after it with " Size" appended, holding
// its length in bytes. No operation throws: a failure of the store is a false result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSettingsStore;

class TZarnReg {
public:
    // Over the store the executable chose (MakeSettingsStore), or over the given store (tests).
    TZarnReg();
    explicit TZarnReg(std::unique_ptr<TSettingsStore> store);
    ~TZarnReg();
    TZarnReg(const TZarnReg&) = delete;
    TZarnReg& operator=(const TZarnReg&) = delete;

    // Binds the store to the program key. Until then every operation fails.
    void SetProgramKey();
    const std::string& GetKeyPath() const { return KeyPath; }

    // Reads the binary value and its size value. False (and out unchanged) when the key, the size
    // value or the binary value is missing, the size value is not a non-negative integer, or the
    // data is longer than the size value says.
    bool ReadBinary(const std::string& name, std::vector<uint8_t>& out);
    // Writes the size value and the binary value in one change of the store (both or, on a failure,
    // neither), creating the key when missing.
    bool WriteBinary(const std::string& name, const std::vector<uint8_t>& data);
    bool WriteString(const std::string& name, const std::string& text);
    // Why the last ReadBinary, WriteBinary or WriteString failed, when the system refused the store
    // ("Read-only file system", "No space left on device"); "" when it succeeded or failed for another
    // cause (a missing or damaged value).
    std::string GetFailureReason() const;
    // Reads "Dir" into the program folder and "Language" into CurrentLanguageName. When "Dir" is
    // missing or empty the program folder is the executable's folder. Failures are ignored.
    void ReadProgramValues();

private:
    // Opens the key, runs the work and closes the key; false when the key does not open, the work
    // says false or the store fails on the way.
    template <class Work> bool WithKey(bool create, Work work);

    std::unique_ptr<TSettingsStore> Registry;
    std::string KeyPath;
    int SystemError = 0;
};

// The "Dir" value of the chosen store ("" when it is missing or unreadable).
std::string ReadStoredProgramFolder();

// The program-wide store (built on first use, kept until the program ends).
TZarnReg& GetZarnReg();

// The name of the current user-interface language, read from "Language" at start-up and changed
// by the language manager. Interface thread only.
extern std::string CurrentLanguageName;
