// The conversion pipeline: one audio document becomes notes, a spectral matrix and composition
// features (global tuning detection when the settings ask for it, one or two recognition passes behind
// the progress window, the MIDI settings and the estimated key written into the notes), and the result
// goes to a new document window (ConvertWave) or to files in a folder (BatchConvert).
//
// One conversion runs at a time: the working objects live in one program-wide state. Everything but
// the recognition pass and the tuning detection (each on the long-task worker) runs on the calling
// thread. Windows and the note-editor document belong to the layers above; they are reached through
// the hooks of TConversionShell, which the program fills at start-up and tests fill with fakes.
#pragma once

#include "foundation/LongTask.h"
#include "foundation/Ptr.h"
#include "recognition/Features.h"

#include <functional>
#include <string>
#include <vector>

class hwav;
class HSpectralMatrix;
class TNotes;
class TWavData;
class TGSData;
class TMidData;
class zGenData;
class halgdat;

struct TConversionState {
    TPtr<hwav> Source;
    TPtr<HSpectralMatrix> Matrix;
    TPtr<TNotes> Notes;
    TPtr<TFeatures> Features;
    // Carried from the first to the second pass of a key-guided conversion; never reset.
    TTonality RememberedKey;
    zGenData* Options = nullptr;  // not owned
    TWavData* Document = nullptr; // not owned
};

// The program-wide state (empty between conversions).
TConversionState& GetConversionState();

// Empties the four shared objects and removes the recognition engine's cancel and comment hooks.
void ReleaseConversionState();

// One recognition pass over the state's audio source, run by RunLongTask.
class TConversionTask : public TLongTask {
public:
    explicit TConversionTask(const halgdat* settings) : Settings(settings) {}
    void Run() override;
    // Releases the state when the pass failed or was cancelled.
    void Finish() override;
    int GetMax() override;
    int GetPosition() override;
    bool HasProgress() override { return true; }

    const halgdat* GetSettings() const { return Settings; }

private:
    const halgdat* Settings; // not owned
};

// What the pipeline needs of the layers above. An empty hook skips its step (no dialog, no window);
// an empty saver makes a batch that asks for that kind of output fail with a clear error.
struct TConversionShell {
    // The composition-analysis dialog, modal, on the features and the notes.
    std::function<void(TFeatures* features, TNotes* notes, bool& changed)> ShowCompositionAnalysis;
    // Builds a note-editor document from the four and opens it in a window.
    std::function<void(const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes, const TPtr<TFeatures>& features,
                       const std::string& name)>
        ShowNoteEditorDocument;
    // Opens a window on MIDI document data.
    std::function<void(const TPtr<TMidData>& document)> ShowDocumentWindow;
    // Builds a note-editor document from the four and saves it to the path.
    std::function<void(const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes, const TPtr<TFeatures>& features,
                       const std::string& name, const std::string& path)>
        SaveNoteEditorDocument;
};
TConversionShell& GetConversionShell();

// Runs the whole pipeline for the document and leaves the result in the state. The batch flag only
// keeps the composition-analysis dialog away. Throws what its steps throw; the state is released
// before a failure leaves.
void RunConversion(const TPtr<TWavData>& document, zGenData* options, bool batch);

// RunConversion, then the result in a new note-editor window ("Auto open" option on) or MIDI window;
// the state is released afterwards, also on failure.
void ConvertWave(const TPtr<TWavData>& document, zGenData* options);

struct TBatchConversion {
    std::vector<std::string> Sources; // full paths
    std::string OutputFolder;
    bool WriteMidi = false;
    bool WriteNoteEditor = false;
    zGenData* Options = nullptr;
};

// The output file for a source: its file name cut before the first '.', then '.' and the extension,
// in the folder.
std::string GetBatchOutputName(const std::string& source, const std::string& folder, const std::string& extension);

// The output names of a batch, one per source in order, made unique inside the batch: when two sources
// give the same name, the later ones get " (2)", " (3)", ... before the extension (a name that another
// source gives plainly is never taken). The extension is left off; the caller appends it.
std::vector<std::string> GetBatchOutputStems(const std::vector<std::string>& sources, const std::string& folder);

// True when saving to `output` would replace the file `input`: both name the same file by their
// canonical paths (a link to the input counts) or are two hard links of one file.
bool OutputReplacesInput(const std::string& output, const std::string& input);

// The sources of the batch that one of its outputs would replace, in list order; empty when none.
std::vector<std::string> FindSourcesReplacedByBatch(const TBatchConversion& batch);

// The message that refuses to save a result over its own source (or a source still to be read),
// followed by the files concerned.
std::string SavingOverSourceText(const std::vector<std::string>& sources);

// Converts the sources in order and saves the results; stops at the first failure (earlier outputs
// stay). Does nothing when neither output is asked for; throws logic_error before converting anything
// when note-editor documents are asked for and no writer is installed, and runtime_error
// (SavingOverSourceText) before converting anything when an output would replace a source.
void BatchConvert(TBatchConversion batch);

// The steps of RunConversion, for the tools and tests.
void ApplyMidiSettingsToNotes(TNotes& notes, const halgdat& settings);
void EstimateKeyIntoNotes(TNotes& notes, TFeatures& features, const halgdat& settings);

// Times of the last RunConversion's steps in seconds (CPU-independent wall time), for the tools.
struct TConversionTimes {
    double Tuning = 0;
    double Recognition = 0;
    double Key = 0;
};
const TConversionTimes& GetLastConversionTimes();
