/*
 * Takes an audio document through tuning detection, recognition and key estimation, then hands the
 * notes to a window or saves them to files. ConvertWave and BatchConvert both call RunConversion,
 * which fills the shared state and picks one of two roads: a single pass, or two passes where the
 * key found in the first shapes the equalizer for the second. On success the state stays filled,
 * so the caller takes what it needs and then calls ReleaseConversionState; on failure the state is
 * emptied before the exception goes on. Batch output names are worked out and checked against the
 * sources before the first file is converted.
 */
#include "recognition/Conversion.h"

#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/KeptHeap.h"
#include "foundation/LongTask.h"
#include "foundation/Msgs.h"
#include "foundation/Plugins.h"
#include "foundation/System.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "model/ZarnState.h"
#include "recognition/KeyEstimation.h"
#include "recognition/Recognizer.h"
#include "recognition/TuningDetection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include <sys/stat.h>

namespace {

constexpr int DescriptionLength = 55;
constexpr int DrumDetectionMethod = 9;
// The note editor's document kind keeps its own files under this extension.
constexpr const char* NoteEditorExtension = "zne";
// The extension TMidData::GetDefaultExtension gives MIDI documents, for names checked before any exists.
constexpr const char* MidiExtension = "mid";

// Cleared at the start of RunConversion and then only added to, so the two passes of the
// key-guided road show up as one sum.
TConversionTimes LastTimes;

// Adds the lifetime of its scope, in seconds, to the total. The destructor does the adding, so a
// step left by an exception is counted too.
class TStopwatch {
public:
    explicit TStopwatch(double& total) : Total(total), Start(std::chrono::steady_clock::now()) {}
    ~TStopwatch() { Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(); }
    TStopwatch(const TStopwatch&) = delete;
    TStopwatch& operator=(const TStopwatch&) = delete;

private:
    double& Total;
    std::chrono::steady_clock::time_point Start;
};

std::string CurrentDescription()
{
    TWavData* document = GetConversionState().Document;
    return document ? CompactPath(document->GetName(), DescriptionLength) : std::string();
}

// Runs one recognition pass with the settings behind the progress window.
void RunPass(const halgdat& settings)
{
    TStopwatch watch(LastTimes.Recognition);
    // The task keeps only a pointer to the settings, so they must live until RunLongTask returns.
    // The local copy in RunKeyGuidedRoad does.
    TConversionTask task(&settings);
    RunLongTask(task, TranslateText("Processing...", 943), CurrentDescription(), "");
}

// Releases the notes, then a pass with the program's settings.
void RunRecognitionPass()
{
    // RunRecognition is given the state's own notes pointer. Emptying it here keeps the notes of a
    // first pass from reaching the second.
    GetConversionState().Notes.Release();
    RunPass(*GetAlgData());
}

// Needs the source with its selection already set and the features already made, so RunConversion
// calls it after both. Without the need for global tuning, the features keep the tuning they were
// made with.
void DetectTuningIntoFeatures(TWavData& document)
{
    TConversionState& state = GetConversionState();
    if (!GetAlgData()->NeedsGlobalTuning())
        return;
    TStopwatch watch(LastTimes.Tuning);
    state.Features->Tuning = DetectTuning(CompactPath(document.GetName(), DescriptionLength), state.Source.Get());
}

void ShowCompositionAnalysis()
{
    TConversionState& state = GetConversionState();
    const TConversionShell& shell = GetConversionShell();
    if (!state.Options || !state.Options->OpenCompositionAnalysis || !shell.ShowCompositionAnalysis)
        return;
    const TFeatures& features = *state.Features;
    // With neither a detected tuning nor an estimated key there is nothing to show.
    if (features.Tuning.State != TTuningInfo::Detected && features.Tonalities.empty())
        return;
    bool changed = false; // the pipeline does not need it
    shell.ShowCompositionAnalysis(state.Features.Get(), state.Notes.Get(), changed);
}

TTonality NotesTonality(const TNotes& notes)
{
    return KeySignatureToTonality(notes.Key, !notes.Minor);
}

// The inverse of NotesTonality: the notes store a key signature and a minor flag, a tonality
// stores a key and a major flag, so the flag is turned round both ways.
void SetNotesKey(TNotes& notes, const TTonality& tonality)
{
    notes.Key = static_cast<std::int8_t>(TonalityToKeySignature(tonality));
    notes.Minor = !tonality.Major;
}

// The equalizer takes the recognised key and its window shows it (through the plug-in store, which
// holds the equalizer once it is registered).
void ApplyKeyToEqualizer()
{
    TConversionState& state = GetConversionState();
    if (state.Features->Tonalities.empty())
        return;
    // The list of tonalities only tells whether an estimate exists. The key itself is read from
    // the notes, which the dialog was given in writable form, so a key changed there is the one
    // used.
    const TTonality key = NotesTonality(*state.Notes);
    GetAlgData()->Equalizer.SetRecognizedKey(key.Key, key.Major);
    TAllPluginDataClass& plugins = GetAllPluginData();
    for (int i = 0; i < plugins.GetPluginCount(); ++i)
        if (TPlugin* plugin = plugins.GetPlugin(i); plugin && plugin->GetName() == BuiltInPluginNames[2])
            plugin->StateToDialog();
}

// The first pass serves only to find the key. That key goes into the equalizer, and the second
// pass, run with the program's settings, gives the notes that are kept.
void RunKeyGuidedRoad(bool batch)
{
    TConversionState& state = GetConversionState();
    const halgdat& settings = *GetAlgData();
    {
        // The first pass hears every scale step alike, whatever mask the user set.
        halgdat neutral(settings);
        neutral.Equalizer.ResetScaleMask();
        RunPass(neutral);
    }
    // This writes the key of the settings, so it has to come before the estimate, which then
    // replaces it. With no tonality found, the key of the settings stays.
    ApplyMidiSettingsToNotes(*state.Notes, settings);
    {
        TStopwatch watch(LastTimes.Key);
        EstimateKeyIntoNotes(*state.Notes, *state.Features, settings);
    }
    if (!batch) {
        CheckLongTaskSequence(); // a cancel after the pass shows no dialog
        ShowCompositionAnalysis();
    }
    // Taken after the dialog, so a key changed there counts, and before the second pass, which
    // releases these notes.
    state.RememberedKey = NotesTonality(*state.Notes);
    // Has to precede the second pass, which reads the equalizer from the program's settings.
    ApplyKeyToEqualizer();
    RunRecognitionPass();
    ApplyMidiSettingsToNotes(*state.Notes, *GetAlgData());
    // Comes last because ApplyMidiSettingsToNotes has just put the key of the settings into the
    // new notes. The key is not estimated again from the second pass.
    SetNotesKey(*state.Notes, state.RememberedKey);
}

void RunSinglePassRoad(bool batch)
{
    TConversionState& state = GetConversionState();
    RunRecognitionPass();
    const halgdat& settings = *GetAlgData();
    ApplyMidiSettingsToNotes(*state.Notes, settings);
    // EstimateKeyIntoNotes tests the same setting, but only before writing the key. Testing it
    // here skips the estimation as well, so the features get no tonalities from this road when the
    // setting is off.
    if (settings.MIDIAutoDetermineKey.GetValue() != 0) {
        TStopwatch watch(LastTimes.Key);
        EstimateKeyIntoNotes(*state.Notes, *state.Features, settings);
    }
    if (!batch) {
        CheckLongTaskSequence();
        ShowCompositionAnalysis();
    }
}

// Spectral document data over the state's matrix (empty without one).
TPtr<TGSData> MakeSpectralData(const TPtr<TWavData>& document)
{
    TPtr<TGSData> result;
    TConversionState& state = GetConversionState();
    if (state.Matrix)
        TGSData::Create(state.Matrix, TPtr<TWavDataBase>(document), document->Name, document->BegPos, document->EndPos,
                        result);
    return result;
}

} // namespace

