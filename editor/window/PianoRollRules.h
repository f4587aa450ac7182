// The rules of the piano roll that need no window: note-name caption images (which picture, which
// size), note outlines, and the texts of the editor's status bar for one note or a selection.
#pragma once

#include "model/Notes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Index of a note name's caption picture: "D" 3, "E" 6, "F" 9, "G" 12, "A" 15, "H" 18, "B" 21, any
// other first letter 0; plus 1 for a second character '#', plus 2 for 'b'.
int GetCaptionImageIndex(const char* name);

// The caption size of a row height: d = trunc(log2(h) + 0.5); 0 (no caption) below 2, at most 5.
// Levels 2..5 use the pictures of 5, 8, 16 and 32 pixels (row heights 3..5, 6..11, 12..22, 23..32).
int GetCaptionLevel(int rowHeight);
struct TCaptionSize {
    int Width = 0;
    int Height = 0;
};
// 12 x 5, 14 x 8, 30 x 16 and 48 x 32 for levels 2..5; 0 x 0 otherwise.
TCaptionSize GetCaptionSize(int level);

// Where a bar number on the time ruler starts: centred on its bar line and moved inward as far as
// needed for the text and its one-pixel halo to lie whole inside the ruler. -1 (no number) when the
// bar line itself lies outside the ruler or the text is wider than the ruler.
int GetRulerBarNumberLeft(int lineX, int textWidth, int rulerWidth);

// Outline width of notes: row height / 8 + 1 with thick borders, else row height / 16 + 1.
int GetNoteOutlineWidth(int rowHeight, bool thick);

// The eight first panels of the status bar: "Mute" or empty, then time, key, velocity, duration,
// channel, track and patch, each label followed by its value (or the bare label).
using TNoteStatusTexts = std::array<std::string, 8>;

// One note: "Mute" for a muted note; "Time:" and seconds with three decimals; "Key: " with the name
// (sharps), "-" and the octave; "Vel: " with the velocity; "Dur: " and seconds; "Chnl: ", "Track: ",
// "Patch: " with the General MIDI name of min(patch, 127).
TNoteStatusTexts GetNoteStatusTexts(const TSimpleNote& note);
// No note: panel 0 empty and the bare labels.
TNoteStatusTexts GetEmptyStatusTexts();
// A selection (in selection order): the first note's texts with panel 0 empty, and every field that
// is not the same for all notes as its bare label. An empty selection gives the bare labels.
TNoteStatusTexts GetSelectionStatusTexts(const std::vector<TNote*>& selection);
// "Selected: " and the count.
std::string GetSelectedCountText(size_t count);
