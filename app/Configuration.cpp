/*
 * Moves the general options and recognition settings between the store, the program's global
 * objects and the configuration file. The flag returned by LoadConfiguration is meant for
 * InitPlugins, where it chooses between restoring plug-in states and loading the default colour
 * scheme. Two flags inside the options decide what is kept between runs, and they are stored even
 * when the rest is not. Write failures are mostly gathered in the problem list so that the
 * remaining steps still run.
 */
#include "app/Configuration.h"

#include "app/Startup.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "foundation/System.h"
#include "model/MusicNames.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

const char* const ScoreFontFileName = "zarnscore.ttf";

namespace {

const char* const RegistryError = "Error in program registry"; // 10465

// The problem also goes to stderr, so it leaves a trace even if the list is not shown.
void Report(TConfigProblems& problems, const std::string& text)
{
    std::fprintf(stderr, "zarn: %s\n", text.c_str());
    problems.push_back(text);
}

std::string CannotWriteTo(const std::string& what)
{
    return std::string(TranslateText("Cannot write to", 10222)) + " " + what;
}

// The value the store refused, with the system's reason on a line of its own when the system refused
// it ("Read-only file system").
std::string StoreName(const std::string& value, const TZarnReg& store)
{
    return WithSystemReason(std::string(TranslateText(RegistryError, 10465)) + ": \"" + value + "\"",
                            store.GetFailureReason());
}

// A missing value and an empty one both throw, so callers handle them on the same path as data
// that the object fails to read. The object may be partly filled when its own reading throws, so a
// caller must reset or discard it.
void ReadStoredObject(TZarnReg& store, const char* name, TSerial& object)
{
    std::vector<uint8_t> bytes;
    if (!store.ReadBinary(name, bytes) || bytes.empty())
        throw std::runtime_error(TranslateText(RegistryError, 10465));
    TByteVector data(bytes.begin(), bytes.end());
    TMemStream stream(data);
    object.ReadBinary(stream);
}

bool WriteStoredObject(TZarnReg& store, const char* name, const TSerial& object)
{
    TByteVector data;
    TMemStream stream(data);
    object.WriteBinary(stream);
    return store.WriteBinary(name, std::vector<uint8_t>(data.begin(), data.end()));
}

// Carries only the two switches, leaving the other options of the target as they were. This lets
// the choice not to save options be remembered without saving the options themselves.
void CopyAutoSaveFlags(const zGenData& from, zGenData& to)
{
    to.SaveOptionsOnExit = from.SaveOptionsOnExit;
    to.SaveSettingsOnExit = from.SaveSettingsOnExit;
}

void WriteConfigFile(TConfigProblems& problems)
{
    const std::string path = GetConfigFilePath();
    std::error_code error;
    // The overload with an error code does not throw when the folder cannot be made; the save that
    // follows then fails and reports the problem.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::string errorText;
    if (!SaveSerialToFile(path, *GetGenData(), errorText))
        Report(problems, errorText.empty() ? CannotWriteTo(path) : errorText);
}

} // namespace

std::string GetConfigFilePath()
{
    return GetUserDataFolder() + "/zarn.cfg";
}

bool LoadConfiguration(TZarnReg& store, TConfigProblems& problems)
{
    bool optionsRead = true;
    // The stored options are read into a local object first, because its flags decide whether the
    // global options may be replaced at all.
    zGenData local;
    // The program values ("Dir", "Language") were read before the first text (main).
    store.SetProgramKey();
    try {
        ReadStoredObject(store, "Options", local);
        if (local.SaveSettingsOnExit) {
            try {
                ReadStoredObject(store, "Settings", *GetAlgData());
            } catch (const std::exception&) {
                // Damaged settings fall back to DefineItems without leaving the outer try, so
                // optionsRead stays true and the options just read are still used.
                GetAlgData()->DefineItems();
            }
        }
        if (local.SaveOptionsOnExit)
            *GetGenData() = local;
        else
            CopyAutoSaveFlags(local, *GetGenData());
    } catch (...) {
        // Reached when "Options" is missing or unreadable. The global options are set to a fresh
        // object, and the file below is written from those defaults.
        optionsRead = false;
        *GetGenData() = zGenData();
    }
    WriteConfigFile(problems);
    return optionsRead;
}

bool ApplyOptions(const TShellDevices& devices)
{
    zGenData& options = *GetGenData();
    // The options dialog lists the default devices by their translated names.
    options.KeepDeviceNamesLanguageFree();
    SetNoteLetterH(options.LetterHForSi);
    if (devices.SetLargeIcons)
        devices.SetLargeIcons(options.LargeIcons);
    const char* caption = TranslateText("Error setting Options", 10472);
    try {
        if (devices.SetMidiOutDevice)
            devices.SetMidiOutDevice(options.MIDIOutDevice);
        if (devices.SetNeverSendProgramChange)
            devices.SetNeverSendProgramChange(options.NeverSendProgramChange);
        // The wave output device is handed on only while a wave window is open; without one there
        // is nothing to switch.
        if (devices.IsWaveWindowOpen && devices.IsWaveWindowOpen() && devices.SetWaveWindowOutputDevice)
            devices.SetWaveWindowOutputDevice(options.WaveOutDevice);
        // The options' folder when it is writable; else the system's, which the options then name.
        const std::string folder = ApplyTempFolder(options.TempFolder);
        if (folder != options.TempFolder && folder == GetTempFolder())
            options.TempFolder = folder;
    } catch (const std::exception& e) {
        ShowExceptionBox(caption, e);
        return true;
    } catch (...) {
        ShowUnknownError(caption);
        return true;
    }
    return false;
}