TConversionState& GetConversionState()
{
    static TConversionState state;
    return state;
}

// May run twice for one failure, once in RunConversion and again in its caller. Options and
// RememberedKey are left as they are.
void ReleaseConversionState()
{
    TConversionState& state = GetConversionState();
    state.Source.Release();
    state.Matrix.Release();
    state.Notes.Release();
    state.Features.Release();
    state.Document = nullptr; // not owned: never kept past its conversion
    SetRecognitionCancelHook(nullptr);
    SetRecognitionCommentHook(nullptr);
}

void TConversionTask::Run()
{
    TConversionState& state = GetConversionState();
    // The pass works on the state's own pointers, so its results are in place for the roads above
    // once RunLongTask returns.
    RunRecognition(state.Source, state.Matrix, state.Notes, Settings, state.Features);
}

void TConversionTask::Finish()
{
    if (Failed.load())
        ReleaseConversionState();
}

int TConversionTask::GetMax()
{
    return GetProgressMax();
}

int TConversionTask::GetPosition()
{
    return GetProgressPosition();
}

TConversionShell& GetConversionShell()
{
    static TConversionShell shell;
    return shell;
}

const TConversionTimes& GetLastConversionTimes()
{
    return LastTimes;
}

void ApplyMidiSettingsToNotes(TNotes& notes, const halgdat& settings)
{
    notes.Key = static_cast<std::int8_t>(settings.MIDIKey.GetValue());
    notes.Minor = settings.MIDIMinor.GetValue() != 0;
    notes.Bars.MetreUp = static_cast<std::uint32_t>(settings.MIDIMetreUp.GetValue());
    // The setting holds the power of two, not the metre's lower number: 2 gives 4 and 3 gives 8.
    notes.Bars.MetreDown = std::uint32_t(1) << settings.MIDIMetreDown.GetValue();
    notes.Bars.Tempo = double(settings.MIDITempo.GetValue());
}

