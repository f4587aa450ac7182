#include "app/ui/ProgramWiring.h"

#include "app/ShellPlugins.h"
#include "app/ui/ShellWindows.h"
#include "audio/Latency.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "foundation/Plugins.h"
#include "recognition/Conversion.h"
#include "recognition/Features.h"
#include "recognition/ui/ShowFeaturesForm.h"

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

// The note-editor document keeps composition features through these (it cannot see recognition).
void InstallFeaturesParts()
{
    TNEDataParts parts = GetNEDataParts();
    parts.WriteFeaturesXML = [](const TFeatures& features, TiXmlElement* element) { features.WriteXML(element); };
    parts.ReadFeaturesXML = [](const TiXmlElement* element) {
        TPtr<TFeatures> features = MakeFeatures();
        features->ReadXML(element);
        return features;
    };
    SetNEDataParts(parts);
}

// The conversion pipeline's dialog and note-editor documents. Its result windows are filled in by
// the audio and MIDI windows' openers.
void InstallConversionShell()
{
    TConversionShell& shell = GetConversionShell();
    shell.ShowCompositionAnalysis = [](TFeatures* features, TNotes* notes, bool& changed) {
        GetShowFeaturesForm().Execute(features, notes, changed);
    };
    shell.SaveNoteEditorDocument = [](const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes,
                                      const TPtr<TFeatures>& features, const std::string& name,
                                      const std::string& path) {
        CreateNEData(gsData, notes, features, name)->SaveToFile(path);
    };
}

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
    InstallFeaturesParts();
    InstallConversionShell();
}

void UnwireProgram()
{
    GetMidiOutManager().Shutdown();
}
