/*
 * Derives the track panel's rows from the notes and carries out the row commands. Each command
 * changes the model and then refreshes the panel: ArrangeTrackFrames recounts the note flags and
 * hands new row states to the sink, while SyncTrackFrames first creates or deletes rows to match
 * the track list. The toggles decide by the row states of the last refresh, so a refresh has to
 * follow every change. Track 0 takes a slot in the lists but has no row. A deleted track's name is
 * kept in a separate history that shares its undo step with the deleted notes.
 */
#include "editor/window/NETrackEditor.h"

#include "foundation/GenData.h"
#include "foundation/Msgs.h"

std::vector<TNETrackStatistics> CountTrackStatistics(const TNotes& notes)
{
    std::vector<TNETrackStatistics> statistics(notes.Tracks.size());
    TNoteArray all;
    notes.GetAllNotes(all);
    for (const TNote* note : all) {
        const size_t track = note->GetTrack();
        // A note may name a track beyond the list; the result then grows, so it can be longer than
        // the track list but is never shorter.
        if (track >= statistics.size())
            statistics.resize(track + 1);
        TNETrackStatistics& s = statistics[track];
        s.Selected += note->HasFlag(TNoteFlags::fSelected);
        s.Muted += !note->HasFlag(TNoteFlags::fSounding);
        s.Hidden += !note->HasFlag(TNoteFlags::fVisible);
    }
    return statistics;
}

TNETrackRowState GetTrackRowState(const TTrackInfo& track, const TNETrackStatistics& s, bool hideEmpty, bool solo)
{
    TNETrackRowState row;
    row.Name = track.Name;
    row.NoteCount = track.Count;
    row.Shown = !hideEmpty || !track.Name.empty() || track.Count > 0;
    row.DeleteEnabled = !track.Name.empty() || track.Count > 0;
    // An empty track keeps the defaults, with these buttons disabled and plain images. Without
    // this exit its count of 0 would equal 0 muted notes and the row would read as muted, selected
    // and hidden at once.
    if (track.Count <= 0)
        return row;
    const uint32_t count = uint32_t(track.Count);
    row.MuteEnabled = row.HideEnabled = true;
    // The plain image stands for none and for all, and the flag tells them apart. With 4 notes, 0
    // muted gives tiMute and false, 1 gives tiPartlyMuted and false, 4 gives tiMute and true.
    row.Muted = count == s.Muted;
    row.MuteImage = s.Muted == 0 || row.Muted ? tiMute : tiPartlyMuted;
    row.Selected = count == s.Selected;
    row.SelectImage = s.Selected == 0 || row.Selected ? tiSelect : tiPartlySelected;
    row.Hidden = count == s.Hidden;
    row.HideImage = s.Hidden == 0 || row.Hidden ? tiHide : tiPartlyHidden;
    // Only a fully hidden track loses Select and Solo; its solo box then shows unchecked even if
    // the solo flag is set.
    row.SelectEnabled = row.SoloEnabled = !row.Hidden;
    row.SoloChecked = !row.Hidden && solo;
    return row;
}

void TNETrackNameHistory::ClearName(int track, uint32_t color, bool solo)
{
    if (!Notes || track <= 0)
        return;
    // A nameless track may have left the list with its last note already.
    const bool listed = track < int(Notes->Tracks.size());
    // Drops the steps that were undone: with 3 steps and Current at 1, one is kept, the new one is
    // added and Current becomes 2.
    Steps.resize(Current);
    Steps.push_back({track, listed ? Notes->Tracks[size_t(track)].Name : std::string(), color, solo});
    Current = Steps.size();
    if (listed)
        Notes->Tracks[size_t(track)].Name.clear();
}

void TNETrackNameHistory::Undo()
{
    if (!CanUndo() || !Notes)
        return;
    const TStep& step = Steps[--Current];
    // The track may have left the list with its last note; it comes back named.
    if (size_t(step.Track) >= Notes->Tracks.size())
        Notes->Tracks.resize(size_t(step.Track) + 1);
    Notes->Tracks[size_t(step.Track)].Name = step.Name;
    if (Properties) {
        // The count is only ever raised here, so undoing the delete of a low track does not cut
        // off the properties of higher ones.
        if (Properties->Tracks.size() <= size_t(step.Track))
            Properties->SetTrackCount(unsigned(step.Track) + 1);
        Properties->SetTrackColor(unsigned(step.Track), step.Color);
        Properties->SetTrackSolo(step.Track, step.Solo);
    }
}

