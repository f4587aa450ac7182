// The program's road for opening documents (app/DocumentOpening.h) filled with the real readers and
// windows: audio files through TWavData and the audio window, MIDI files through TMidData and the MIDI
// window, note-editor documents through LoadNEData. Until the note-editor window exists, a note-editor
// document is shown as MIDI data in a MIDI window.
#pragma once

#include "foundation/Ptr.h"

class TWinData;

// Fills the road and makes it the program's document opener.
void WireDocumentRoad();

// The Windows Media notice, modal over the main window.
void ShowWMFDialog();

// The MIDI window that stands in for the note editor: a new unsaved MIDI document sharing the
// note-editor document's notes, spectral data and features, named like it.
void OpenNoteEditorAsMidi(const TPtr<TWinData>& document);