void SyncConfigFile(TConfigProblems& problems)
{
    WriteConfigFile(problems);
    const std::string path = GetConfigFilePath();
    // Mode 0 asks only whether the file exists. Without it the options in memory stay in force.
    if (FileAccess(path, 0) != 0)
        return;
    // Reading goes into a separate object, so a file that fails to load cannot leave the global
    // options half changed. The error text is not reported here.
    zGenData fromFile;
    std::string errorText;
    if (LoadSerialFromFile(path, fromFile, errorText))
        *GetGenData() = fromFile;
}

void InitPlugins(const TShellPlugins& plugins, const TShellDevices& devices, TZarnReg& store, bool optionsRead,
                 TConfigProblems& problems)
{
    for (const auto& attach : plugins.Attach)
        if (attach)
            attach();
    if (devices.AddFont && !devices.AddFont(ScoreFontFileName)) {
        // Until the stave view brings its font, a missing font is no error.
        if (ProgramFileExists(ScoreFontFileName))
            ShowError(std::string(TranslateText("Can't load font from file", 10160)) + " " + ScoreFontFileName);
    }
    // Registration comes before the states are loaded below, and it also happens on a first run.
    if (plugins.Store)
        plugins.Store->RegisterPlugins();
    if (optionsRead) {
        // A missing or damaged state is reported; start-up goes on with what could be read.
        try {
            if (plugins.Store)
                plugins.Store->LoadFromRegistry(store);
        } catch (const std::exception& e) {
            Report(problems, ExceptionText(e));
        }
        return;
    }
    // First run: the colour scheme comes from the file beside the program. A missing or damaged
    // file is reported and start-up goes on with the built-in scheme.
    const std::string path = GetProgramFolder() + "/default.znec";
    try {
        // Without a loader the file's presence is still checked, and its absence is thrown so that
        // it reaches the same report as a loader's failure.
        if (plugins.LoadDefaultColorScheme)
            plugins.LoadDefaultColorScheme(path);
        else if (!ProgramFileExists("default.znec"))
            throw std::runtime_error(std::string(TranslateText("File", 185)) + " " + path + " " +
                                     TranslateText("is missing or unavailable", 10162));
    } catch (const std::exception& e) {
        Report(problems, ExceptionText(e));
    }
}

void SaveConfiguration(const TShellPlugins& plugins, const TShellDevices& devices, TZarnReg& store,
                       TConfigProblems& problems)
{
    WriteConfigFile(problems);
    // Starts with default options and is what gets stored as "Options" at the end: either a full
    // copy or defaults with only the two flags filled in.
    zGenData local;
    // Collect every plug-in's state from its window, then drop the score font.
    if (plugins.Store)
        plugins.Store->DialogsToStates();
    if (devices.RemoveFont)
        devices.RemoveFont(ScoreFontFileName);

    const zGenData& options = *GetGenData();
    if (options.SaveSettingsOnExit) {
        // An exception is shown at once and ends only this block, so a failure in the settings
        // does not stop the language, plug-in states and options from being written.
        try {
            if (!WriteStoredObject(store, "Settings", *GetAlgData()))
                Report(problems, StoreName("Settings", store));
        } catch (const std::exception& e) {
            ShowExceptionError(e);
        }
    }
    if (options.SaveOptionsOnExit) {
        try {
            if (!store.WriteString("Language", CurrentLanguageName))
                Report(problems, StoreName("Language", store));
            if (plugins.Store)
                plugins.Store->SaveToRegistry(store);
        } catch (const std::exception& e) {
            ShowExceptionError(e);
        }
        local = options;
    } else
        CopyAutoSaveFlags(options, local);
    // Written whatever the flags say, because the next start reads them from here. With
    // SaveOptionsOnExit off and SaveSettingsOnExit on, the stored object holds defaults plus those
    // two values; LoadConfiguration then reads "Settings" but takes only the flags into the
    // general options.
    if (!WriteStoredObject(store, "Options", local))
        Report(problems, StoreName("Options", store));
}

std::string DescribeConfigProblems(const TConfigProblems& problems)
{
    std::string text;
    // The line break goes before each problem but the first, so the text neither starts nor ends
    // with an empty line.
    for (const auto& problem : problems)
        text += (text.empty() ? "" : "\n") + problem;
    return text;
}
