// The colours the note-editor window paints with: the two colour sheets of the editor's colour scheme
// (0x00BBGGRR values; Contrast is a plain number) and the sheet the window currently uses.
#pragma once

struct TNEWindowSheet {
    int Note = 0;
    int SelectedNote = 0;
    int MovingNote = 0;
    int PlayPosition = 0;
    int Background = 0;
    int SelectionFrame = 0;
    int Selection = 0;
    int Bars = 0;
    int Spectrum1 = 0;
    int Spectrum2 = 0;
    int Contrast = 18;
    int MutedNoteBack = 0;
    int MutedNote = 0;
};

// The sheet used while the spectral background is shown ("General") and without it ("MIDI"), from
// the program's colour scheme.
TNEWindowSheet GetNEWindowSheet(bool spectrum);
