// Hooks through which the settings dialogs reach services built elsewhere: the lists of wave and
// MIDI device names (index 0 is the mapper, as the device layers number them) and the note
// preview player. The application installs the real ones after start-up; tests install fakes.
// Without an installed hook a list is just the mapper and a preview does nothing.
#pragma once

#include "model/Notes.h"

#include <functional>
#include <string>
#include <vector>

using TDeviceNameList = std::function<std::vector<std::string>()>;

struct TDeviceNameLists {
    TDeviceNameList WaveOut;
    TDeviceNameList WaveIn;
    TDeviceNameList MidiOut;
    TDeviceNameList MidiIn;
};

void SetDeviceNameLists(TDeviceNameLists lists);
std::vector<std::string> GetWaveOutNames();
std::vector<std::string> GetWaveInNames();
std::vector<std::string> GetMidiOutNames();
std::vector<std::string> GetMidiInNames();

// Applies the general options to the running program (the application shell installs it; it shows
// its own error and answers false when that fails). Without one, applying succeeds.
void SetApplyOptions(std::function<bool()> apply);
bool ApplyGeneralOptions();

// Measures a device latency in milliseconds (the note editor's latency form installs them): true
// with the value when the user finished the calibration. Without one, nothing is measured.
using TLatencyCalibration = std::function<bool(int& milliseconds)>;
void SetLatencyCalibrations(TLatencyCalibration wave, TLatencyCalibration midi);
bool CalibrateWaveLatency(int& milliseconds);
bool CalibrateMidiLatency(int& milliseconds);

// Plays one note at once on the MIDI output of the general options (pitch = band, MIDI note - 24)
// and ends it after its duration at 22050 samples per second.
using TNotePreview = std::function<void(const TSimpleNote& note)>;
void SetNotePreview(TNotePreview preview);
void PlayPreviewNote(const TSimpleNote& note);