void TNETrackNameHistory::Redo()
{
    if (!CanRedo() || !Notes)
        return;
    // The position moves on even when the track has left the list and there is no name to clear,
    // so this history stays in step with the undo manager.
    const TStep& step = Steps[Current++];
    if (size_t(step.Track) < Notes->Tracks.size())
        Notes->Tracks[size_t(step.Track)].Name.clear();
}

// Notes() reads Model, so Model has to stay declared before NameHistory in the class: members are
// initialised in declaration order.
TNETrackEditor::TNETrackEditor(TNEEditorModel& model, INETrackRows& rows)
    : Model(model), RowSink(rows), MuteOperation(&model.State), HideOperation(&model.State),
      DeleteOperation(&model.State), NameHistory(Notes()), Focusing(&model.State, nullptr)
{
}

TNotes* TNETrackEditor::Notes() const
{
    const TPtr<TNEData>& document = Model.State.GetDocument();
    return document && document->Notes ? document->Notes.Get() : nullptr;
}

TNEProperties* TNETrackEditor::Properties() const
{
    const TPtr<TNEData>& document = Model.State.GetDocument();
    return document && document->Properties ? document->Properties.Get() : nullptr;
}

void TNETrackEditor::UpdateTrackStatistics()
{
    TNotes* notes = Notes();
    Statistics = notes ? CountTrackStatistics(*notes) : std::vector<TNETrackStatistics>();
}

void TNETrackEditor::SyncTrackFrames()
{
    TNotes* notes = Notes();
    if (!notes)
        return;
    // The document may have changed since the last call, so the name history is pointed at the
    // current notes.
    NameHistory.SetNotes(notes);
    notes->Tracks.RemoveUnused();
    const int count = int(notes->Tracks.size());
    if (int(HasRow.size()) >= count) {
        // Rows go from the highest track down: with 6 slots and 4 tracks left, row 5 is deleted
        // and then row 4.
        for (int track = int(HasRow.size()) - 1; track >= count; --track)
            if (HasRow[size_t(track)])
                RowSink.DeleteRow(track);
        HasRow.resize(size_t(count));
    } else {
        // Starting at 1 keeps slot 0 without a row even on the first call: from no slots to 3
        // tracks, rows 1 and 2 are created.
        const int first = std::max(1, int(HasRow.size()));
        HasRow.resize(size_t(count), false);
        for (int track = first; track < count; ++track) {
            HasRow[size_t(track)] = true;
            RowSink.CreateRow(track);
        }
    }
    if (TNEProperties* properties = Properties())
        properties->SetTrackCount(unsigned(count));
    ArrangeTrackFrames();
}

void TNETrackEditor::ArrangeTrackFrames()
{
    UpdateTrackStatistics();
    Rows.assign(HasRow.size(), TNETrackRowState{});
    TNotes* notes = Notes();
    const TNEProperties* properties = Properties();
    for (size_t track = 1; notes && track < HasRow.size() && track < notes->Tracks.size(); ++track) {
        const TNETrackStatistics s = track < Statistics.size() ? Statistics[track] : TNETrackStatistics{};
        Rows[track] = GetTrackRowState(notes->Tracks[track], s, HideEmptyTracks,
                                       properties && properties->GetTrackSolo(int(track)));
    }
    if (!Rows.empty())
        Rows[0].Shown = false;
    RowSink.ArrangeRows(Rows);
}

void TNETrackEditor::SelectTrackNotes(int track)
{
    TNotes* notes = Notes();
    if (!notes)
        return;
    TNoteGroup& selection = Model.Selection;
    {
        // The scope ends the batch before the redraw, the recount and the focusing below use the
        // selection.
        TNoteGroup::TBatch batch(selection);
        if (!AddToSelection)
            selection.Clear();
        TNoteArray all;
        notes->GetAllNotes(all);
        for (TNote* note : all)
            if (note->GetTrack() == track)
                selection.Add(note);
    }
    Model.State.RequestInvalidate();
    if (INEView* view = Model.State.GetView())
        view->RedrawPositionBar();
    ArrangeTrackFrames();
    if (GetGenData()->NoteEditor.FocusOnMassSelection)
        Focusing.FocusSelection();
}

void TNETrackEditor::UnselectTrackNotes(int track)
{
    TNotes* notes = Notes();
    if (!notes)
        return;
    // The loop runs over a separate array of all notes, so removing from the selection does not
    // disturb it.
    TNoteArray all;
    notes->GetAllNotes(all);
    {
        TNoteGroup::TBatch batch(Model.Selection);
        for (TNote* note : all)
            if (note->GetTrack() == track)
                Model.Selection.Remove(note);
    }
    Model.State.RequestInvalidate();
    if (INEView* view = Model.State.GetView())
        view->RedrawPositionBar();
    ArrangeTrackFrames();
}

