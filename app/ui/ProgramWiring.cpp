#include "app/ui/ProgramWiring.h"

#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/ShellWindows.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "audio/WavData.h"
#include "foundation/Plugins.h"

namespace {

// The main window's view of the program-wide plug-in store, which keeps its own settings store.
class TPluginStoreAdapter : public IShellPluginStore {
public:
    void RegisterPlugins() override { GetAllPluginData().RegisterPlugins(); }
    void SaveToRegistry(TZarnReg&) override { GetAllPluginData().SaveToRegistry(); }
    void LoadFromRegistry(TZarnReg&) override { GetAllPluginData().LoadFromRegistry(); }
    void DialogsToStates() override { GetAllPluginData().DialogsToStates(); }
};

} // namespace

void WireProgram()
{
    RegisterAudioDocumentKind();
    SetOriginalAudioBrowser(&BrowseOriginalAudioFile);
    SetDocumentOpener([](const std::string& path) {
        if (!OpenMidiFile(path))
            ReportUnopenedFile(path);
    });

    static TPluginStoreAdapter pluginStore;
    GetShellPlugins().Store = &pluginStore;

    TShellDevices& devices = GetShellDevices();
    devices.SetMidiOutDevice = [](const std::string& name) { GetZarnMidiOut().SetDeviceByName(name); };
    devices.SetNeverSendProgramChange = &SetMidiOutNoProgramChange;
}

void UnwireProgram()
{
    GetMidiOutManager().Shutdown();
}