// The tonalities are put into the features whatever the settings say. Only the writing of the
// first of them into the notes depends on automatic key detection.
void EstimateKeyIntoNotes(TNotes& notes, TFeatures& features, const halgdat& settings)
{
    EstimateTonalities(notes, features.Tonalities);
    if (settings.MIDIAutoDetermineKey.GetValue() != 0 && !features.Tonalities.empty())
        SetNotesKey(notes, features.Tonalities.begin()->second);
}

void RunConversion(const TPtr<TWavData>& document, zGenData* options, bool batch)
{
    TConversionState& state = GetConversionState();
    LastTimes = {};
    // The tuning, the passes and the dialog between them are one command: a cancel at any moment
    // of it stops it.
    TLongTaskSequence sequence;
    try {
        // Both hooks stay in place until ReleaseConversionState takes them out, which after a
        // success is left to the caller.
        SetRecognitionCancelHook(&CheckLongTaskCancel);
        SetRecognitionCommentHook(&SetLongTaskComment);
        state.Options = options;
        state.Document = document.Get();

        // Has to come before the settings are read below, so that values still standing in plug-in
        // dialogs take part in this conversion.
        GetAllPluginData().DialogsToStates();

        state.Source.Release();
        // A document may come without its audio loaded. It is loaded on demand, and a source still
        // empty after that ends the conversion.
        if (!document->Source)
            document->LoadSource();
        if (!document->Source)
            throw std::runtime_error(TranslateText("There is no audio file", 10253));
        state.Source = document->Source;
        // The selection is set on the source itself, so the tuning detection and the passes work
        // on the same range.
        state.Source->SetSelection(document->BegPos, document->EndPos);

        state.Features = MakeFeatures();
        DetectTuningIntoFeatures(*document);

        const halgdat& settings = *GetAlgData();
        // Two passes need all three: an equalizer that follows the recognised key, automatic key
        // detection to supply that key, and a method other than drum detection. If one is lacking,
        // a single pass runs.
        const bool keyGuided = settings.Equalizer.UseRecognizedKey.GetValue() != 0 &&
            settings.MIDIAutoDetermineKey.GetValue() != 0 && settings.PitchMethod.GetValue() != DrumDetectionMethod;
        if (keyGuided)
            RunKeyGuidedRoad(batch);
        else
            RunSinglePassRoad(batch);
        // Catches a cancel that came after the last check inside the road, so a cancelled
        // conversion does not return as a finished one.
        CheckLongTaskSequence();
    } catch (...) {
        ReleaseConversionState();
        throw;
    }
}

