/*
 * Holds the English captions, hints, categories and one title of an audio window's commands and
 * controls as a constant table, and hands it out through a single accessor. Each row ties an
 * object name and the kind of text to a number and the text itself, so one object takes several
 * rows: doPlay has category 52 "Play", caption 91 "Play Selection" and hint 92 "Play Selected".
 * Rows that share a number carry the same text, as 92 does for the hint of doPlay and the caption
 * of doSetPlayModeSelected, so a change to one wording belongs in each of its rows. No pair of
 * name and kind occurs twice.
 */
#include "app/ui/WaveChild.h"

namespace {

using K = TCaptionKind;

// The bar manager's categories have no object of their own here; the toolbar carries the
// "Playback" caption and the popup's sub-menu the "&Transcribe" caption.
const TCaption WaveChildCaptions[] = {
    {"doPlayAll", K::Category, 52, "Play"},
    {"doPlay", K::Category, 52, "Play"},
    {"doPause", K::Category, 52, "Play"},
    {"doStop", K::Category, 52, "Play"},
    {"doSetPlayModeAll", K::Category, 52, "Play"},
    {"doSetPlayModeSelected", K::Category, 52, "Play"},
    {"doPlayMode", K::Category, 52, "Play"},
    {"doPause", K::Caption, 53, "Pause"},
    {"doPause", K::Hint, 53, "Pause"},
    {"doStop", K::Caption, 54, "Stop"},
    {"doStop", K::Hint, 54, "Stop"},
    {"LabelR", K::Caption, 82, "R"},
    {"LabelL", K::Caption, 83, "L"},
    {"doTranscribe", K::Category, 87, "Transcribe"},
    {"doTranscribe", K::Caption, 88, "&Transcribe Audio into MIDI"},
    {"doTranscribe", K::Hint, 89, "Transcribe Audio into MIDI commands"},
    {"doPlayAll", K::Caption, 90, "Play All"},
    {"doSetPlayModeAll", K::Caption, 90, "Play All"},
    {"doPlayAll", K::Hint, 90, "Play All"},
    {"doPlay", K::Caption, 91, "Play Selection"},
    {"doSetPlayModeSelected", K::Caption, 92, "Play Selected"},
    {"doPlay", K::Hint, 92, "Play Selected"},
    {"doSelectAll", K::Category, 93, "Selection"},
    {"doSelectFromStart", K::Category, 93, "Selection"},
    {"doSelectToEnd", K::Category, 93, "Selection"},
    {"doSelectAll", K::Caption, 94, "Select All"},
    {"doSelectAll", K::Hint, 94, "Select All"},
    {"LengthLabel", K::Hint, 94, "Select All"},
    {"doSelectFromStart", K::Caption, 95, "Select From Start"},
    {"doSelectFromStart", K::Hint, 95, "Select From Start"},
    {"doSelectToEnd", K::Caption, 97, "Select To End"},
    {"doSelectToEnd", K::Hint, 98, "Select up to End"},
    {"doChannelLeft", K::Category, 99, "Channel Mode"},
    {"doChannelRight", K::Category, 99, "Channel Mode"},
    {"doChannelSum", K::Category, 99, "Channel Mode"},
    {"doChannelDiff", K::Category, 99, "Channel Mode"},
    {"doChannelLeft", K::Caption, 100, "Left Channel"},
    {"doChannelLeft", K::Hint, 100, "Left Channel"},
    {"doChannelRight", K::Caption, 101, "Right Channel"},
    {"doChannelRight", K::Hint, 101, "Right Channel"},
    {"doChannelSum", K::Caption, 102, "Channel Sum"},
    {"doChannelSum", K::Hint, 102, "Channel Sum"},
    {"doChannelDiff", K::Caption, 103, "Channel Difference"},
    {"doChannelDiff", K::Hint, 103, "Channel Difference"},
    {"SourceToolbar", K::Caption, 106, "Playback"},
    {"Transcribe1", K::Caption, 108, "&Transcribe"},
    {"Transcribe1", K::Hint, 89, "Transcribe Audio into MIDI commands"},
    {"BegPosSpin", K::Caption, 109, "Select start"},
    {"BegPosSpin", K::Hint, 110, "Set Start of Selection"},
    {"EndPosSpin", K::Caption, 111, "Select end"},
    {"EndPosSpin", K::Hint, 112, "Set End of Selection"},
    {"SaveDlg", K::Title, 1007, "Save Audio as Wave (Uncompressed)"},
};

} // namespace

// The table has internal linkage, so other source files reach it through this function. The span
// is a read-only view that copies no rows and stays valid after the call, because the array has
// static storage.
std::span<const TCaption> GetWaveChildCaptions()
{
    // The span takes its length from the array's type, so a row added or removed above needs no
    // count changed here.
    return WaveChildCaptions;
}
