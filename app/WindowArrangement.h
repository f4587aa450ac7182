// The program's own arrangement of document windows: the audio window across the top half, the
// MIDI, spectral and note-editor windows below it in a staggered grid of equal cells. The cell is
// taken once per run from the first MIDI or spectral window found.
#pragma once

#include <vector>

struct TArrangedWindow {
    int Kind = 0; // document kind: 1 audio, 2 MIDI, 3 spectral, 5 note editor
    bool Minimized = false;
    bool Maximized = false;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TArrangeCell {
    int Width = 370;
    int Height = 135;
    bool Pending = true;
};

// Arranges the windows in place. windows are in the MDI order, the front window first; audio is the
// index of the audio window or -1. clientWidth is the main window's client width, clientHeight the
// MDI area's height. Maximised windows become normal; minimised ones stay where they are.
void ArrangeWindows(std::vector<TArrangedWindow>& windows, int audio, int clientWidth, int clientHeight,
                    TArrangeCell& cell);
