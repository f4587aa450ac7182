// Feeds arbitrary bytes to the spectral matrix readers: as a binary record (current "bXML" form and
// the old "hfguess" forms) and as XML text.
#include "foundation/Streams.h"
#include "model/SpectralMatrix.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

static volatile int g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TByteVector bytes(data, data + size);
    HSpectralMatrix binary;
    try {
        TMemStream stream(bytes);
        binary.ReadBinary(stream);
        g_sink = binary.UpdateMaxLevel() + int(binary.Bars.size());
    } catch (const std::exception&) {
    }
    HSpectralMatrix xml;
    try {
        xml.FromXMLString(std::string(reinterpret_cast<const char*>(data), size));
        g_sink = xml.UpdateMaxLevel() + int(xml.Bars.size());
    } catch (const std::exception&) {
    }
    return 0;
}
