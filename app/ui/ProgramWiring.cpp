#include "app/ui/ProgramWiring.h"

#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/ShellWindows.h"
#include "app/ui/WaveRecForm.h"
#include "audio/Latency.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "audio/WavData.h"
#include "audio/WavePlayer.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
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
    SetDocumentOpener([](const std::string& path) {
        if (!OpenMidiFile(path))
            ReportUnopenedFile(path);
    });

    // Built-in plug-ins in registration order (the wave recorder first).
    SetBuiltInPlugins({[] { return MakePluginEntry(GetWaveRecPlugin()); }});
    static TPluginStoreAdapter pluginStore;
    TShellPlugins& plugins = GetShellPlugins();
    plugins.Store = &pluginStore;
    plugins.Attach.push_back([] { GetWaveRecPlugin().Attach(&WaveRecForm()); });

    GetShellCommands().RecordAndOpenWave = [] {
        const char* caption = TranslateText("Error opening file", 10500);
        try {
            RecordAndOpenWave();
        } catch (const std::exception& e) {
            ShowExceptionBox(caption, e);
        } catch (...) {
            ShowUnknownError(caption);
        }
    };
    GetMidiWindowServices().GetWavePlayerPosition = [] {
        return static_cast<int>(static_cast<int64_t>(GetSharedWavePlayer().GetPosition()) * 22050 / 1000);
    };

    TShellDevices& devices = GetShellDevices();
    devices.SetMidiOutDevice = [](const std::string& name) { GetZarnMidiOut().SetDeviceByName(name); };
    devices.SetNeverSendProgramChange = &SetMidiOutNoProgramChange;
    SetLatencyClicksPlayer(std::make_shared<TNotesClicksPlayer>());
}

void UnwireProgram()
{
    GetMidiOutManager().Shutdown();
}
