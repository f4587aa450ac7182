// The entry functions that open note-editor documents between windows: the note editor for a MIDI
// window's document, a MIDI window for a note-editor document, and a new empty composition. Each
// shows its failure in a message box and opens nothing then.
#pragma once

#include "foundation/Ptr.h"

class TMDIChild;
class TNEData;

// A note-editor window on the MIDI window's spectral data, notes, features and name. The editor
// works on its own copy of the notes, so editing never changes the MIDI window's document behind
// its back. Failures under "Sarvel Editor Error".
void OpenNoteEditorFromMidiWindow(TMDIChild* midiWindow);
// A MIDI window on the document's spectral data, a copy of its notes, its features and name.
// Failures under "MIDI Window Error".
void OpenMidiWindowFromNoteEditor(const TPtr<TNEData>& document);
// An empty composition of the length the note editor's options keep (30 s by default), named
// "New Composition", in a new note-editor window.
void NewNoteEditorDocument();
