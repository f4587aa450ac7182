// The program's road for opening documents (app/DocumentOpening.h) filled with the real readers and
// windows: audio files through TWavData and the audio window, MIDI files through TMidData and the MIDI
// window, note-editor documents through LoadNEData and the note-editor window.
#pragma once

#include "foundation/Ptr.h"

class TWinData;

// Fills the road and makes it the program's document opener.
void WireDocumentRoad();

// The Windows Media notice, modal over the main window.
void ShowWMFDialog();
