#include "app/ui/ProgramWiring.h"

#include "app/Configuration.h"
#include "app/DocumentOpening.h"
#include "app/ShellPlugins.h"
#include "app/Startup.h"
#include "app/WizardHooks.h"
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/DocumentWindows.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/NoteEditorEntries.h"
#include "app/ui/ShellWindows.h"
#include "app/ui/StartupWizard.h"
#include "app/ui/WaveChild.h"
#include "app/ui/WaveRecForm.h"
#include "audio/Latency.h"
#include "audio/MidiInput.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "audio/PreviewPlayer.h"
#include "audio/WavData.h"
#include "audio/WaveDeviceLists.h"
#include "audio/WavePlayer.h"
#include "audio/ui/LatencyForm.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEColors.h"
#include "editor/window/ui/NEDialogEntries.h"
#include "editor/window/ui/NEDialogHooks.h"
#include "editor/window/ui/NESmallDialogs.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/Plugins.h"
#include "foundation/ui/WindowOwner.h"
#include "localisation/ui/LocManagerForm.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "model/ZarnState.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/ThreadRoom.h"
#include "platform/ZarnReg.h"
#include "realtime/ui/FormRealTime.h"
#include "recognition/Conversion.h"
#include "recognition/Features.h"
#include "recognition/ui/ShowFeaturesForm.h"
#include "settings/Equalizer.h"
#include "settings/Seams.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <clocale>