void TNETrackEditor::ToggleSelection(int track)
{
    // A partly selected track counts as not selected, so the first click selects all its notes and
    // the second unselects them.
    const bool selected = track > 0 && size_t(track) < Rows.size() && Rows[size_t(track)].Selected;
    if (selected)
        UnselectTrackNotes(track);
    else
        SelectTrackNotes(track);
}

void TNETrackEditor::ToggleMute(int track)
{
    const bool muted = track > 0 && size_t(track) < Rows.size() && Rows[size_t(track)].Muted;
    // The operation gets the state the row showed before the click; a partly muted track passes
    // false.
    MuteOperation.Execute(track, muted);
    ArrangeTrackFrames();
}

void TNETrackEditor::ToggleVisibility(int track)
{
    const bool hidden = track > 0 && size_t(track) < Rows.size() && Rows[size_t(track)].Hidden;
    HideOperation.Execute(track, hidden);
    ArrangeTrackFrames();
}

void TNETrackEditor::ToggleSoloOnStave(int track)
{
    if (TNEProperties* properties = Properties()) {
        // The flag is written straight to the properties, and no undo step is added here.
        properties->SetTrackSolo(track, !properties->GetTrackSolo(track));
        if (const TPtr<TNEData>& document = Model.State.GetDocument())
            document->MarkUnsaved();
    }
    Model.State.InvalidateStaveLayout();
    ArrangeTrackFrames();
}

void TNETrackEditor::DeleteTrack(int track)
{
    TNotes* notes = Notes();
    if (!notes || track <= 0 || track >= int(notes->Tracks.size()))
        return;
    // Everything needed to judge and undo the delete is read before the operation runs: the name,
    // colour, solo flag, undo position and whether a redo tail exists.
    const size_t trackCount = notes->Tracks.size();
    const bool named = !notes->Tracks[size_t(track)].Name.empty();
    const std::size_t before = Model.UndoManager.GetCurrent();
    TNEProperties* properties = Properties();
    const uint32_t color = properties ? properties->GetTrackColor(unsigned(track)) : 0;
    const bool solo = properties && properties->GetTrackSolo(track);
    const bool redoBefore = Model.UndoManager.CanRedo();
    DeleteOperation.Execute(track);
    // A new step either moves the position on or drops the redo tail (the position may then stay).
    const bool deletedNotes = Model.UndoManager.GetCurrent() != before || (redoBefore && !Model.UndoManager.CanRedo());
    // A nameless track that had no notes to delete adds no undo step and leaves the document's
    // saved state alone.
    if (named || deletedNotes) {
        NameHistory.SetNotes(notes);
        NameHistory.SetProperties(properties);
        NameHistory.ClearName(track, color, solo);
        // The name and attributes go with the notes in one step; a track with a name and no notes
        // is a step of its own.
        if (deletedNotes)
            Model.UndoManager.JoinLatestStep(&NameHistory);
        else
            Model.UndoManager.StepAdded(&NameHistory);
        if (const TPtr<TNEData>& document = Model.State.GetDocument())
            document->MarkUnsaved();
    }
    // With its name and notes gone, a trailing track leaves the list and its row must go too. A
    // track in the middle stays as an empty entry, so the numbers of the tracks after it do not
    // shift and a refresh is enough.
    notes->Tracks.RemoveUnused();
    if (notes->Tracks.size() == trackCount)
        ArrangeTrackFrames();
    else
        SyncTrackFrames();
}

void TNETrackEditor::NewTrack()
{
    TNotes* notes = Notes();
    if (!notes || notes->Tracks.size() >= 256)
        return;
    TTrackInfo track;
    // The name must be set before SyncTrackFrames, which removes unused trailing tracks and would
    // otherwise take the new one away again.
    track.Name = TranslateText("New Track", 587);
    notes->Tracks.push_back(track);
    if (const TPtr<TNEData>& document = Model.State.GetDocument())
        document->MarkUnsaved();
    SyncTrackFrames();
}

void TNETrackEditor::RenameTrack(int track, const std::string& name)
{
    TNotes* notes = Notes();
    if (!notes || track <= 0 || track >= int(notes->Tracks.size()))
        return;
    notes->Tracks[size_t(track)].Name = name;
    if (const TPtr<TNEData>& document = Model.State.GetDocument())
        document->MarkUnsaved();
    // Renaming never changes the length of the list, so the rows only need a refresh.
    ArrangeTrackFrames();
}
