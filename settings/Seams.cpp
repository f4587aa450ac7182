/*
 * Stores the installed hooks and calls them for the dialogs. Each hook sits in a function-local
 * static made on first use; a Set function replaces it, and the other functions look it up at each
 * call, so a later installation takes effect at once. An empty hook leads to a fixed answer.
 */
#include "settings/Seams.h"

#include "foundation/Msgs.h"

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

std::function<bool()>& Apply()
{
    static std::function<bool()> apply;
    return apply;
}

TLatencyCalibration& WaveCalibration()
{
    static TLatencyCalibration calibration;
    return calibration;
}

TLatencyCalibration& MidiCalibration()
{
    static TLatencyCalibration calibration;
    return calibration;
}

// Asks the hook afresh on each call and keeps no names. The fallback's single entry holds index 0
// for the mapper.
std::vector<std::string> Names(const TDeviceNameList& list, const char* mapper, int id)
{
    if (list)
        return list();
    return {TranslateText(mapper, id)};
}

} // namespace

void SetDeviceNameLists(TDeviceNameLists lists)
{
    Lists() = std::move(lists);
}
std::vector<std::string> GetWaveOutNames()
{
    return Names(Lists().WaveOut, "Wave Mapper", 10228);
}
std::vector<std::string> GetWaveInNames()
{
    return Names(Lists().WaveIn, "Wave Mapper", 10228);
}
std::vector<std::string> GetMidiOutNames()
{
    return Names(Lists().MidiOut, "MIDI Mapper", 10599);
}
std::vector<std::string> GetMidiInNames()
{
    return Names(Lists().MidiIn, "MIDI Mapper", 10599);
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

void SetApplyOptions(std::function<bool()> apply)
{
    Apply() = std::move(apply);
}

bool ApplyGeneralOptions()
{
    return Apply() ? Apply()() : true;
}

// Replaces both at once; an empty function removes that calibration.
void SetLatencyCalibrations(TLatencyCalibration wave, TLatencyCalibration midi)
{
    WaveCalibration() = std::move(wave);
    MidiCalibration() = std::move(midi);
}

bool CalibrateWaveLatency(int& milliseconds)
{
    // Tested first because calling an empty std::function throws. Without a hook, milliseconds
    // stays as it was.
    return WaveCalibration() && WaveCalibration()(milliseconds);
}

bool CalibrateMidiLatency(int& milliseconds)
{
    return MidiCalibration() && MidiCalibration()(milliseconds);
}
