// The caption table of the real-time window.
#include "realtime/ui/FormRealTime.h"

#include <string_view>

namespace {

using K = TCaptionKind;

// Each row gives an object name, the property to set, a message id and the English default. An
// object may have several rows, one per kind, and two objects may share an id, as both
// TrackBarRelGate sliders do with 825. The name dxBarButton5 is also searched for in
// TranslateFormRealTime, so renaming it here alone would leave the settings action without its
// hint.
const TCaption FormRealTimeCaptions[] = {
    {"HelpBtn", K::Caption, 26, "Help"},
    {"dxBarManager1", K::Category, 29, "Default"},
    {"CancelBtn", K::Caption, 30, "Cancel"},
    {"doStop", K::Caption, 54, "Stop"},
    {"doEqualizer", K::Caption, 114, "Equalizer"},
    {"doEqualizer", K::Hint, 183, "Show Equalizer window"},
    {"doOptions", K::Caption, 187, "Options"},
    {"Label2", K::Caption, 359, "dB"},
    {"DoneBtn", K::Caption, 364, "Done"},
    {"CancelBtn", K::Hint, 374, "Cancel recording"},
    {"HelpBtn", K::Hint, 375, "Help on Recorder"},
    {"doRecord", K::Caption, 381, "Record"},
    {"doMixer", K::Caption, 383, "Mixer"},
    {"doMixer", K::Hint, 384, "Mixer Settings"},
    {"", K::Caption, 817, "RealTime Recognition"},
    {"LabelAlgorithm", K::Caption, 818, "Algorithm:"},
    {"DoneBtn", K::Hint, 819, "Close RealTime Recognition Module"},
    {"CheckBoxWaveIn", K::Hint, 820, "Start recognition process"},
    {"CheckBoxWaveIn", K::Caption, 821, "Recognize now"},
    {"CheckBoxMidiOut", K::Hint, 822, "Play recognized MIDI notes"},
    {"CheckBoxMidiOut", K::Caption, 823, "Play MIDI notes"},
    {"Label11", K::Caption, 824, "Harm. filter"},
    {"TrackBarRelGate1", K::Hint, 825, "Number of voices"},
    {"TrackBarRelGate2", K::Hint, 825, "Number of voices"},
    {"TrackBar1", K::Hint, 826, "No control"},
    {"Label3", K::Caption, 827, "Polyphony"},
    {"AlgorithmListBox", K::Hint, 828, "List of available algorithms"},
    {"Label9", K::Caption, 829, "Noise Gate"},
    {"Label8", K::Caption, 830, "Level"},
    {"TrackBarAbsGate", K::Hint, 831, "Noise suppression level"},
    {"LeftPBar", K::Hint, 832, "Level Meter"},
    {"dxBarButton5", K::Hint, 833, "Set Recognition Settings"},
    {"doRecord", K::Hint, 834, "Start recording MIDI"},
    {"doAutoRecord", K::Caption, 835, "Auto Record"},
    {"doAutoRecord", K::Hint, 836, "Auto recording"},
    {"doStop", K::Hint, 837, "Stop recording"},
    {"doOptions", K::Hint, 838, "Select devices"},
    {"doSettings", K::Caption, 839, "Settings"},
    {"doShowVisualization", K::Caption, 841, "Visualization"},
    {"Label10", K::Caption, 951, "Time:"},
    {"GroupBox2", K::Caption, 1042, "Recorded Notes"},
};

} // namespace

// The span refers to the static table, so it stays valid while the program runs and the caller has
// nothing to free.
std::span<const TCaption> GetFormRealTimeCaptions()
{
    return FormRealTimeCaptions;
}

// Works in two passes: the whole table goes to the form, then rows found under dxBarButton5 are
// applied again under the name doSettings. The action thus gets hint 833, while its caption, 839,
// comes from its own row in the first pass.
void TranslateFormRealTime(TFormRealTime* form)
{
    ApplyCaptions(form, FormRealTimeCaptions);
    // A tool button takes its tip from its action whenever the action changes, so the settings
    // button's own hint is given to its action as well.
    for (const TCaption& entry : FormRealTimeCaptions)
        if (std::string_view(entry.Object) == "dxBarButton5")
            ApplyCaptions(form, {TCaption{"doSettings", entry.Kind, entry.Id, entry.Default}});
}
