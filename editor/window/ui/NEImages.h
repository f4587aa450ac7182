// Pictures the note editor draws with, made once when the program first needs them: the note-name
// caption pictures (four sizes of 24 pictures each, white glyphs on black, in the order of
// GetCaptionImageIndex) and the one-octave piano picture (12 rows, the highest key at the top).
#pragma once

#include <QImage>

// The caption picture `index` (0..23) of size level 2..5; a null image for other arguments.
const QImage& GetCaptionImage(int level, int index);

// One octave of keys: 50 pixels wide, 12 rows of 10 pixels, B at the top and C at the bottom.
const QImage& GetPianoOctaveImage();

// The piano picture of a key range: the octave drawn ceil(count / 12) times from the top, cut to
// octave height x count / 12.
QImage BuildPianoBitmap(int keyCount);
