// The caption table of the MIDI window: every caption, hint and category it shows, with its
// message id and English default.
#include "app/ui/MIDIChild.h"

#include "foundation/Msgs.h"

#include <QToolBar>

namespace {

using K = TCaptionKind;

// Each row sets one property of one object: its name, which property, the message id and the
// English text. An object takes one row per property, so doPlay has three rows, all with message
// 52. Where an id repeats, as 49 does in four rows, its English text repeats too and has to be
// changed in every row together. The names are plain strings, so the compiler won't notice a row
// whose action has been renamed.
const TCaption MIDIChildCaptions[] = {
    {"doEditMidi", K::Category, 49, "Edit"},
    {"doProperty", K::Category, 49, "Edit"},
    {"doTranspose", K::Category, 49, "Edit"},
    {"doSetInstrument", K::Category, 49, "Edit"},
    {"doEditMidi", K::Caption, 50, "Invoke Note Editor"},
    {"doEditMidi", K::Hint, 51, "Edit MIDI data in Sarvel Editor"},
    {"doPlay", K::Caption, 52, "Play"},
    {"doPlayModeMIDI", K::Caption, 52, "Play"},
    {"doPlay", K::Hint, 52, "Play"},
    {"doPlay", K::Category, 52, "Play"},
    {"doPause", K::Category, 52, "Play"},
    {"doStop", K::Category, 52, "Play"},
    {"doSyncPlay", K::Category, 52, "Play"},
    {"doPlayMode", K::Category, 52, "Play"},
    {"doPlayModeMIDI", K::Category, 52, "Play"},
    {"doPlayModeSync", K::Category, 52, "Play"},
    {"doPause", K::Caption, 53, "Pause"},
    {"doPause", K::Hint, 53, "Pause"},
    {"doStop", K::Caption, 54, "Stop"},
    {"doStop", K::Hint, 54, "Stop"},
    {"doSyncPlay", K::Caption, 55, "Sync Play"},
    {"doPlayModeSync", K::Caption, 55, "Sync Play"},
    {"doSyncPlay", K::Hint, 55, "Sync Play"},
    {"doProperty", K::Caption, 56, "Edit MIDI File Properties..."},
    {"doProperty", K::Hint, 57, "Edit current MIDI file properties"},
    {"doTranspose", K::Caption, 58, "Transpose"},
    {"doTranspose", K::Hint, 59, "Transpose all notes up or down"},
    {"doSetInstrument", K::Caption, 60, "Set Instrument"},
    {"doSetInstrument", K::Hint, 61, "Change all notes to a specific instrument"},
    {"doAssociateWithSource", K::Category, 62, "Tools"},
    {"doOpenSource", K::Category, 62, "Tools"},
    {"doAssociateWithSource", K::Caption, 63, "Associate with Audio..."},
    {"doAssociateWithSource", K::Hint, 64, "Associate MIDI data with an Audio file"},
    {"doOpenSource", K::Caption, 65, "Open Associated Audio"},
    {"doOpenSource", K::Hint, 66, "Open associated Audio file"},
    {"dxBarSubItemView", K::Caption, 68, "View"},
    {"doShowFeatures", K::Category, 68, "View"},
    {"doShowFeatures", K::Caption, 69, "Composition Analysis"},
    {"Edit1", K::Caption, 74, "&Edit"},
    {"Edit1", K::Hint, 75, "Edit MIDI data"},
    {"dxBarSubItem1", K::Caption, 79, "&Operations"},
    {"dxBarSubItem1", K::Hint, 80, "Launch different operations"},
};

} // namespace

// The span only views the static array, so it stays valid for the whole run and nothing is copied.
// Its length comes from the array, so a new row needs no count changed.
std::span<const TCaption> GetMIDIChildCaptions()
{
    return MIDIChildCaptions;
}

// MainBar is used without a check, so this may run only once the bar exists. The dialog title is a
// text looked up at the call and stays as it is until the next call.
void TMIDIChild::TranslateMIDIChild()
{
    ApplyCaptions(this, MIDIChildCaptions);
    SaveDlg.Title = TranslateText("Save MIDI File", 48);
    // This title is a fixed text with no message id, so it reads the same in every language.
    MainBar->setWindowTitle(QStringLiteral("Main"));
}
