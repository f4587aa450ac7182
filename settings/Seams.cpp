#include "settings/Seams.h"

namespace {

TDeviceNameLists& Lists()
{
    static TDeviceNameLists lists;
    return lists;
}

TNotePreview& Preview()
{
    static TNotePreview preview;
    return preview;
}

std::vector<std::string> Names(const TDeviceNameList& list, const char* mapper)
{
    if (list)
        return list();
    return {mapper};
}

} // namespace

void SetDeviceNameLists(TDeviceNameLists lists)
{
    Lists() = std::move(lists);
}
std::vector<std::string> GetWaveOutNames()
{
    return Names(Lists().WaveOut, "Wave Mapper");
}
std::vector<std::string> GetWaveInNames()
{
    return Names(Lists().WaveIn, "Wave Mapper");
}
std::vector<std::string> GetMidiOutNames()
{
    return Names(Lists().MidiOut, "MIDI Mapper");
}
std::vector<std::string> GetMidiInNames()
{
    return Names(Lists().MidiIn, "MIDI Mapper");
}

void SetNotePreview(TNotePreview preview)
{
    Preview() = std::move(preview);
}

void PlayPreviewNote(const TSimpleNote& note)
{
    if (Preview())
        Preview()(note);
}