namespace {

// The main window's view of the program-wide plug-in store, which keeps its own settings store.
class TPluginStoreAdapter : public IShellPluginStore {
public:
    void RegisterPlugins() override { GetAllPluginData().RegisterPlugins(); }
    void SaveToRegistry(TZarnReg&) override { GetAllPluginData().SaveToRegistry(); }
    // A value that is missing (a store written before a plug-in existed) stops the store's load; the
    // states read so far still reach their windows before the error is reported.
    void LoadFromRegistry(TZarnReg&) override
    {
        try {
            GetAllPluginData().LoadFromRegistry();
        } catch (...) {
            GetAllPluginData().StatesToDialogs();
            throw;
        }
    }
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
    std::string GetLossText(const TWindowRef& owner) override { return GetZarnMidiOut().GetLossText(owner); }
    unsigned GetPositionMs() override
    {
        TNotesPlayer& player = GetZarnMidiOut().GetPlayer();
        player.UpdatePosition();
        const unsigned base = player.GetTimeBase();
        return base == 0 ? 0 : static_cast<unsigned>(uint64_t(player.GetPosition()) * 1000 / base);
    }
};

// Names of the devices of one list, index 0 (the mapper) first.
std::vector<std::string> DeviceNames(unsigned (*count)(), std::string (*name)(unsigned))
{
    std::vector<std::string> names;
    const unsigned n = count();
    for (unsigned i = 0; i < n; ++i)
        names.push_back(name(i));
    return names;
}

bool Calibrate(bool midi, int& milliseconds)
{
    // Above the window that asks (the options dialog, the tapping tool's latency dialog).
    TNELatencyForm form;
    OpenAboveAsker(&form, nullptr, GetMainForm());
    return midi ? form.CalibrateMidi(milliseconds) : form.CalibrateWave(milliseconds);
}

void WireSettings()
{
    SetDeviceNameLists({
        [] { return DeviceNames(&GetWaveOutDeviceCount, &GetWaveOutDeviceName); },
        [] { return DeviceNames(&GetWaveInDeviceCount, &GetWaveInDeviceName); },
        [] { return DeviceNames(&GetMidiOutDeviceCount, &GetMidiOutDeviceName); },
        [] { return DeviceNames(&GetMidiInDeviceCount, &GetMidiInDeviceName); },
    });
    SetNotePreview([](const TSimpleNote& note) {
        static TNoteMIDIStream preview;
        preview.PlayNote(note);
    });
    // ApplyOptions answers whether applying failed; the options dialog asks whether it succeeded.
    SetApplyOptions([] { return !ApplyOptions(GetProgramDevices()); });
    SetLatencyCalibrations([](int& ms) { return Calibrate(false, ms); }, [](int& ms) { return Calibrate(true, ms); });

    GetShellPlugins().Attach.push_back([] {
        GetEquaForm();
        if (TMainForm* main = GetMainForm())
            GetEqualizerPlugin().Attach(GetAlgData(), main->GetEqualizerPicture());
    });

    TShellCommands& commands = GetShellCommands();
    commands.ShowRecognitionSettings = [] { ExecuteRecognitionSettings(); };
    commands.ShowEqualizer = [] { GetEqualizerPlugin().Show(false); };
    commands.ShowGeneralOptions = [] { ShowOptionsDialog(0); };
    commands.ShowLanguageManager = [] {
        // One dialog for the whole run, above the window that asks each time (made anew should that
        // window have gone and taken it along).
        static QPointer<TLocManagerForm> form;
        if (!form)
            form = new TLocManagerForm(GetMainForm());
        OpenAboveAsker(form, nullptr, GetMainForm());
        form->exec();
    };
}

// The audio window as the MIDI window uses it (Sync Play, "Open Associated Audio").
TMDIChild* OpenSourceWaveWindow(const TPtr<TGSData>& data, bool keepFront)
{
    if (data.IsEmpty() || data->AudioSource.IsEmpty())
        return nullptr;
    if (TWaveChild* wave = GetWaveWindow()) {
        if (SameFilePath(wave->GetWavData()->FilePath, data->AudioSource->FilePath)) {
            if (!keepFront)
                BringWindowToFront(wave);
            return wave;
        }
    }
    TPtr<TWavData> source = DynamicPtrCast<TWavData>(data->AudioSource);
    if (source.IsEmpty())
        return nullptr;
    // Through the document road, so that the one-audio-window question is asked like everywhere.
    TMDIChild* active = GetActiveDocumentWindow();
    OpenDocumentWindow(source);
    TMDIChild* window = source->Window;
    if (keepFront && active && window)
        BringWindowToFront(active);
    return window;
}

void WireWindows()
{
    TMidiWindowServices& services = GetMidiWindowServices();
    services.OpenSourceWaveWindow = &OpenSourceWaveWindow;
    const auto wave = [](TMDIChild* window) { return dynamic_cast<TWaveChild*>(window); };
    services.StopAndPauseWaveWindow = [wave](TMDIChild* window) {
        if (TWaveChild* w = wave(window)) {
            w->Stop();
            w->StartSelection(true, nullptr);
        }
    };
    services.SelectWaveRangeAndPause = [wave](TMDIChild* window, int begin, int end) {
        if (TWaveChild* w = wave(window))
            w->SelectRangeAndPause(begin, end);
    };
    services.PlayWaveWindow = [wave](TMDIChild* window, IWaveWindowListener* listener) {
        if (TWaveChild* w = wave(window))
            w->StartSelection(false, listener);
    };
    services.StopWaveWindow = [wave](TMDIChild* window) {
        if (TWaveChild* w = wave(window))
            w->Stop();
    };
    services.DetachWaveWindowListener = &DetachWaveWindowListener;
    services.GetWavePlayerPosition = &GetWavePlayerPosition;
    services.ShowFeatures = [](const TPtr<TFeatures>& features, const TPtr<TNotes>& notes) {
        bool changed = false;
        GetShowFeaturesForm().Execute(features.Get(), notes.Get(), changed);
        return changed;
    };

    // The note editor's small dialogs; the MIDI window transposes and sets instruments with them too.
    InstallNESmallDialogs();
    services.ExecuteTransposeDialog = [](int& shift) {
        int8_t semitones = 0;
        if (!NotePropertyForm().ExecuteTransposeDialog(semitones))
            return false;
        shift = semitones;
        return true;
    };
    services.ExecuteInstrumentDialog = [](int& programme) {
        return NotePropertyForm().ExecuteInstrumentDialog(programme);
    };

    // A finished recording opens in the audio window.
    SetWaveDocumentOpener(&OpenDocumentWindow);
}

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
    // The result window: a transcription without notes says so, and a result window that cannot open
    // fails the transcription (its caller shows the error) instead of letting it end as a success.
    const auto requireNotes = [](const TPtr<TNotes>& notes) {
        if (!notes || notes->GetNoteCount() == 0)
            throw std::runtime_error(TranslateText("No notes were found.", 12371));
    };
    shell.ShowDocumentWindow = [requireNotes](const TPtr<TMidData>& document) {
        requireNotes(document->Notes);
        OpenDocumentWindow(document);
    };
    // A transcription opens in the note editor (option "Auto open Sarvel Editor", on by default).
    shell.ShowNoteEditorDocument = [requireNotes](const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes,
                                                  const TPtr<TFeatures>& features, const std::string& name) {
        requireNotes(notes);
        OpenDocumentWindow(CreateNEData(gsData, notes, features, name));
    };

