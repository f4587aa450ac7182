/*
 * Decides which notes are in the selection group, through the filter dialog, a rubber band or
 * direct commands; it changes the group and its edges, not the notes' times or keys. The band, and
 * the filter unless it narrows the current selection, fetch candidates with an area search and
 * then test their exact times. A band needs BeginSelectionRect, then UpdateSelectionRect for each
 * move, then EndSelectionRect; they share the anchor, the rectangle and the group's saved edges.
 * The direct commands that change the group end in SelectionChanged, which refreshes the view.
 */
#include "editor/model/SelectionCommands.h"

#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cuts towards zero, so -2.7 becomes -2. The clamp comes before the cast because converting a
// double outside the range of int32_t is undefined; 3e9 becomes 2147483647. NaN would pass through
// the clamp, so it is turned into 0 first.
int32_t TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

void RemoveIf(TNoteArray& notes, const std::function<bool(const TNote*)>& test)
{
    notes.erase(std::remove_if(notes.begin(), notes.end(), test), notes.end());
}

} // namespace

// Uses up the stack from its top. The notes are checked first, so an empty list returns false even
// without criteria, and criteria that have not run yet stay on the stack.
bool FilterNotes(TNoteArray& notes, TFilterStack& stack)
{
    for (;;) {
        if (notes.empty())
            return false;
        if (stack.empty())
            return true;
        const std::unique_ptr<FilterCriterion> criterion = std::move(stack.back());
        stack.pop_back();
        RemoveIf(notes, [&](const TNote* note) { return !criterion->Passes(*note); });
    }
}

TNESelectionCommands::TNESelectionCommands(TNECurrentState* state, INEDialogs* dialogs)
    : AddMode(GetGenData()->NoteEditor.AddToSelection), State(state), Dialogs(dialogs)
{
}

// ---- filter ----

void TNESelectionCommands::RunSelectionFilter(NENoteFilterSettings& settings)
{
    settings.NothingSelected = Group().GetCount() == 0;
    settings.FocusOnSelection = GetGenData()->NoteEditor.FocusOnMassSelection;
    if (!Dialogs->ExecuteNoteFilterDialog(settings))
        return;
    if (ApplySelectionFilter(settings)) {
        if (settings.FocusOnSelection)
            FocusSelection();
        SelectionChanged();
    }
}

