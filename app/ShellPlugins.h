// What start-up and shutdown need of the built-in plug-ins and their state store, and of the
// devices and fonts: a seam that the program fills with the real plug-ins (wave recorder,
// real-time, equalizer, note editor) and tests fill with fakes. Every member may be left empty;
// start-up and shutdown then skip that step.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TZarnReg;

// The program's one plug-in state store (registration, the registry values named after each
// plug-in, and copying each plug-in's window into its state).
class IShellPluginStore {
public:
    virtual ~IShellPluginStore() = default;
    virtual void RegisterPlugins() = 0;
    virtual void SaveToRegistry(TZarnReg& store) = 0;
    virtual void LoadFromRegistry(TZarnReg& store) = 0;
    virtual void DialogsToStates() = 0;
};

struct TShellPlugins {
    // In start-up order: wave recorder, real-time, equalizer, note editor.
    std::vector<std::function<void()>> Attach;
    IShellPluginStore* Store = nullptr;
    // First run: loads the note editor's colour scheme from the file (TXMLSerial::LoadFromXMLFile);
    // throws runtime_error when the file is missing or damaged.
    std::function<void(const std::string& path)> LoadDefaultColorScheme;
};

// Devices and fonts that applying the options and shutdown touch. The device setters throw
// runtime_error with the device layer's text when the device cannot be selected.
struct TShellDevices {
    std::function<void(const std::string& name)> SetMidiOutDevice;
    std::function<void(bool never)> SetNeverSendProgramChange;
    // Selects the output device of the open audio window; not called when none is open.
    std::function<void(const std::string& name)> SetWaveWindowOutputDevice;
    std::function<bool()> IsWaveWindowOpen;
    // The toolbar's icon size.
    std::function<void(bool large)> SetLargeIcons;
    // The private score font beside the program.
    std::function<bool(const std::string& fileName)> AddFont;
    std::function<bool(const std::string& fileName)> RemoveFont;
};

class TMDIChild;

// Commands of the main window whose windows live in other parts of the program. A command whose
// hook is empty stays disabled.
struct TShellCommands {
    std::function<void()> NewNoteEditorDocument;
    std::function<void()> RecordAndOpenWave;
    std::function<void()> StartRealTimeRecognition;
    std::function<void()> RunBatchConversion;
    std::function<void()> RunStartupWizard;
    std::function<void()> ShowRecognitionSettings;
    std::function<void()> ShowEqualizer;
    std::function<void()> ShowGeneralOptions;
    std::function<void()> ShowLanguageManager;
    std::function<void()> ShowAboutBox;
    // The note editor's dialogs, for the active document window (or none).
    std::function<void(TMDIChild* window)> ShowNoteEditorOptions;
    std::function<void(TMDIChild* window)> CustomizeNoteEditorToolbars;
    std::function<void(TMDIChild* window)> EditNoteEditorColors;
};

// The program's plug-ins, device hooks and commands (empty until the program fills them).
TShellPlugins& GetShellPlugins();
TShellDevices& GetShellDevices();
TShellCommands& GetShellCommands();
