// Feeds arbitrary bytes to the readers of document records: the workspace record (every document
// kind), the audio, spectral and MIDI document records as handle records, and the spectral XML form.
// Whatever is read must be listable, captionable and writable, and read back the same way.
#include "audio/WavData.h"
#include "foundation/Streams.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "model/ObjectRecords.h"
#include "model/ZarnState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

static volatile size_t g_sink;

static void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Writes the list and reads the bytes back into a fresh list.
static void RoundTrip(const TZarnState& state)
{
    TByteVector bytes;
    TMemStream out(bytes);
    state.WriteBinary(out);
    TZarnState again;
    TMemStream in(bytes);
    again.ReadBinary(in);
    Check(again.GetList().size() == state.GetList().size());
}

static void Exercise(TZarnState& state)
{
    size_t sum = 0;
    for (const auto& document : state.GetList()) {
        Check(!document.IsEmpty());
        sum += document->GetName().size();
    }
    sum += state.GetMaxUntitledNumber(1) + (state.GetWaveWindow() != nullptr);
    try {
        RoundTrip(state);
    } catch (const std::exception&) {
        std::abort(); // what was read must be writable and readable again
    }
    g_sink = sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterAudioDocumentKind(), true);
    (void)registered;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 4;
    TByteVector bytes(data + 1, data + size);
    TMemStream in(bytes);
    try {
        if (mode == 0) {
            TZarnState state;
            state.ReadBinary(in);
            Exercise(state);
        } else if (mode == 1) {
            TPtr<TGSData> gs;
            ReadPtr(in, gs, "TGSData");
            if (!gs.IsEmpty()) {
                TZarnState state;
                state.Add(gs);
                Exercise(state);
            }
        } else if (mode == 2) {
            TPtr<TMidData> midi;
            ReadPtr(in, midi, "TMidData");
            if (!midi.IsEmpty()) {
                Check(!midi->Notes.IsEmpty());
                TZarnState state;
                state.Add(midi);
                Exercise(state);
            }
        } else {
            TiXmlDocument document;
            document.Parse(std::string(bytes.begin(), bytes.end()).c_str());
            if (const TiXmlElement* root = document.RootElement()) {
                TGSData gs;
                gs.ReadXML(root, root->FirstChildElement("halgdat"));
                Check(!gs.Matrix.IsEmpty());
                TiXmlElement written("NoGS");
                gs.WriteXML(&written);
                TGSData again;
                again.ReadXML(&written, nullptr);
                Check(again.From == gs.From && again.To == gs.To);
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