// Mode 0 replaces the selection with the matches, 1 adds them and 2 narrows the current selection.
// Key and time bound the area search in modes 0 and 1; mode 2 does no search, so there they become
// criteria like the rest.
bool TNESelectionCommands::ApplySelectionFilter(const NENoteFilterSettings& settings)
{
    const NENotePropertyFlags& on = settings.InFilter;
    const NENotePropertyFlags& no = settings.IsNegative;
    const NENoteAttributes& from = settings.FromValues;
    const NENoteAttributes& to = settings.ToValues;
    const TPtr<TNotes> notes = State->GetNotes();
    if (!notes)
        return false;

    TFilterStack stack;
    if (on.IsDurationValid)
        stack.push_back(std::make_unique<ulFilterCriterion>([](const TSimpleNote& n) { return n.GetDuration(); },
                                                            no.IsDurationValid, TruncToInt32(from.Duration),
                                                            TruncToInt32(to.Duration)));
    if (on.IsVelocityValid)
        stack.push_back(std::make_unique<ubFilterCriterion>([](const TSimpleNote& n) { return n.GetVelocity(); },
                                                            no.IsVelocityValid, from.Velocity, to.Velocity));
    if (on.IsTrackValid)
        stack.push_back(std::make_unique<ubFilterCriterion>([](const TSimpleNote& n) { return n.GetTrack(); },
                                                            no.IsTrackValid, from.Track, to.Track));
    if (on.IsChannelValid)
        stack.push_back(std::make_unique<ubFilterCriterion>([](const TSimpleNote& n) { return n.Channel; },
                                                            no.IsChannelValid, from.Channel, to.Channel));
    if (on.IsPatchValid)
        stack.push_back(std::make_unique<ubFilterCriterion>([](const TSimpleNote& n) { return n.Patch; },
                                                            no.IsPatchValid, from.Patch, from.Patch));

    const int32_t keyFrom = on.IsKeyValid ? from.Key : 0;
    const int32_t keyTo = on.IsKeyValid ? to.Key : 84;
    const int64_t total = State->TotalLength;
    const int64_t timeFrom = on.IsTimeValid ? TruncToInt32(from.Time) : 0;
    const int64_t timeTo = on.IsTimeValid ? TruncToInt32(to.Time) : total;
    const bool notKey = on.IsKeyValid && no.IsKeyValid;
    const bool notTime = on.IsTimeValid && no.IsTimeValid;
    // With no condition set, this returns before the group is touched. Otherwise the default
    // bounds, keys 0 to 84 and the total length, would make mode 0 select whatever lies inside
    // them.
    if (!on.IsKeyValid && !on.IsTimeValid && stack.empty())
        return false;

    TNoteArray list;
    if (settings.Mode == 2) {
        if (on.IsTimeValid)
            stack.push_back(std::make_unique<ulFilterCriterion>([](const TSimpleNote& n) { return n.GetBegin(); },
                                                                no.IsTimeValid, int32_t(timeFrom), int32_t(timeTo)));
        if (on.IsKeyValid)
            stack.push_back(std::make_unique<ubFilterCriterion>([](const TSimpleNote& n) { return n.GetPitch(); },
                                                                no.IsKeyValid, keyFrom, keyTo));
        Group().GetNotes(list);
        // Group members without a document note come as null, and the criteria dereference each
        // note.
        RemoveIf(list, [](const TNote* n) { return n == nullptr; });
    } else {
        std::vector<std::pair<int32_t, int32_t>> keyBands;
        if (!notKey) {
            keyBands.emplace_back(keyFrom, keyTo);
        } else {
            // Excluding keys 40 to 50 leaves the bands 0..39 and 51..84. A lower bound of 0 has
            // nothing beneath it and would give 0..-1, so that band is left out.
            if (keyFrom != 0)
                keyBands.emplace_back(0, keyFrom - 1);
            keyBands.emplace_back(keyTo + 1, 84);
        }
        std::vector<std::pair<int64_t, int64_t>> timeBands;
        if (!notTime) {
            timeBands.emplace_back(timeFrom, timeTo);
        } else {
            timeBands.emplace_back(0, timeFrom);
            timeBands.emplace_back(timeTo, total);
        }
        for (const auto& [lowKey, highKey] : keyBands)
            for (const auto& [start, end] : timeBands)
                notes->AppendNotesInArea(list, lowKey, highKey, start, end);
    }

    FilterNotes(list, stack);
    // For the times 1000..2000, the negated test drops a note at 1200..1800 and keeps one at
    // 900..1100, which reaches outside. The plain test does the reverse, and it also keeps a note
    // at exactly 1000..2000.
    if (notTime)
        RemoveIf(list, [&](const TNote* n) { return n->GetBegin() > timeFrom && n->GetEnd() < timeTo; });
    else
        RemoveIf(list, [&](const TNote* n) { return n->GetBegin() < timeFrom || n->GetEnd() > timeTo; });

    {
        // One change, shown before any message about it.
        TNoteGroup::TBatch batch(Group());
        if (settings.Mode == 0 || settings.Mode == 2) {
            Group().Clear();
            Group().AddNotes(list);
        } else if (settings.Mode == 1) {
            Group().AddNotes(list);
        }
    }

    // The whole group is counted, so in mode 1 an earlier selection makes this succeed even when
    // nothing new matched. The failing path refreshes the view itself, because RunSelectionFilter
    // does so only on success.
    if (Group().GetCount() != 0) {
        State->GetView()->SyncTrackFrames();
        return true;
    }
    State->RequestRepaint();
    State->GetView()->RedrawPositionBar();
    ShowErrorBox(TranslateText("Selection Filter", 10932), TranslateText("Nothing is selected.", 10289));
    return false;
}

// ---- rubber band ----

int32_t TNESelectionCommands::RowTop(int32_t key) const
{
    // Rows run downwards from the highest key. With LowestKey 10, KeyCount 20, RowHeight 8 and no
    // offset, key 29 is at 0 and key 10 at 152.
    return (State->LowestKey + State->KeyCount - 1 - key) * State->RowHeight - State->VerticalOffset;
}

