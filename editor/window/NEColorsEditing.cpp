/*
 * Ties the rows of three colour grids to fields of a NEColorStructure and moves track colours
 * between a scheme and a document's TNEProperties. A row number is checked, then looked up in the
 * grid's table, which holds caption and field side by side. TNEColorsCancelCopy backs out edits
 * made directly on the scheme and the tracks: Take has to run before them, Restore after.
 */
#include "editor/window/NEColorsEditing.h"

#include <array>
#include <stdexcept>

namespace {

using Member = int32_t NEColorSheet::*;
using StaveMember = int32_t NEColorsOfStave::*;

struct TSheetRow {
    TNEColorRow Caption;
    Member Value;
};
struct TStaveRow {
    TNEColorRow Caption;
    StaveMember Value;
};

constexpr TNEColorRow Background{10295, "Background"}, SelectedNotes{10988, "Selected Notes"},
    SelectionFrame{10989, "Selection Frame"}, Selection{93, "Selection"}, PlayingPosition{10991, "Playing Position"},
    Bars{557, "Bars"};

const std::array<TSheetRow, 8> GeneralRows{{
    {Background, &NEColorSheet::Background},
    {{10296, "Spectrum Middle Point"}, &NEColorSheet::Spectrum1},
    {{10297, "Spectrum Maximum Point"}, &NEColorSheet::Spectrum2},
    {SelectedNotes, &NEColorSheet::SelectedNote},
    {SelectionFrame, &NEColorSheet::SelectionFrame},
    {Selection, &NEColorSheet::Selection},
    {PlayingPosition, &NEColorSheet::PlayPosition},
    {Bars, &NEColorSheet::Bars},
}};

const std::array<TSheetRow, 8> MIDIRows{{
    {Background, &NEColorSheet::Background},
    {{10299, "Note Border"}, &NEColorSheet::Note},
    {{10300, "Muted Note Body"}, &NEColorSheet::MutedNoteBack},
    {SelectedNotes, &NEColorSheet::SelectedNote},
    {SelectionFrame, &NEColorSheet::SelectionFrame},
    {Selection, &NEColorSheet::Selection},
    {PlayingPosition, &NEColorSheet::PlayPosition},
    {Bars, &NEColorSheet::Bars},
}};

const std::array<TStaveRow, 6> StaveRows{{
    {Background, &NEColorsOfStave::Background},
    {{10302, "Notes"}, &NEColorsOfStave::Note},
    {{10303, "Muted Notes"}, &NEColorsOfStave::MutedNote},
    {SelectedNotes, &NEColorsOfStave::SelectedNote},
    {{10304, "Staves and Bar Lines"}, &NEColorsOfStave::Bars},
    {PlayingPosition, &NEColorsOfStave::PlayPosition},
}};

[[noreturn]] void BadIndex()
{
    throw std::runtime_error("Bad color index.");
}

void CheckRow(TNEColorGrid grid, int row)
{
    if (row < 0 || row >= NEColorGridRows(grid))
        BadIndex();
}

} // namespace

int NEColorGridRows(TNEColorGrid grid)
{
    // MIDI takes its count from GeneralRows, which holds only while both tables have 8 rows;
    // CheckRow relies on this number to guard the array access.
    return grid == TNEColorGrid::Stave ? int(StaveRows.size()) : int(GeneralRows.size());
}

TNEColorRow NEColorGridRow(TNEColorGrid grid, int row)
{
    CheckRow(grid, row);
    switch (grid) {
    case TNEColorGrid::General:
        return GeneralRows[size_t(row)].Caption;
    case TNEColorGrid::MIDI:
        return MIDIRows[size_t(row)].Caption;
    case TNEColorGrid::Stave:
        return StaveRows[size_t(row)].Caption;
    }
    BadIndex();
}

// Gives a reference into the scheme itself, so an assignment changes it at once. After a write to
// the stave's Note or Bars, DeriveColors must run, or MovingNote and BarsWithBeats keep the old
// colour.
int32_t& NEColorGridValue(NEColorStructure& scheme, TNEColorGrid grid, int row)
{
    CheckRow(grid, row);
    switch (grid) {
    case TNEColorGrid::General:
        return scheme.GSSheet.*GeneralRows[size_t(row)].Value;
    case TNEColorGrid::MIDI:
        return scheme.MIDISheet.*MIDIRows[size_t(row)].Value;
    case TNEColorGrid::Stave:
        return scheme.StaveColors.*StaveRows[size_t(row)].Value;
    }
    BadIndex();
}

int NETrackOfCell(int row, int column)
{
    // Row 2 gives track 3 in columns 0 and 1, and track 9 from column 2 on.
    return column < 2 ? row + 1 : row + 7;
}

void ApplySchemeTrackColors(const NEColorStructure& scheme, TNEProperties& properties)
{
    // Track 0 is passed over. With a count of 14 the last track set is 13, which wraps to the
    // colour of track 1.
    for (unsigned track = 1; track < properties.GetTrackCount(); ++track)
        properties.SetTrackColor(track, uint32_t(scheme.GetTrackColor(int(track))));
}

void TakeSchemeTrackColors(NEColorStructure& scheme, const TNEProperties& properties)
{
    for (unsigned track = 1; track <= unsigned(NEColorStructure::TrackColorCount) && track < properties.GetTrackCount();
         ++track) {
        const uint32_t color = properties.GetTrackColor(track);
        // A track without a colour of its own leaves the scheme's entry alone.
        if (color != NENoColor)
            scheme.TrackColors[track - 1] = int32_t(color);
    }
}

void TNEColorsCancelCopy::Take(const NEColorStructure& scheme, const TNEProperties* properties)
{
    Scheme = scheme;
    Owner = properties;
    Tracks = properties ? properties->Tracks : std::vector<NETrackAttributes>();
    AnySolo = properties && properties->AnySolo;
}

void TNEColorsCancelCopy::Restore(NEColorStructure& scheme, TNEProperties* properties) const
{
    scheme = Scheme;
    // Track attributes go back only into the object they came from. The null test matters when
    // Take was given null, since Owner is then null as well.
    if (properties && properties == Owner) {
        properties->Tracks = Tracks;
        properties->AnySolo = AnySolo;
    }
}