void ConvertWave(const TPtr<TWavData>& document, zGenData* options)
{
    try {
        {
            // The passes' buffers are taken again by the next step; what is free at the end goes back.
            TKeptHeap kept;
            RunConversion(document, options, false);
        }
        // The progress window has gone: what follows belongs to the result.
        TConversionState& state = GetConversionState();
        TPtr<TGSData> gsData = MakeSpectralData(document);
        if (state.Notes) {
            const TConversionShell& shell = GetConversionShell();
            // Null options count as a wish for the note editor.
            if (!options || options->OpenNoteEditor) {
                if (shell.ShowNoteEditorDocument)
                    shell.ShowNoteEditorDocument(gsData, state.Notes, state.Features, document->Name);
            } else {
                TPtr<TMidData> midi = TMidData::Create(gsData, state.Notes, state.Features, document->Name);
                if (shell.ShowDocumentWindow)
                    shell.ShowDocumentWindow(midi);
            }
        }
        gsData.Release();
        ReleaseConversionState();
    } catch (...) {
        // Needed for failures after RunConversion has returned, such as one while a window is
        // being built. For a failure inside it the state is already empty.
        ReleaseConversionState();
        throw;
    }
}

// The cut is at the first dot of the file name, not the last: "/in/song.live.wav" with folder
// "/out" and extension "mid" gives "/out/song.mid". An empty extension adds no dot, which is how
// the stems are made.
std::string GetBatchOutputName(const std::string& source, const std::string& folder, const std::string& extension)
{
    const auto slash = source.find_last_of('/');
    std::string name = source.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    if (!extension.empty())
        name += "." + extension;
    std::string result = folder;
    if (result.empty() || result.back() != '/')
        result += '/';
    return result + name;
}

// For sources a.wav, a.mp3 and "a (2).wav" the plain stems are "a", "a" and "a (2)". The first
// keeps "a"; the second finds "a (2)" reserved by the third source and takes "a (3)"; the third
// keeps "a (2)".
std::vector<std::string> GetBatchOutputStems(const std::vector<std::string>& sources, const std::string& folder)
{
    std::vector<std::string> plain;
    plain.reserve(sources.size());
    for (const std::string& source : sources)
        plain.push_back(GetBatchOutputName(source, folder, ""));
    const std::set<std::string> plainNames(plain.begin(), plain.end());

    std::set<std::string> used;
    std::map<std::string, int> nextNumber;
    std::vector<std::string> result;
    result.reserve(sources.size());
    for (const std::string& stem : plain) {
        std::string name = stem;
        if (used.count(name)) {
            // The counter starts at 2 and is kept for each stem, so a further duplicate goes on
            // from the last number tried.
            int& number = nextNumber.try_emplace(stem, 2).first->second;
            do
                name = stem + " (" + std::to_string(number++) + ")";
            while (used.count(name) || plainNames.count(name));
        }
        used.insert(name);
        result.push_back(name);
    }
    return result;
}

bool OutputReplacesInput(const std::string& output, const std::string& input)
{
    if (SameFilePath(output, input))
        return true;
    // Two paths are one file when device and inode both agree. An output that does not exist yet
    // fails its stat and so replaces nothing by this test.
    struct stat out, in;
    return ::stat(output.c_str(), &out) == 0 && ::stat(input.c_str(), &in) == 0 && out.st_dev == in.st_dev &&
        out.st_ino == in.st_ino;
}

// Each source is compared with all outputs, not just its own, because an early output could
// overwrite a source still waiting its turn.
std::vector<std::string> FindSourcesReplacedByBatch(const TBatchConversion& batch)
{
    std::vector<std::string> outputs;
    for (const std::string& stem : GetBatchOutputStems(batch.Sources, batch.OutputFolder)) {
        if (batch.WriteNoteEditor)
            outputs.push_back(stem + "." + NoteEditorExtension);
        if (batch.WriteMidi)
            outputs.push_back(stem + "." + MidiExtension);
    }
    std::vector<std::string> replaced;
    for (const std::string& source : batch.Sources) {
        const bool hit = std::any_of(outputs.begin(), outputs.end(),
                                     [&](const std::string& output) { return OutputReplacesInput(output, source); });
        // A source listed twice in the batch is reported once.
        if (hit && std::find(replaced.begin(), replaced.end(), source) == replaced.end())
            replaced.push_back(source);
    }
    return replaced;
}

