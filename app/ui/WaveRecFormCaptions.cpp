// The caption table of the wave recording dialog.
#include "app/ui/WaveRecForm.h"

namespace {

using K = TCaptionKind;

// Pairs the controls of the wave recording dialog with their English texts and text numbers, one
// row per control name and kind, so a control with both a caption and a hint has two rows.
// TranslateWaveRecForm applies these rows to a form, and GetWaveRecFormCaptions hands the same
// rows to other callers. A number alone does not identify a row: 53 serves both the caption and
// the hint of doPause, while DoneBtn uses 364 and 363.
const TCaption WaveRecFormCaptions[] = {
    {"HelpBtn", K::Caption, 26, "Help"},
    {"CancelBtn", K::Caption, 30, "Cancel"},
    {"doPause", K::Caption, 53, "Pause"},
    {"doPause", K::Hint, 53, "Pause"},
    {"doStop", K::Caption, 54, "Stop"},
    {"doStop", K::Hint, 54, "Stop"},
    {"", K::Caption, 358, "Wave Recorder"},
    {"Label13", K::Caption, 359, "dB"},
    {"LeftPBar", K::Hint, 360, "Left Level Meter"},
    {"RightPBar", K::Hint, 361, "Right Level Meter"},
    {"MeterCBox", K::Hint, 362, "Turns Meter on or off."},
    {"DoneBtn", K::Hint, 363, "Proceed with recorded file"},
    {"DoneBtn", K::Caption, 364, "Done"},
    {"ChannelsGroupBox", K::Hint, 365, "Number of channels"},
    {"ChannelsGroupBox", K::Caption, 366, "Channels"},
    {"StereoRB", K::Caption, 367, "Stereo"},
    {"MonoRB", K::Caption, 368, "Mono"},
    {"RecDataGBox", K::Caption, 369, "Recorded Data"},
    {"Label14", K::Caption, 371, "Bytes:"},
    {"BPSGroupBox", K::Hint, 372, "Bit number per sample"},
    {"BPSGroupBox", K::Caption, 373, "Bit Resolution"},
    {"CancelBtn", K::Hint, 374, "Cancel recording"},
    {"HelpBtn", K::Hint, 375, "Help on Recorder"},
    {"SamplesPerSecGBox", K::Caption, 376, "Samples Per Sec"},
    {"SamplesPerSecCombo", K::Hint, 377, "Number of samples per second"},
    {"doRecord", K::Caption, 381, "Record"},
    {"doRecord", K::Hint, 382, "Start Recording"},
    {"doMixer", K::Caption, 383, "Mixer"},
    {"doMixer", K::Hint, 384, "Mixer Settings"},
    {"MeterCBox", K::Caption, 830, "Level"},
    {"Label10", K::Caption, 951, "Time:"},
};

} // namespace

std::span<const TCaption> GetWaveRecFormCaptions()
{
    // The span refers to the table without copying it and stays valid after the return because the
    // array has static storage; its length follows the array, so an added row is included without
    // a count to update.
    return WaveRecFormCaptions;
}

void TranslateWaveRecForm(TWaveRecForm* form)
{
    ApplyCaptions(form, WaveRecFormCaptions);
}
