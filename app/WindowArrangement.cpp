/*
 * Lays out a window list by rewriting positions, sizes and flags in place. The window at index
 * audio takes the top half first; the others are counted, and that count fixes the columns, rows
 * and offsets of a grid filled from the back of the list to the front. The caller keeps cell
 * between calls, since its size is taken from a window once and then reused.
 */
#include "app/WindowArrangement.h"

#include <algorithm>

void ArrangeWindows(std::vector<TArrangedWindow>& windows, int audio, int clientWidth, int clientHeight,
                    TArrangeCell& cell)
{
    int h = clientHeight;
    const int w = clientWidth;
    int y0 = 0;
    const bool hasAudio = audio >= 0 && audio < static_cast<int>(windows.size());
    if (hasAudio) {
        TArrangedWindow& wave = windows[audio];
        wave.Minimized = wave.Maximized = false;
        wave.Left = wave.Top = 0;
        wave.Width = w - 5;
        wave.Height = h / 2;
        y0 = h / 2;
        h = h / 2;
    }
    if (windows.size() < 2)
        return;
    if (cell.Pending) {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (it->Kind == 2 || it->Kind == 3) {
                cell.Width = it->Width + 1;
                cell.Height = it->Height + 1;
                cell.Pending = false;
                break;
            }
    }
    int normal = 0;
    for (TArrangedWindow& window : windows) {
        window.Maximized = false;
        if (!window.Minimized)
            ++normal;
    }
    // The audio window was made normal above, so it is in the count but needs no cell.
    if (hasAudio)
        --normal;
    const int columns = std::max(1, (w - 5) / std::max(1, cell.Width));
    const int rows = (normal + columns - 1) / columns;
    int step = 0, indent = 0;
    // With w 1005, h 600, five windows and 370 by 135 cells there are 2 columns and 3 rows: step
    // is 231 and indent 130, so a full last row ends at 260 + 740 = 1000, which is w - 5. A single
    // row would divide by zero.
    if (rows > 1) {
        step = std::max(20, (h - 2 - cell.Height) / (rows - 1));
        indent = (w - 5 - columns * cell.Width) / (rows - 1);
    }
    int column = 0, row = 0;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->Minimized || (it->Kind != 2 && it->Kind != 3 && it->Kind != 5))
            continue;
        if (it->Kind == 5) {
            it->Width = cell.Width;
            it->Height = cell.Height;
        }
        it->Top = y0 + row * step;
        it->Left = column * cell.Width + row * indent;
        if (++column == columns) {
            column = 0;
            ++row;
        }
    }
}
