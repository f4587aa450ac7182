// Settings records from untrusted storage (store values, presets, "zarn.cfg", "translate.txt"):
// every reader must fail cleanly, never crash or allocate without bound. The whole-file readers
// (LoadSerialFromFile for "zarn.cfg" and binary presets, LoadFromXMLFile for XML presets) get the
// record as a file on disk.
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "tests/fuzz/FuzzFile.h"

#include <exception>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    TByteVector bytes(data + 1, data + size);
    TMemStream stream(bytes);
    try {
        switch (data[0] % 7) {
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
        case 3: {
            std::istringstream text(std::string(bytes.begin(), bytes.end()));
            TMsgs table;
            table.Read(text, true);
            break;
        }
        case 4: {
            // A binary recognition preset.
            halgdat settings;
            std::string error;
            if (LoadSerialFromFile(WriteFuzzFile(data + 1, size - 1, "zset"), settings, error)) {
                TByteVector out;
                TMemStream again(out);
                settings.WriteBinary(again);
            }
            break;
        }
        case 5: {
            // An XML recognition preset; what it accepts is written back.
            halgdat settings;
            settings.LoadFromXMLFile(WriteFuzzFile(data + 1, size - 1, "zset"));
            settings.GetXMLString();
            break;
        }
        default: {
            // "zarn.cfg".
            zGenData options;
            std::string error;
            LoadSerialFromFile(WriteFuzzFile(data + 1, size - 1, "cfg"), options, error);
            break;
        }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