void TNESelectionCommands::BeginSelectionRect(int32_t x, int32_t y)
{
    // The anchor is kept as time and key, not as pixels, so UpdateSelectionRect can place it again
    // after the view has scrolled during the drag.
    AnchorTime = State->TimeAtX(x);
    AnchorKey = State->KeyAtY(y);
    Rect = {x, y, 0, 0};
    TNoteGroup& group = Group();
    group.SavedLeftEdge = group.LeftEdge;
    group.SavedRightEdge = group.RightEdge;
    LastX = x, LastY = y;
    RubberBand = true;
    if (StartMode == WholeRows) {
        group.LeftEdge.SetTime(0);
        group.RightEdge.SetTime(int32_t(std::min<uint32_t>(State->TotalLength, INT32_MAX)));
    } else if (StartMode == WholeColumns) {
        group.LeftEdge.SetTime(AnchorTime);
        group.RightEdge.SetTime(AnchorTime);
    }
}

void TNESelectionCommands::UpdateSelectionRect(int32_t x, int32_t y, bool clampX, bool clampY)
{
    if (!RubberBand)
        return;
    Rect.Left = State->XAtTime(AnchorTime);
    Rect.Top = RowTop(AnchorKey);
    const int32_t rows = State->KeyCount * State->RowHeight;
    x = std::max(x, 0);
    if (clampX)
        x = std::min({x, State->XAtTime(int32_t(std::min<uint32_t>(State->TotalLength, INT32_MAX))), State->ViewWidth});
    // The rows minus the offset are the height left below the view's top. The outer max keeps the
    // upper bound from going under 0, because std::clamp needs its bounds in order.
    if (clampY)
        y = std::clamp(y, 0, std::max(0, std::min(State->ViewHeight, rows - State->VerticalOffset)));
    // WholeRows keeps the full length that BeginSelectionRect set. In the other modes, min and max
    // keep the edges in order when the pointer is left of the anchor.
    if (StartMode != WholeRows) {
        const int32_t t = State->TimeAtX(x);
        Group().LeftEdge.SetTime(std::min(AnchorTime, t));
        Group().RightEdge.SetTime(std::max(AnchorTime, t));
    }
    LastX = x, LastY = y;
    Rect.Width = x - Rect.Left;
    Rect.Height = std::min(rows, y - Rect.Top);
    State->RequestRepaint();
}

void TNESelectionCommands::RefreshSelectionRect()
{
    UpdateSelectionRect(LastX, LastY, false, false);
}

bool TNESelectionCommands::EndSelectionRect()
{
    if (!RubberBand)
        return false;
    RubberBand = false;
    // A rectangle dragged leftwards or upwards counts as the same rectangle dragged the other way.
    const int32_t left = std::min(Rect.Left, Rect.Left + Rect.Width);
    const int32_t right = std::max(Rect.Left, Rect.Left + Rect.Width);
    const int32_t top = std::min(Rect.Top, Rect.Top + Rect.Height);
    const int32_t bottom = std::max(Rect.Top, Rect.Top + Rect.Height);
    const int32_t startTime = State->TimeAtX(left);
    const int32_t endTime = State->TimeAtX(right + 1);
    const int32_t highKey = State->KeyAtY(top);
    const int32_t lowKey = std::max(State->KeyAtY(bottom), 0);
    TNoteArray list;
    if (const TPtr<TNotes> notes = State->GetNotes())
        notes->AppendNotesInArea(list, lowKey, highKey, startTime, endTime);
    RemoveIf(list, [&](const TNote* n) {
        return int64_t(n->GetBegin()) < startTime || int64_t(n->GetEnd()) > endTime || n->GetPitch() < lowKey ||
            n->GetPitch() > highKey;
    });
    TNoteGroup& group = Group();
    TNoteGroup::TBatch batch(group);
    if (!AddMode)
        group.Clear();
    bool result = false;
    if (list.empty() || startTime == endTime) {
        // After a drag that catches nothing, add mode still has its notes, so their old edges come
        // back. Without add mode the group is empty by now and both edges go to 0.
        if (group.GetCount() != 0) {
            group.LeftEdge = group.SavedLeftEdge;
            group.RightEdge = group.SavedRightEdge;
        } else {
            group.LeftEdge.SetTime(0);
            group.RightEdge.SetTime(0);
        }
    } else {
        for (TNote* n : list)
            group.Add(n);
        if (group.GetCount() != 0) {
            if (StartMode == WholeRows) {
                group.LeftEdge.SetTime(0);
                group.RightEdge.SetTime(int32_t(std::min<uint32_t>(State->TotalLength, INT32_MAX)));
            } else if (StartMode == WholeColumns) {
                group.LeftEdge.SetTime(startTime);
                group.RightEdge.SetTime(endTime);
                // Columns keep the dragged times as edges unless the group reaches further, as it
                // can in add mode. After a drag over 1000..2000, an earlier selected note starting
                // at 600 takes over the left edge; if the first note starts at 1100, the edge
                // stays at 1000.
                if (int64_t(group.FirstNote()->GetBegin()) < group.LeftEdge.GetTime())
                    group.LeftEdge.Bind(group.FirstNote());
                if (int64_t(group.LastNote()->GetEnd()) > group.RightEdge.GetTime())
                    group.RightEdge.Bind(group.LastNote());
            } else {
                group.LeftEdge.Bind(group.FirstNote());
                group.RightEdge.Bind(group.LastNote());
            }
        }
        result = true;
    }
    State->RequestRepaint();
    State->GetView()->RedrawPositionBar();
    StartMode = Free;
    State->GetView()->SyncTrackFrames();
    return result;
}

