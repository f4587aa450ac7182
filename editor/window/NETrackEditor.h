// The logic of the note editor's Track Editor panel without its widgets: per-track counts of
// selected, muted and hidden notes, what each track's row shows (TNETrackRowState), which rows
// exist as the track list grows and shrinks (TNETrackEditor with a row sink the panel implements),
// the track commands (select, mute, hide, delete, solo on the stave, new track) and the undoable
// clearing of a deleted track's name. Window thread only.
#pragma once

#include "editor/model/CommandOperations.h"
#include "editor/model/NEEditorModel.h"
#include "editor/model/SelectionCommands.h"

#include <cstdint>
#include <string>
#include <vector>

struct TNETrackStatistics {
    uint32_t Selected = 0, Muted = 0, Hidden = 0;
    bool operator==(const TNETrackStatistics&) const = default;
};

// One entry per track of the notes: notes whose selected flag is set, whose sounding flag is clear,
// whose visible flag is clear.
std::vector<TNETrackStatistics> CountTrackStatistics(const TNotes& notes);

// Image indexes of the row's buttons.
enum TNETrackImage { tiMute = 0, tiHide, tiSelect, tiPartlyMuted, tiPartlyHidden, tiPartlySelected, tiName, tiSolo };

// What a track's row shows.
struct TNETrackRowState {
    bool Shown = true;
    std::string Name;
    int32_t NoteCount = 0;
    bool SelectEnabled = false, MuteEnabled = false, HideEnabled = false, SoloEnabled = false;
    bool DeleteEnabled = false; // the track has a name or notes
    bool Selected = false, Muted = false, Hidden = false, SoloChecked = false;
    int MuteImage = tiMute, HideImage = tiHide, SelectImage = tiSelect, SoloImage = tiSolo;
    bool operator==(const TNETrackRowState&) const = default;
};

TNETrackRowState GetTrackRowState(const TTrackInfo& track, const TNETrackStatistics& statistics, bool hideEmpty,
                                  bool solo);

// Where the panel's rows live; the track editor says which to make, drop and refresh.
class INETrackRows {
public:
    virtual ~INETrackRows() = default;
    virtual void CreateRow(int track) = 0;
    virtual void DeleteRow(int track) = 0;
    // Places the shown rows from the top in track order and hides the others.
    virtual void ArrangeRows(const std::vector<TNETrackRowState>& rows) = 0;
};

// The undo history of track names cleared by Delete Track: each step holds the track and its name.
class TNETrackNameHistory : public TUndoProcessor {
public:
    explicit TNETrackNameHistory(TNotes* notes) : Notes(notes) {}
    void SetNotes(TNotes* notes) { Notes = notes; }
    void SetProperties(TNEProperties* properties) { Properties = properties; }
    // Clears the track's name as a step of its own history (the caller joins it to the manager's).
    // The step keeps the track's colour and solo flag as they were before the delete too: a
    // trailing track loses them when it leaves the list, and its undo brings them back.
    void ClearName(int track, uint32_t color = 0, bool solo = false);
    bool CanUndo() const override { return Current > 0; }
    bool CanRedo() const override { return Current < Steps.size(); }
    void Undo() override;
    void Redo() override;

private:
    struct TStep {
        int Track;
        std::string Name;
        uint32_t Color = 0;
        bool Solo = false;
    };
    TNotes* Notes;
    TNEProperties* Properties = nullptr;
    std::vector<TStep> Steps;
    std::size_t Current = 0;
};

class TNETrackEditor {
public:
    TNETrackEditor(TNEEditorModel& model, INETrackRows& rows);

    // After any change that may add or remove tracks: unused trailing tracks go, rows beyond the
    // track list go, missing rows from track 1 come; then the rows are arranged.
    void SyncTrackFrames();
    // Recounts and refreshes every row.
    void ArrangeTrackFrames();
    void UpdateTrackStatistics();

    // The number of row slots (index 0 never has a row).
    int GetRowSlots() const { return int(HasRow.size()); }
    bool HasRowFor(int track) const { return track > 0 && track < int(HasRow.size()) && HasRow[track]; }
    const std::vector<TNETrackStatistics>& GetStatistics() const { return Statistics; }
    const std::vector<TNETrackRowState>& GetRows() const { return Rows; }

    bool HideEmptyTracks = false;
    // Replace mode empties the selection before a track is selected.
    bool AddToSelection = false;

    // The row commands. Each edit of notes is one undo step. Selecting a track brings the selection
    // into view when the option "Focus on Mass Selection" is on, like the other mass selections.
    void SelectTrackNotes(int track);
    void UnselectTrackNotes(int track);
    void ToggleSelection(int track);
    void ToggleMute(int track);
    // The window switches its glue mode off around this.
    void ToggleVisibility(int track);
    void ToggleSoloOnStave(int track);
    // Clears the name and deletes the notes as one undo step (undo brings both back).
    void DeleteTrack(int track);
    // Appends an empty track named "New Track".
    void NewTrack();
    void RenameTrack(int track, const std::string& name);

    TNETrackNameHistory& GetNameHistory() { return NameHistory; }

private:
    TNotes* Notes() const;
    TNEProperties* Properties() const;

    TNEEditorModel& Model;
    INETrackRows& RowSink;
    TNEMuteTrackOperation MuteOperation;
    TNEHideTrackOperation HideOperation;
    TNEDeleteTrackOperation DeleteOperation;
    TNETrackNameHistory NameHistory;
    TNESelectionCommands Focusing; // brings a selected track into view
    std::vector<bool> HasRow;
    std::vector<TNETrackStatistics> Statistics;
    std::vector<TNETrackRowState> Rows;
};
