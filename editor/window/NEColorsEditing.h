// What the colour dialog does to the colour scheme and to a document's track colours, without the
// window: which scheme value each row of a colour grid edits, which track a cell of the track grid
// stands for, the two track-colour buttons, and the copies that Cancel puts back.
#pragma once

#include "editor/model/NEData.h"
#include "editor/window/NEColorScheme.h"

#include <cstdint>
#include <vector>

// The three grids of single colours: the "General Scheme" sheet, the "MIDI Only Scheme" sheet, the stave.
enum class TNEColorGrid { General, MIDI, Stave };

struct TNEColorRow {
    int Id;              // message id of the caption
    const char* Caption; // English default
};

// Rows of a grid (8, 8 and 6).
int NEColorGridRows(TNEColorGrid grid);
// The caption of a row; throws runtime_error "Bad color index." for a row outside the grid.
TNEColorRow NEColorGridRow(TNEColorGrid grid, int row);
// The scheme value the row edits; throws runtime_error "Bad color index." for a row outside the grid.
int32_t& NEColorGridValue(NEColorStructure& scheme, TNEColorGrid grid, int row);

// The track grid: 6 rows, columns 0/1 for tracks 1..6 and 2/3 for tracks 7..12 (caption, colour).
constexpr int NETrackGridRows = 6;
int NETrackOfCell(int row, int column);

// "Apply to Current Window": tracks 1 .. count - 1 take the scheme's track colour ((i - 1) mod 12) + 1
// (track 0 is left alone).
void ApplySchemeTrackColors(const NEColorStructure& scheme, TNEProperties& properties);
// "Take from Current Window": scheme track colour i (1..12) becomes the document's colour of track i
// while i is below the document's track count (the scheme's own colour for a track without one).
void TakeSchemeTrackColors(NEColorStructure& scheme, const TNEProperties& properties);

// What Cancel restores: the whole scheme and, when the document has track properties, its track
// attributes and any-solo flag.
class TNEColorsCancelCopy {
public:
    void Take(const NEColorStructure& scheme, const TNEProperties* properties);
    // Puts both back (the properties only when the same object was given to Take).
    void Restore(NEColorStructure& scheme, TNEProperties* properties) const;

private:
    NEColorStructure Scheme;
    const TNEProperties* Owner = nullptr;
    std::vector<NETrackAttributes> Tracks;
    bool AnySolo = false;
};
