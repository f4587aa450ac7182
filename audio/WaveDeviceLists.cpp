/*
 * Presents the backend's wave devices as numbered lists with the mapper put in front, and turns
 * device result codes into translated messages. The output and input functions are twins that
 * differ only in the backend calls they make and share one name search. Nothing is cached here:
 * each count or name is asked of the backend when needed, so an index is best looked up again by
 * name after devices change.
 */
#include "audio/WaveDeviceLists.h"

#include "foundation/Msgs.h"
#include "platform/WaveDevices.h"

namespace {

std::string MapperName()
{
    // The name depends on the program's language. A mapper name stored under another language
    // normally matches no device, and FindDevice then returns 0, which is the mapper again.
    return TranslateText("Wave Mapper", 10228);
}

// Walks the list from index 0, mapper included, using the count taken at the start. A result of 0
// means either that the mapper was named or that nothing matched; a caller who must tell them
// apart has to compare the name itself.
unsigned FindDevice(const std::string& name, unsigned count, std::string (*nameOf)(unsigned))
{
    for (unsigned i = 0; i < count; ++i)
        if (nameOf(i) == name)
            return i;
    return 0;
}

} // namespace

unsigned GetWaveOutDeviceCount()
{
    // The extra entry is the mapper: two system devices give a count of 3 and indices 0 to 2. With
    // no device at all the count is still 1, so the list is not empty.
    return GetWaveBackend()->OutputCount() + 1;
}

std::string GetWaveOutDeviceName(unsigned index)
{
    // Index 0 must be handled before the subtraction, because 0 - 1 in unsigned arithmetic would
    // wrap to the largest number. Index 2 asks the backend for its device 1.
    return index == 0 ? MapperName() : GetWaveBackend()->OutputName(index - 1);
}

unsigned FindWaveOutDevice(const std::string& name)
{
    return FindDevice(name, GetWaveOutDeviceCount(), GetWaveOutDeviceName);
}

unsigned GetWaveInDeviceCount()
{
    return GetWaveBackend()->InputCount() + 1;
}

std::string GetWaveInDeviceName(unsigned index)
{
    // Uses the same shift as the output list, so input index 1 is the backend's input 0.
    return index == 0 ? MapperName() : GetWaveBackend()->InputName(index - 1);
}

unsigned FindWaveInDevice(const std::string& name)
{
    return FindDevice(name, GetWaveInDeviceCount(), GetWaveInDeviceName);
}

// Most messages exist in two wordings picked by output; those about memory, parameters and queued
// buffers are shared by both directions.
std::string WaveErrorText(unsigned code, bool output)
{
    switch (code) {
    case WAVE_NOERROR:
        return {};
    case WAVE_ERROR:
        return output ? TranslateText("The wave output device reported an error.", 12700)
                      : TranslateText("The wave input device reported an error.", 12705);
    case WAVE_BADDEVICEID:
        return output ? TranslateText("The wave output device number is out of range.", 12701)
                      : TranslateText("The wave input device number is out of range.", 12706);
    case WAVE_ALLOCATED:
        return output ? TranslateText("The wave output device is already in use.", 12702)
                      : TranslateText("The wave input device is already in use.", 12707);
    case WAVE_NODRIVER:
        return output ? TranslateText("There is no wave output device.", 12703)
                      : TranslateText("There is no wave input device.", 12708);
    case WAVE_BADFORMAT:
        return output ? TranslateText("The wave output device does not support this sound format.", 12704)
                      : TranslateText("The wave input device does not support this sound format.", 12709);
    case WAVE_NOMEM:
        return TranslateText("Not enough memory for the sound device.", 12710);
    case WAVE_INVALPARAM:
        return TranslateText("An invalid parameter was passed to the sound device.", 12711);
    case WAVE_STILLPLAYING:
        return TranslateText("The buffer is still in the device queue.", 12712);
    case WAVE_LOST:
        return output
            ? TranslateText("The wave output device was lost: the sound server stopped or the device was removed.",
                            13251)
            : TranslateText("The wave input device was lost: the sound server stopped or the device was removed.",
                            13250);
    case WAVE_UNREACHABLE:
        return output ? TranslateText("The wave output device cannot be reached: its sound server does not run or "
                                      "the device is not there.",
                                      13253)
                      : TranslateText("The wave input device cannot be reached: its sound server does not run or "
                                      "the device is not there.",
                                      13252);
    case WAVE_HUNG:
        return output ? TranslateText("The wave output device stopped answering: its sound server does not respond.",
                                      13255)
                      : TranslateText("The wave input device stopped answering: its sound server does not respond.",
                                      13254);
    default:
        // The first piece is made a std::string so that + joins text. The number is kept in the
        // message, since it is the only clue to a code without a text of its own.
        return std::string(TranslateText("Unknown sound device error", 12713)) + " " + std::to_string(code) + ".";
    }
}