    // Transcribe in the audio window and in the wizards.
    SetWaveTranscriber([](TWaveChild&, const TPtr<TWavData>& document) { ConvertWave(document, GetGenData()); });
    TWizardHooks& hooks = GetWizardHooks();
    hooks.TranscribeWaveWindow = [] {
        TWaveChild* window = GetWaveWindow();
        if (!window)
            throw std::runtime_error(
                TranslateText("There is no audio window to transcribe. Please open an audio file first.", 10393));
        ConvertWave(window->GetWavData(), GetGenData());
    };
    hooks.BatchConvert = [](const std::vector<std::string>& files, const std::string& folder, bool saveMIDI,
                            bool saveNoteEditor) {
        BatchConvert({files, folder, saveMIDI, saveNoteEditor, GetGenData()});
    };
}

// The note editor's plug-in: attached after the others, its first colour scheme from "default.znec",
// and its windows reached through the main window's document windows.
void WireNoteEditor(TShellPlugins& plugins)
{
    // Built now: documents take their track colours from its scheme from start-up on.
    GetNEPlugin();
    plugins.Attach.push_back([] { GetNEPlugin().Attach(); });
    plugins.LoadDefaultColorScheme = &LoadNEColorSchemeFromFile;
    TNEWindowHooks& hooks = GetNEWindowHooks();
    hooks.OpenSourceWaveWindow = [](const TPtr<TGSData>& source) { OpenSourceWaveWindow(source, false); };
    hooks.ShowCompositionAnalysis = [](const TPtr<TNEData>& document) {
        TPtr<TFeatures> features = document->Features.IsEmpty() ? MakeFeatures() : document->Features;
        bool changed = false;
        GetShowFeaturesForm().Execute(features.Get(), document->Notes.Get(), changed);
        if (changed)
            document->SetFeatures(features);
        return changed;
    };
    // Each runs on every open note editor and answers the number of document windows.
    hooks.ForEachNoteEditor = [](const std::function<void(TNoteEditor&)>& apply) {
        int count = 0;
        if (TMainForm* main = GetMainForm())
            for (QObject* listed : main->GetMdiArea()->subWindowList()) {
                ++count;
                // A window being destroyed is skipped: a sub window whose own part is already gone (it
                // is no QMdiSubWindow any more), or a document window whose editor has gone.
                auto* sub = qobject_cast<QMdiSubWindow*>(listed);
                auto* child = sub ? qobject_cast<TNoteEditorChild*>(sub->widget()) : nullptr;
                if (child && child->GetEditor())
                    apply(*child->GetEditor());
            }
        return count;
    };
    const auto forEachEditor = [](void (TNoteEditor::*apply)()) {
        return [apply] { return ForEachNoteEditor([apply](TNoteEditor& editor) { (editor.*apply)(); }); };
    };
    hooks.UpdateAllNoteEditorColors = forEachEditor(&TNoteEditor::ApplyColors);
    hooks.UpdateAllNoteEditorClipboardActions = forEachEditor(&TNoteEditor::UpdateClipboardActions);
    hooks.UpdateAllNoteEditorOptions = forEachEditor(&TNoteEditor::ApplyLargeIcons);
}

// The note editor's colour and option dialogs and the entry functions that pass documents between the
// MIDI window, the note editor and the main window's "New...".
TNoteEditor* EditorOf(TMDIChild* window)
{
    auto* child = qobject_cast<TNoteEditorChild*>(window);
    return child ? child->GetEditor() : nullptr;
}

