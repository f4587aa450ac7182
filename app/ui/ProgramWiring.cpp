#include "app/ui/ProgramWiring.h"

#include "app/ShellPlugins.h"
#include "app/WizardHooks.h"
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/ShellWindows.h"
#include "app/ui/StartupWizard.h"
#include "audio/Latency.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "audio/WavData.h"
#include "foundation/Plugins.h"
#include "model/ZarnState.h"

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
    commands.RunStartupWizard = [] { RunStartupWizard(); };
    commands.RunBatchConversion = [] { RunBatchConversion(); };

    // What the wizards need of windows built elsewhere, through the main window's commands and the
    // plug-in store. The conversion pipeline's two entries (TranscribeWaveWindow, BatchConvert) are
    // connected where the pipeline is.
    TWizardHooks& hooks = GetWizardHooks();
    if (!hooks.RecordAndOpenWave)
        hooks.RecordAndOpenWave = [] {
            const auto& record = GetShellCommands().RecordAndOpenWave;
            if (!record)
                return false;
            const TMDIChild* before = GetZarnState() ? GetZarnState()->GetWaveWindow() : nullptr;
            record();
            const TMDIChild* after = GetZarnState() ? GetZarnState()->GetWaveWindow() : nullptr;
            return after != nullptr && after != before;
        };
    if (!hooks.ShowRecognitionSettings)
        hooks.ShowRecognitionSettings = [] {
            if (GetShellCommands().ShowRecognitionSettings)
                GetShellCommands().ShowRecognitionSettings();
            return false;
        };
    if (!hooks.RefreshEqualizer)
        hooks.RefreshEqualizer = [] {
            TAllPluginDataClass& plugins = GetAllPluginData();
            for (int i = 0; i < plugins.GetPluginCount(); ++i)
                if (plugins.GetPlugin(i) && plugins.GetPlugin(i)->GetName() == "Equalizer")
                    plugins.GetPlugin(i)->StateToDialog();
        };
}

void UnwireProgram()
{
    GetMidiOutManager().Shutdown();
}
