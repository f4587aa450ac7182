#include "app/ui/ProgramWiring.h"

#include "app/ShellPlugins.h"
#include "app/ui/AboutBox.h"
#include "app/ui/ShellWindows.h"
#include "audio/Latency.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "audio/WavData.h"
#include "foundation/Plugins.h"

#include <QApplication>

namespace {

// The main window's view of the program-wide plug-in store, which keeps its own settings store.
class TPluginStoreAdapter : public IShellPluginStore {
public:
    void RegisterPlugins() override { GetAllPluginData().RegisterPlugins(); }
    void SaveToRegistry(TZarnReg&) override { GetAllPluginData().SaveToRegistry(); }
    void LoadFromRegistry(TZarnReg&) override { GetAllPluginData().LoadFromRegistry(); }
    void DialogsToStates() override { GetAllPluginData().DialogsToStates(); }
};

// The latency calibration's MIDI mode plays its clicks through the shared notes player.
class TNotesClicksPlayer : public ILatencyClicksPlayer {
public:
    void Play(const TWindowRef& owner, const TPtr<TNotes>& notes) override
    {
        GetZarnMidiOut().Play(owner, *notes, false, 100, nullptr);
    }
    void Stop(const TWindowRef& owner) override { GetZarnMidiOut().Stop(owner); }
    unsigned GetPositionMs() override
    {
        TNotesPlayer& player = GetZarnMidiOut().GetPlayer();
        player.UpdatePosition();
        const unsigned base = player.GetTimeBase();
        return base == 0 ? 0 : static_cast<unsigned>(uint64_t(player.GetPosition()) * 1000 / base);
    }
};

} // namespace

void WireProgram()
{
    RegisterAudioDocumentKind();
    SetOriginalAudioBrowser(&BrowseOriginalAudioFile);

    static TPluginStoreAdapter pluginStore;
    GetShellPlugins().Store = &pluginStore;

    TShellDevices& devices = GetShellDevices();
    devices.SetMidiOutDevice = [](const std::string& name) { GetZarnMidiOut().SetDeviceByName(name); };
    devices.SetNeverSendProgramChange = &SetMidiOutNoProgramChange;
    SetLatencyClicksPlayer(std::make_shared<TNotesClicksPlayer>());

    TShellCommands& commands = GetShellCommands();
    commands.ShowAboutBox = [] { ShowAboutBox(QApplication::activeWindow()); };
}

void UnwireProgram()
{
    GetMidiOutManager().Shutdown();
}
