// Internal plug-ins and their state store. A plug-in is a tool window with a name, a persistent
// state and a dialog that shows and edits it. The program-wide store (GetAllPluginData) keeps the
// registered plug-ins and, for all of them at once, moves states into their dialogs and back, keeps
// each state in the settings store under the plug-in's name (a binary value with its " Size"
// companion), takes and restores an in-memory snapshot (the general options' Cancel), and keeps the
// states as they were at registration (the defaults).
//
// The store lives on the interface thread. The plug-ins and their states are not owned: they live
// as long as the program (or, in tests, as long as the store).
#pragma once

#include "foundation/Serial.h"

#include <functional>
#include <string>
#include <vector>

class TZarnReg;

class TPlugin {
public:
    virtual ~TPlugin() = default;
    virtual std::string GetName() const = 0;
    // Copies the state into the dialog's controls, and back.
    virtual void StateToDialog() = 0;
    virtual void DialogToState() = 0;
};

// A plug-in with a state of its own. StateToDialog and DialogToState stay for each plug-in's class.
template <class State> class TGenPlugin : public TPlugin {
public:
    explicit TGenPlugin(std::string name) : Name(std::move(name)) {}
    std::string GetName() const override { return Name; }
    virtual TSerial* GetState() { return &FState; }

protected:
    std::string Name;
    State FState;
};

// The names of the built-in plug-ins in registration order; they are also their stored value names.
inline constexpr const char* BuiltInPluginNames[] = {"Wave Recorder", "Real Time Converter", "Equalizer",
                                                     "Sarvel Editor"};

struct TPluginEntry {
    TPlugin* Plugin = nullptr;
    TSerial* State = nullptr;
};
template <class State> TPluginEntry MakePluginEntry(TGenPlugin<State>& plugin)
{
    return {&plugin, plugin.GetState()};
}

// The built-in plug-ins live in the layers above; the application installs one accessor per plug-in,
// in registration order, before the main window is first shown. RegisterPlugins calls them.
using TPluginAccessor = std::function<TPluginEntry()>;
void SetBuiltInPlugins(std::vector<TPluginAccessor> accessors);

class TAllPluginDataIface {
public:
    virtual ~TAllPluginDataIface() = default;
    virtual void RegisterPlugins() = 0;
    virtual void SaveToRegistry() = 0;
    virtual void LoadFromRegistry() = 0;
    virtual void DialogsToStates() = 0;
    virtual void StatesToDialogs() = 0;
    virtual void SaveStates() = 0;
    virtual void RestoreStates() = 0;
    virtual void SetDefaults() = 0;
};

class TAllPluginDataClass : public TAllPluginDataIface {
public:
    // A store over the program's settings store, or over the given one (tests; not owned).
    explicit TAllPluginDataClass(TZarnReg* store = nullptr) : Store(store) {}

    // Adds the entry at the end. The list grows as needed (there is no fixed capacity).
    void AddPlugin(TPlugin* plugin, TSerial* state);
    int GetPluginCount() const { return static_cast<int>(Entries.size()); }
    TPlugin* GetPlugin(int index) const { return Entries.at(index).Plugin; }
    TSerial* GetState(int index) const { return Entries.at(index).State; }

    // Adds every built-in plug-in (SetBuiltInPlugins) in order, then SaveDefaults.
    void RegisterPlugins() override;
    // DialogsToStates, then each state under its plug-in's name. Throws runtime_error "Error writing
    // Program Registry for <name>" (translated) when the store refuses, with the system's reason on
    // a line of its own when the system refused it; the first failure ends it.
    void SaveToRegistry() override;
    // Each state from its value, then StatesToDialogs. A missing or unreadable value throws
    // runtime_error "Error reading Program Registry for <name>" (with the system's reason, as above)
    // and leaves the later entries unread.
    // A value the state cannot read (damaged data) returns that state to its defaults, the others
    // still load and their dialogs are refreshed, and then the reader's error is thrown.
    void LoadFromRegistry() override;
    void DialogsToStates() override;
    void StatesToDialogs() override;
    // DialogsToStates, then a snapshot of every state.
    void SaveStates() override;
    // Every state from the snapshot, then StatesToDialogs. logic_error without a snapshot.
    void RestoreStates() override;
    // Every state from its registration-time snapshot; the dialogs are not updated. logic_error
    // before SaveDefaults.
    void SetDefaults() override;

    void SaveDefaults();
    void WriteStateToRegistry(const TSerial& state, const std::string& name);
    void ReadStateFromRegistry(TSerial& state, const std::string& name);

private:
    struct TEntry {
        TPlugin* Plugin;
        TSerial* State;
        std::vector<unsigned char> Saved;
        std::vector<unsigned char> Defaults;
    };
    TZarnReg& GetStore() const;

    TZarnReg* Store;
    std::vector<TEntry> Entries;
    bool SavedValid = false;
    bool DefaultsValid = false;
};

// The program-wide store.
TAllPluginDataClass& GetAllPluginData();
