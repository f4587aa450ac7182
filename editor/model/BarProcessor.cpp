/*
 * Changes the bar set and records each change so that it can be undone. The primitives InsertBar,
 * DeleteBar and ModifyBar push a record and alter the set; the steps wrap them in StartChange and
 * FinishChange, which group the records and refresh the length and stave layout. BeginEdit and
 * EndGroup put several steps into one group. Undo and redo run the records directly on the set
 * without pushing new ones. The set is keyed by a bar's start, so no two bars share one.
 */
#include "editor/model/BarProcessor.h"

#include "editor/model/NECurrentState.h"

#include <algorithm>
#include <vector>

namespace {

// A bar as the set keeps it when it is not being dragged.
TBar Idle(TBar bar)
{
    bar.Active = false;
    return bar;
}

bool SameBar(const TBar& a, const TBar& b)
{
    return a.Start == b.Start && a.End == b.End && a.Offbeats == b.Offbeats && a.BeatsOn == b.BeatsOn;
}

// Removes the bar that starts at start, when there is one.
void EraseAt(TBars& bars, int32_t start)
{
    const auto found = bars.find(start);
    if (found != bars.end())
        bars.erase(found);
}

// A new bar [start, end) with its beats reset for the metre of bars.
TBar NewBar(int64_t start, int64_t end, const TBars& bars)
{
    TBar bar{int32_t(start), int32_t(end)};
    bar.ResetBeats(bars);
    return bar;
}

} // namespace

TBarProcessor::TBarProcessor(TBars* bars, TNECurrentState* state, TUndoProcessor* owner)
    : TUndoStack<TBarOperation>(owner), Bars(bars), State(state)
{
}

void TBarProcessor::SetBars(TBars* bars)
{
    Bars = bars;
    // The old records describe bars of the previous set, so the history is cleared and an edit
    // still open is forgotten with it.
    EditOpen = false;
    Clear();
}

// ---- groups ----

void TBarProcessor::StartChange()
{
    // The end time is noted only when no group is open yet. Inside an outer edit it stays the
    // value from the edit's beginning, and each step is compared with that. The group is likewise
    // left to BeginEdit, so FinishChange closes only a group that this method opened.
    if (!GroupOpen)
        EndBefore = Bars->GetEndTime();
    if (!EditOpen)
        BeginGroup();
}

void TBarProcessor::FinishChange()
{
    if (!EditOpen)
        TUndoStack<TBarOperation>::EndGroup();
    if (Bars->GetEndTime() != EndBefore)
        State->UpdateTotalLength(0);
    State->InvalidateStaveLayout();
}

void TBarProcessor::BeginEdit()
{
    if (!Bars)
        return;
    // A flag and not a counter: a repeated BeginEdit does nothing, and the first EndGroup closes
    // the whole edit.
    if (!EditOpen) {
        if (!GroupOpen)
            EndBefore = Bars->GetEndTime();
        BeginGroup();
    }
    EditOpen = true;
}

void TBarProcessor::EndGroup()
{
    if (!Bars)
        return;
    EditOpen = false;
    TUndoStack<TBarOperation>::EndGroup();
    State->UpdateTotalLength(0);
}

// ---- primitive records ----
// A record is pushed only for a change that took place, so that undoing it never touches another
// bar (an insertion blocked by a bar with the same start, a deletion of a bar that is not there).

void TBarProcessor::InsertBar(const TBar& bar)
{
    if (!Bars)
        return;
    if (bar.End <= bar.Start || Bars->count(bar.Start) != 0)
        return;
    TBarOperation record;
    record.Kind = TBarOperation::Insert;
    record.Before = record.After = Idle(bar);
    Push(record);
    Bars->insert(record.Before);
}

void TBarProcessor::DeleteBar(const TBar& bar)
{
    if (!Bars)
        return;
    const auto found = Bars->find(bar.Start);
    if (found == Bars->end())
        return;
    TBarOperation record;
    record.Kind = TBarOperation::Delete;
    // Records the stored bar, not the argument, which was matched by its start alone; undo then
    // restores the beats and end the set really held.
    record.Before = record.After = Idle(*found);
    Push(record);
    Bars->erase(found);
}

void TBarProcessor::ModifyBar(const TBar& before, const TBar& after)
{
    if (!Bars)
        return;
    const auto found = Bars->find(before.Start);
    if (found == Bars->end())
        return InsertBar(after);
    // A bar cannot move onto a start that is taken. Moving the bar at 100 to 150 while another
    // starts at 150 deletes the one at 100 and leaves the other untouched.
    if (after.Start != before.Start && (after.End <= after.Start || Bars->count(after.Start) != 0))
        return DeleteBar(before);
    TBarOperation record;
    record.Kind = TBarOperation::Modify;
    record.Before = Idle(*found);
    record.After = Idle(after);
    Push(record);
    // The start is the key of the set, so a changed bar is taken out and inserted again instead of
    // being edited in place.
    Bars->erase(found);
    Bars->insert(record.After);
}