// ---- commands ----

void TNESelectionCommands::SelectAll()
{
    TNoteGroup& group = Group();
    TNoteGroup::TBatch batch(group);
    group.Clear();
    if (const TPtr<TNotes> notes = State->GetNotes()) {
        TNoteArray all;
        notes->GetAllNotes(all);
        for (TNote* n : all)
            group.Add(n);
    }
    // Set after the notes are added, so the edges span the whole length and not just the first to
    // the last note. This also holds for a document without notes.
    group.LeftEdge.SetTime(0);
    group.RightEdge.SetTime(int32_t(std::min<uint32_t>(State->TotalLength, INT32_MAX)));
    SelectionChanged();
}

void TNESelectionCommands::ResetSelection()
{
    Group().Clear();
    SelectionChanged();
}

void TNESelectionCommands::InvertSelection()
{
    if (const TPtr<TNotes> notes = State->GetNotes()) {
        TNoteGroup::TBatch batch(Group());
        TNoteArray all;
        notes->GetNotesInRange(all, 0, State->TotalLength);
        for (TNote* n : all) {
            // The flag tells whether the note is in the group. The notes were gathered beforehand,
            // so changing the group does not disturb the walk.
            if (n->HasFlag(TNoteFlags::fSelected))
                Group().Remove(n);
            else
                Group().Add(n);
        }
    }
    SelectionChanged();
}

void TNESelectionCommands::SelectHitNote()
{
    TNote* hit = State->HitNote;
    // Hitting a note that is already selected leaves the group as it is, so a selection of several
    // notes survives.
    if (hit && !hit->HasFlag(TNoteFlags::fSelected)) {
        TNoteGroup::TBatch batch(Group());
        Group().Clear();
        Group().Add(hit);
    }
    SelectionChanged();
}

void TNESelectionCommands::AddHitNoteToSelection()
{
    TNote* hit = State->HitNote;
    if (hit && !hit->HasFlag(TNoteFlags::fSelected)) {
        TNoteGroup::TBatch batch(Group());
        if (!AddMode)
            Group().Clear();
        Group().Add(hit);
    }
    SelectionChanged();
}

void TNESelectionCommands::FocusFirstSelected()
{
    // FirstNote gives a snapshot and FindNote looks up its document note; when there is none, the
    // view stays where it is.
    if (TNote* note = Group().FindNote(Group().FirstNote()))
        State->CenterOnNote(note);
}

void TNESelectionCommands::FocusLastSelected()
{
    if (TNote* note = Group().FindNote(Group().LastNote()))
        State->CenterOnNote(note);
}

void TNESelectionCommands::FocusSelection()
{
    TNoteGroup& group = Group();
    if (group.GetCount() == 0)
        return;
    for (const auto& [note, entry] : group.GetEntries())
        if (note && State->IsNoteVisible(note))
            return;
    // The midpoint is summed in 64 bits: 2,000,000,000 and 2,100,000,000 add up to more than
    // int32_t holds, while their half, 2,050,000,000, fits.
    if (GetGenData()->NoteEditor.FocusOnSelectionStart)
        FocusFirstSelected();
    else
        State->ScrollToTime(
            int32_t((int64_t(group.FirstNote()->GetBegin()) + int64_t(group.LastNote()->GetEnd())) / 2));
}

void TNESelectionCommands::SelectionChanged()
{
    // The count follows the group by itself.
    State->GetView()->SyncTrackFrames();
    State->RequestRepaint();
    State->GetView()->RedrawPositionBar();
}