void WireNoteEditorEntries()
{
    GetShellPlugins().Attach.push_back([] { AttachNEColorsAndOptions(GetMainForm()); });
    SetActiveNoteEditorSource([] { return EditorOf(GetActiveDocumentWindow()); });
    GetNEWindowHooks().OpenMidiWindowFromNoteEditor = &OpenMidiWindowFromNoteEditor;
    GetMidiWindowServices().OpenNoteEditorFromMidiWindow = &OpenNoteEditorFromMidiWindow;
    TShellCommands& commands = GetShellCommands();
    commands.NewNoteEditorDocument = &NewNoteEditorDocument;
    commands.ShowNoteEditorOptions = [](TMDIChild* window) { ExecuteNEOptionsDialog(EditorOf(window), 0); };
    commands.EditNoteEditorColors = [](TMDIChild* window) { EditNoteEditorColors(EditorOf(window)); };
    commands.CustomizeNoteEditorToolbars = [](TMDIChild* window) { CustomizeNoteEditorToolbars(EditorOf(window)); };
}

} // namespace

void WireProgram()
{
    // Every box, dialog and form the program shows stands above the window that asked for it.
    InstallWindowRule([] { return static_cast<QWidget*>(GetMainForm()); });
    RegisterAudioDocumentKind();
    RegisterNoteEditorDocumentKind();
    SetOriginalAudioBrowser(&BrowseOriginalAudioFile);
    WireDocumentRoad();
    WireWaveWindow();
    WireWindows();

    // Built-in plug-ins in registration order: wave recorder, real-time, equalizer, note editor.
    SetBuiltInPlugins({[] { return MakePluginEntry(GetWaveRecPlugin()); }, &RealTimePluginEntry, &EqualizerPluginEntry,
                       &NEPluginEntry});
    static TPluginStoreAdapter pluginStore;
    TShellPlugins& plugins = GetShellPlugins();
    plugins.Store = &pluginStore;
    plugins.Attach.push_back([] { GetWaveRecPlugin().Attach(&WaveRecForm()); });
    // Real-time recognition: its window, owned by the main window, and the main window's command.
    plugins.Attach.push_back([] { GetRealTimePlugin().Attach(&RealTimeForm(GetMainForm())); });
    WireNoteEditor(plugins);
    WireNoteEditorEntries();
    GetShellCommands().StartRealTimeRecognition = [] {
        StartRealTimeRecognition([](const TPtr<TMidData>& document) { OpenMidiDocument(document); });
    };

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

    TShellDevices& devices = GetShellDevices();
    devices.SetMidiOutDevice = [](const std::string& name) { GetZarnMidiOut().SetDeviceByName(name); };
    devices.SetNeverSendProgramChange = &SetMidiOutNoProgramChange;
    SetLatencyClicksPlayer(std::make_shared<TNotesClicksPlayer>());
    WireSettings();

    TShellCommands& commands = GetShellCommands();
    commands.ShowAboutBox = [] { ShowAboutBox(AskingWindow(nullptr, GetMainForm())); };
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
    hooks.ShowRecognitionSettings = [] { return ExecuteRecognitionSettings() == QDialog::Accepted; };
    hooks.RefreshEqualizer = [] { GetEqualizerPlugin().StateToDialog(); };
    InstallFeaturesParts();
    InstallConversionShell();
}

void UnwireProgram()
{
    GetMidiOutManager().Shutdown();
}

std::string ProgramStartProblem()
{
    if (ThreadsCanRunTogether(ThreadsNeededToRun))
        return {};
    return "ZARN cannot start: the system lets it start no more threads. The limit on the processes and "
           "threads of this user (ulimit -u), or of the group the program runs in, is reached. Close some "
           "programs or raise the limit, then start ZARN again.";
}

void PrepareProgram()
{
    // A save past the file-size limit fails and says so (the old file kept), as on a full disk,
    // instead of the signal ending the program with the edits.
    IgnoreFileSizeSignal();
    // Numbers in files and settings are written and read the same way whatever the user's locale is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("ZARN"));
    // No display name: the desktop would add it to every window's title, which names the program
    // already where it should.
    QApplication::setOrganizationName(QStringLiteral("Orvalen"));

    // The program keeps its settings in the user's store file.
    SetSettingsStoreMaker(&MakeUserStore);
    // The store's "Dir" and "Language" values say where the program's files are and which
    // language it speaks; the message table is read from there on the first text.
    TZarnReg& store = GetZarnReg();
    store.SetProgramKey();
    store.ReadProgramValues();
}