// ---- steps ----

void TBarProcessor::InsertBarStep(const TBar& bar)
{
    if (!Bars)
        return;
    StartChange();
    InsertBar(bar);
    Bars->Renumber();
    State->ExtendLength(uint32_t(std::max(bar.End, 0)), false);
    FinishChange();
}

void TBarProcessor::DeleteBarStep(const TBar& bar)
{
    if (!Bars)
        return;
    StartChange();
    DeleteBar(bar);
    Bars->Renumber();
    FinishChange();
}

void TBarProcessor::SetMetreAndTempo(uint32_t up, uint32_t down, double tempo)
{
    if (!Bars)
        return;
    BeginEdit();
    TBarOperation record;
    record.Kind = TBarOperation::MetreAndTempo;
    record.NewUp = up;
    record.OldUp = Bars->MetreUp;
    record.NewDown = down;
    record.OldDown = Bars->MetreDown;
    record.OldTempo = Bars->Tempo;
    record.NewTempo = tempo;
    Push(record);
    Bars->MetreDown = down;
    Bars->Tempo = tempo;
    if (up != Bars->MetreUp) {
        Bars->MetreUp = up;
        // Iterates over a copy, because ModifyBar erases and reinserts elements of the set. Each
        // bar gets its own record, so undo brings back its old beats without recomputing them.
        const std::vector<TBar> bars(Bars->begin(), Bars->end());
        for (const TBar& bar : bars) {
            TBar copy = bar;
            copy.ResetBeats(*Bars);
            ModifyBar(bar, copy);
        }
    }
    EndGroup();
}

// Opens no group itself and relies on the caller's, as in InsertDefaultBars. With a default length
// of 100, filling 0 to 260 gives two bars of 100 and a last one of 60, while 0 to 240 gives one of
// 100 and one of 140. A span below the minimum length stays empty.
void TBarProcessor::FillBars(uint32_t from, uint32_t to)
{
    if (!Bars)
        return;
    if (to <= from || to - from < uint32_t(std::max(Bars->GetMinBarLengthForBeats(), 0)))
        return;
    const uint64_t length = uint64_t(std::max(Bars->GetDefaultBarLength(), 1));
    uint64_t start = from;
    // Whole default bars while more than one and a half are left (never beyond the cap on the number
    // of bars, so a tiny default length cannot make millions of them); the last bar takes the rest.
    while (start + (3 * length) / 2 < to && Bars->size() + 1 < TBars::MaxNormalizedBars) {
        InsertBar(NewBar(int64_t(start), int64_t(start + length), *Bars));
        start += length;
    }
    InsertBar(NewBar(int64_t(start), to, *Bars));
}

void TBarProcessor::InsertDefaultBars()
{
    if (!Bars)
        return;
    StartChange();
    const uint32_t total = State->TotalLength;
    const int64_t length = std::max(Bars->GetDefaultBarLength(), 1);
    if (!Bars->empty()) {
        FillBars(0, uint32_t(std::max(Bars->begin()->Start, 0)));
        // Collected first, since deleting and filling while walking the set would invalidate the
        // iterator.
        std::vector<TBar> long_;
        for (const TBar& bar : *Bars)
            if (!bar.BeatsOn && bar.GetLength() > TBars::GetMaxBarLength())
                long_.push_back(bar);
        for (const TBar& bar : long_) {
            DeleteBar(bar);
            FillBars(uint32_t(std::max(bar.Start, 0)), uint32_t(std::max(bar.End, 0)));
        }
        const int64_t end = std::max<int64_t>(Bars->GetEndTime(), 0);
        // The tail is filled in whole default lengths: with a total of 1050, an end of 300 and a
        // length of 200, the bars reach 900 and the last 150 samples stay free.
        if (int64_t(total) > end)
            FillBars(uint32_t(end), uint32_t(end + (int64_t(total) - end) / length * length));
    } else {
        FillBars(0, uint32_t(int64_t(total) / length * length));
    }
    FinishChange();
    Bars->Renumber();
}

void TBarProcessor::RemoveAllBars()
{
    if (!Bars)
        return;
    StartChange();
    const std::vector<TBar> bars(Bars->begin(), Bars->end());
    for (const TBar& bar : bars)
        DeleteBar(bar);
    FinishChange();
}

