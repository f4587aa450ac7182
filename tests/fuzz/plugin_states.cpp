// Plug-in states kept in the settings store (equalizer, wave recorder, real-time converter), the
// equalizer presets the equalizer window loads and the composition features inside note-editor
// documents: every reader must fail cleanly, never crash or
// allocate without bound, and what it accepts must be safe to show and to write back.
//
// The first byte picks the reader; the rest is the record. With ZARN_FUZZ_WRITE_SEEDS=<folder> in
// the environment the target writes seeds made by the real writers into the folder and stops.
#include "app/WaveRecState.h"
#include "foundation/Streams.h"
#include "realtime/RealTimeState.h"
#include "recognition/Features.h"
#include "recognition/FeaturesView.h"
#include "settings/Equalizer.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include <tinyxml.h>

namespace {

enum : unsigned char {
    EqualizerReader,
    WaveRecReader,
    RealTimeReader,
    FeaturesReader,
    EqualizerPresetReader,
    ReaderCount
};

TByteVector Record(const TSerial& state)
{
    TByteVector data;
    TMemStream stream(data);
    state.WriteBinary(stream);
    return data;
}

template <class State> void ReadAndWriteBack(const TByteVector& bytes)
{
    TByteVector copy = bytes;
    TMemStream stream(copy);
    State state;
    state.ReadBinary(stream);
    // What was accepted comes back the same through the writer.
    TByteVector again = Record(state);
    TMemStream reread(again);
    State back;
    back.ReadBinary(reread);
    if constexpr (requires { state == back; }) {
        if (!(state == back))
            std::abort();
    }
}

void ReadFeatures(const TByteVector& bytes)
{
    TiXmlDocument document;
    document.Parse(std::string(bytes.begin(), bytes.end()).c_str());
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return;
    TFeatures features;
    features.ReadXML(root);

    // What the reader accepted is shown by the features window and written back with the document.
    MakeTuningView(features.Tuning);
    TFeaturesView view;
    view.Begin(&features, nullptr);
    const int rows = view.GetShownKeyCount();
    view.KeyNames();
    for (int row = 0; row < rows; ++row) {
        const double ratio = KeyBarRatio(view.GetBestDistance(), view.RowDistance(row));
        KeyBarRect(0, 0, 400, 20, ratio);
    }
    TiXmlElement element("TFeatures");
    features.WriteXML(&element);
}

class TGainSink : public TEqualizerListener {
public:
    void OnGainChanged(int band, int gain) override { Sum += band + gain; }
    long Sum = 0;
};

// A preset loaded into the equalizer window's working copy, then every rule the window runs on it.
void LoadEqualizerPreset(const TByteVector& bytes)
{
    TByteVector copy = bytes;
    TMemStream stream(copy);
    TEqualizerEditor editor;
    editor.Work.ReadBinary(stream);
    TGainSink sink;
    editor.AddListener(&sink);
    editor.TakeBackup();
    editor.BroadcastAll();
    for (int degree = 0; degree < 12; ++degree)
        editor.SetMaskValue(degree, editor.Work.ScaleMask[degree] == 0 ? 1000 : 0);
    editor.ApplyScaleMask(1);
    editor.ToggleCoefficient(0);
    editor.RestoreBackup();
    Record(editor.Work);
}

void WriteSeed(const std::string& folder, const std::string& name, unsigned char reader, const TByteVector& body)
{
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file.put(static_cast<char>(reader));
    file.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

void WriteSeeds(const std::string& folder)
{
    TEqualizerState equalizer;
    equalizer.OnTop = false;
    WriteSeed(folder, "equalizer", EqualizerReader, Record(equalizer));

    TWaveRecState waveRec;
    waveRec.Bits = 8;
    waveRec.Rate = 22050;
    waveRec.Channels = 1;
    WriteSeed(folder, "wave_recorder", WaveRecReader, Record(waveRec));

    TRealTimeState realTime;
    realTime.Algorithm = "Euclid";
    realTime.Gate = 100;
    WriteSeed(folder, "real_time", RealTimeReader, Record(realTime));

    TEqualizerEditor editor;
    editor.SetKey(9, false, false);
    editor.ApplyScaleMask(3);
    editor.SetCoefficient(40, 250);
    WriteSeed(folder, "equalizer_preset", EqualizerPresetReader, Record(editor.Work));

    TFeatures features;
    features.Tuning.State = TTuningInfo::Detected;
    features.Tuning.Detune = -12.5;
    features.Tuning.Quality = 0.85;
    features.Tuning.Comment = "Good";
    features.Tonalities.emplace(0.0012, TTonality{7, true});
    features.Tonalities.emplace(0.0021, TTonality{4, false});
    features.Tonalities.emplace(0.0030, TTonality{0, true});
    TiXmlElement element("TFeatures");
    features.WriteXML(&element);
    TiXmlPrinter printer;
    element.Accept(&printer);
    const std::string text = printer.Str();
    WriteSeed(folder, "features", FeaturesReader, TByteVector(text.begin(), text.end()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("ZARN_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const TByteVector bytes(data + 1, data + size);
    try {
        switch (data[0] % ReaderCount) {
        case EqualizerReader:
            ReadAndWriteBack<TEqualizerState>(bytes);
            break;
        case WaveRecReader:
            ReadAndWriteBack<TWaveRecState>(bytes);
            break;
        case RealTimeReader:
            ReadAndWriteBack<TRealTimeState>(bytes);
            break;
        case FeaturesReader:
            ReadFeatures(bytes);
            break;
        default:
            LoadEqualizerPreset(bytes);
            break;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