std::string SavingOverSourceText(const std::vector<std::string>& sources)
{
    std::string text = TranslateText("The result would be saved over the audio file it is made from:", 10473);
    for (const std::string& source : sources)
        text += "\n    " + source;
    return text;
}

namespace {

// A failure of one file of a batch names the file, since the batch holds many.
std::runtime_error NamingSource(const std::string& text, const std::string& source)
{
    // A text that already holds the path is left as it is, so the path is not shown twice.
    return std::runtime_error(text.find(source) == std::string::npos ? text + "\n" + source : text);
}

// Opens a source of a batch. A file without a single sample is refused as File → Open refuses it.
void OpenBatchSource(const std::string& source, TPtr<TWavData>& document)
{
    try {
        TWavData::Open(source, document, false);
    } catch (const cancel_error&) {
        throw;
    } catch (const std::runtime_error& error) {
        // The reader's signal that the Windows Media decoder is missing passes as it is.
        if (std::string(error.what()) == "To MS")
            throw;
        std::error_code sizeError;
        // With the error code the size query does not throw. If the size cannot be read, the file
        // does not count as empty and the reader's own message is used.
        const bool empty = std::filesystem::file_size(source, sizeError) == 0 && !sizeError;
        throw NamingSource(empty ? NoAudioText() : error.what(), source);
    }
    if (document->SourceLength <= 0)
        throw NamingSource(NoAudioText(), source);
}

} // namespace

void BatchConvert(TBatchConversion batch)
{
    if (!batch.WriteMidi && !batch.WriteNoteEditor)
        return;
    const TConversionShell& shell = GetConversionShell();
    if (batch.WriteNoteEditor && !shell.SaveNoteEditorDocument)
        throw std::logic_error("No writer of note-editor documents is installed");
    if (const std::vector<std::string> replaced = FindSourcesReplacedByBatch(batch); !replaced.empty())
        throw std::runtime_error(SavingOverSourceText(replaced));
    // Built from the same sources and folder as the check above, so these are the names that were
    // checked; stems[i] belongs to Sources[i].
    const std::vector<std::string> stems = GetBatchOutputStems(batch.Sources, batch.OutputFolder);
    // Held across the whole batch, so the buffers of one file can serve the next.
    TKeptHeap kept;
    // Every file's stages are one command: a cancel at any moment, between two files too, stops it.
    TLongTaskSequence sequence;
    for (std::size_t i = 0; i < batch.Sources.size(); ++i) {
        CheckLongTaskSequence();
        TPtr<TWavData> document;
        // Stands outside the try block: the state holds nothing of this file yet, and
        // OpenBatchSource names the file in its own errors.
        OpenBatchSource(batch.Sources[i], document);
        try {
            RunConversion(document, batch.Options, true);
            TConversionState& state = GetConversionState();
            TPtr<TGSData> gsData = MakeSpectralData(document);
            // A conversion that left no notes writes no file, and the batch goes on to the next
            // source.
            if (state.Notes) {
                if (batch.WriteNoteEditor)
                    shell.SaveNoteEditorDocument(gsData, state.Notes, state.Features, document->Name,
                                                 stems[i] + "." + NoteEditorExtension);
                if (batch.WriteMidi) {
                    TPtr<TMidData> midi = TMidData::Create(gsData, state.Notes, state.Features, document->Name);
                    midi->SaveToFile(stems[i] + "." + midi->GetDefaultExtension());
                }
            }
            gsData.Release();
            ReleaseConversionState();
        } catch (const cancel_error&) {
            ReleaseConversionState();
            throw;
        } catch (const std::runtime_error& error) {
            ReleaseConversionState();
            throw NamingSource(error.what(), batch.Sources[i]);
        } catch (...) {
            ReleaseConversionState();
            throw;
        }
    }
}
