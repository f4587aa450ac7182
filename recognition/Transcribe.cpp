#include "recognition/Transcribe.h"

#include "audio/WavData.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "recognition/Conversion.h"

#include <chrono>
#include <stdexcept>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TTranscribeTimes TranscribeToMidi(const TTranscribeOptions& options)
{
    // The tool must never put the MIDI file in place of the recording it is made from.
    if (OutputReplacesInput(options.Output, options.Input))
        throw std::runtime_error(SavingOverSourceText({options.Input}));
    halgdat& settings = *GetAlgData();
    if (!options.Preset.empty())
        settings.LoadFromXMLFile(options.Preset);
    if (options.Method != 0)
        settings.PitchMethod.SetValue(options.Method);

    TTranscribeTimes times;
    auto start = std::chrono::steady_clock::now();
    TPtr<TWavData> document;
    TWavData::Open(options.Input, document, false);
    times.Read = SecondsSince(start);

    zGenData general;
    general.OpenCompositionAnalysis = false;
    RunConversion(document, &general, true);
    const TConversionTimes& steps = GetLastConversionTimes();
    times.Tuning = steps.Tuning;
    times.Recognition = steps.Recognition;
    times.Key = steps.Key;

    try {
        TConversionState& state = GetConversionState();
        start = std::chrono::steady_clock::now();
        TPtr<TMidData> midi = TMidData::Create(TPtr<TGSData>(), state.Notes, state.Features, document->Name);
        times.NoteCount = state.Notes ? state.Notes->GetNoteCount() : 0;
        midi->SaveToFile(options.Output);
        times.Write = SecondsSince(start);
    } catch (...) {
        ReleaseConversionState();
        throw;
    }
    ReleaseConversionState();
    return times;
}