bool TBarProcessor::CommitActiveBars()
{
    if (!Bars)
        return false;
    StartChange();
    bool changed = false;
    // Left goes before right: in a merge the right bar may take over the left bar's start, which
    // must be free by then, or ModifyBar would delete the right bar as well.
    for (TNECurrentState::TActiveBar* slot : {&State->ActiveBars.Left, &State->ActiveBars.Right}) {
        const bool valid = slot->Copy.Active;
        slot->Copy.Active = false;
        if (slot->Bar) {
            const TBar dragged = Idle(*slot->Bar);
            slot->Bar->Active = false;
            slot->Bar = nullptr; // the commit may replace the bar it names
            if (valid && SameBar(dragged, slot->Copy))
                continue; // a slot left as it was changes nothing
            if (valid)
                ModifyBar(dragged, slot->Copy);
            else
                DeleteBar(dragged);
            changed = true;
        } else if (valid) {
            InsertBar(slot->Copy);
            changed = true;
        }
    }
    FinishChange();
    if (changed)
        State->InvalidateStaveLayout();
    Bars->Renumber();
    return changed;
}

// ---- undo and redo ----

void TBarProcessor::AfterWalk()
{
    State->InvalidateStaveLayout();
    Bars->Renumber();
    // Unlike FinishChange, this has no earlier end time to compare with, so the length is updated
    // after every walk.
    State->UpdateTotalLength(0);
}

void TBarProcessor::RunRecord(const TBarOperation& r, bool redo)
{
    switch (r.Kind) {
    case TBarOperation::Insert:
    case TBarOperation::Delete:
        // The bar is there after redoing an insertion and after undoing a deletion.
        if ((r.Kind == TBarOperation::Insert) == redo)
            Bars->insert(r.Before);
        else
            EraseAt(*Bars, r.Before.Start);
        break;
    case TBarOperation::Modify:
        // Erases the bar under the start it has now and inserts the other state. Undoing a move
        // from 100 to 150 removes the bar at 150 and puts back the one at 100.
        EraseAt(*Bars, redo ? r.Before.Start : r.After.Start);
        Bars->insert(redo ? r.After : r.Before);
        break;
    case TBarOperation::MetreAndTempo:
        Bars->MetreUp = redo ? r.NewUp : r.OldUp;
        Bars->MetreDown = redo ? r.NewDown : r.OldDown;
        Bars->Tempo = redo ? r.NewTempo : r.OldTempo;
        break;
    }
}

void TBarProcessor::Undo()
{
    UndoWalk([this](const TBarOperation& r) { RunRecord(r, false); });
    AfterWalk();
}

void TBarProcessor::Redo()
{
    RedoWalk([this](const TBarOperation& r) { RunRecord(r, true); });
    AfterWalk();
}

// Where a step that turns bar `from` into bar `to` is seen: the moved edge of `to`, else its start;
// 0 for a metre and tempo change.
static int32_t StepTime(const TBarOperation& r, const TBar& to, const TBar& from)
{
    if (r.Kind == TBarOperation::MetreAndTempo)
        return 0;
    // If a bar's end went from 200 to 250, undo is seen at 200 and redo at 250. Insertions and
    // deletions have equal Before and After and so give the start.
    if (to.Start != from.Start)
        return to.Start;
    if (to.End != from.End)
        return to.End;
    return to.Start;
}

int32_t TBarProcessor::UndoTime(const TBarOperation& r)
{
    return StepTime(r, r.Before, r.After);
}

int32_t TBarProcessor::RedoTime(const TBarOperation& r)
{
    return StepTime(r, r.After, r.Before);
}

bool TBarProcessor::IsTimeVisible(int32_t time) const
{
    return State->IsTimeVisible(time);
}

bool TBarProcessor::IsUndoVisible() const
{
    if (!CanUndo())
        return false;
    // Looks at one step only, from the record below Current down to the next separator. The test
    // compares before decrementing, so the unsigned index is never used after wrapping at 0. Redo
    // mirrors this upwards from Current + 1.
    for (std::size_t i = Current; i-- > 0 && !IsSeparator(i);)
        if (IsTimeVisible(UndoTime(Records[i])))
            return true;
    return false;
}

bool TBarProcessor::IsRedoVisible() const
{
    if (!CanRedo())
        return false;
    for (std::size_t i = Current + 1; i < Records.size() && !IsSeparator(i); ++i)
        if (IsTimeVisible(RedoTime(Records[i])))
            return true;
    return false;
}

void TBarProcessor::FocusUndo()
{
    if (!CanUndo())
        return;
    for (std::size_t i = Current; i-- > 0 && !IsSeparator(i);) {
        const int32_t time = UndoTime(Records[i]);
        // Scrolls before testing, and goes on to the step's next record only if this time is still
        // not visible; if none is, the view stays where the last scroll left it.
        State->ScrollToTime(time);
        if (IsTimeVisible(time))
            return;
    }
}

void TBarProcessor::FocusRedo()
{
    if (!CanRedo())
        return;
    for (std::size_t i = Current + 1; i < Records.size() && !IsSeparator(i); ++i) {
        const int32_t time = RedoTime(Records[i]);
        State->ScrollToTime(time);
        if (IsTimeVisible(time))
            return;
    }
}
