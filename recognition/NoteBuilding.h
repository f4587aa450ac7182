// Note building from a note-level map (the Advanced Sensors method's last step): the equaliser
// weights the bands, low bands are shifted in time, the levels are normalised, spectral peaks are
// picked frame by frame and followed forward and backward to where their note ends and begins, and
// the notes found are numbered into voices by loudness, cut to the polyphony and optionally put on
// one track. The map's notes object is replaced by the result.
#pragma once

class halgdat;
class hfnmap;

// A map in which no band carries a level (every cell at the fill value -32768) gives no notes.
// Notes.Method 1 throws runtime_error "Sorry, this Pitch to MIDI method is not supported any more.";
// any value but 1 and 2 throws invalid_argument "Unknown Note Determination method set".
void BuildNotes(hfnmap& map, const halgdat& settings);

// The steps of note building, for tests.
void ApplyEqualizerToMap(hfnmap& map, const halgdat& settings);
void ApplyBassShift(hfnmap& map, int bassShift);
void PickPeaks(hfnmap& map, const halgdat& settings);
void AssignNoteVoices(hfnmap& map, const halgdat& settings);
