// Settings records from untrusted storage (store values, presets, "zarn.cfg", "translate.txt"):
// every reader must fail cleanly, never crash or allocate without bound.
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"

#include <exception>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    TByteVector bytes(data + 1, data + size);
    TMemStream stream(bytes);
    try {
        switch (data[0] % 4) {
        case 0: {
            halgdat settings;
            settings.ReadBinary(stream);
            TByteVector out;
            TMemStream again(out);
            settings.WriteBinary(again);
            break;
        }
        case 1: {
            halgdat::TEqualizerSettings equalizer;
            equalizer.ReadBinary(stream);
            break;
        }
        case 2: {
            zGenData options;
            options.ReadBinary(stream);
            break;
        }
        default: {
            std::istringstream text(std::string(bytes.begin(), bytes.end()));
            TMsgs table;
            table.Read(text, true);
            break;
        }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
