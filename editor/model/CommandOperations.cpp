#include "editor/model/CommandOperations.h"

#include <algorithm>
#include <iterator>

namespace {

void ClipAll(TNECurrentState& state, const TNoteGroup::TOrder& order)
{
    const TNEClipArea area = TNEClipArea::ForDocument(state.TotalLength);
    for (TSimpleNote* s : order)
        ClipNoteToArea(area, *s);
}

// The flags of the dialog from the mask bits (Time, Duration, Level; Key, Channel, Track, Patch).
NENotePropertyFlags FlagsOf(const std::vector<bool>& ints, const std::vector<bool>& bytes)
{
    NENotePropertyFlags f;
    f.IsTimeValid = ints[0], f.IsDurationValid = ints[1], f.IsVelocityValid = ints[2];
    f.IsKeyValid = bytes[0], f.IsChannelValid = bytes[1], f.IsTrackValid = bytes[2], f.IsPatchValid = bytes[3];
    return f;
}

} // namespace

// ---- dialog operations ----

bool TNEDlgMody_Operation::Start()
{
    TNENoteOperation::Start();
    IntMask = State->IntFields.GetUniform(Group().GetOrder());
    ByteMask = State->ByteFields.GetUniform(Group().GetOrder());
    return true;
}

bool TNEDlgMody_Operation::Apply()
{
    if (Group().GetOrder().empty() || IntMask.size() < 3 || ByteMask.size() < 4)
        return false;
    NENotePropertyFlags flags = FlagsOf(IntMask, ByteMask);
    TSimpleNote note = *Group().GetOrder().front();
    if (!Dialogs->EditSelectedNoteAttributes(note, flags))
        return false;
    IntMask = {flags.IsTimeValid, flags.IsDurationValid, flags.IsVelocityValid};
    ByteMask = {flags.IsKeyValid, flags.IsChannelValid, flags.IsTrackValid, flags.IsPatchValid};
    State->ApplyNoteFields(IntMask, ByteMask, note);
    ClipAll(*State, Group().GetOrder());
    Status = Changed;
    State->RequestInvalidate();
    return true;
}

bool TNEDlgTranspose_Operation::Apply()
{
    TNENoteOperation::Start();
    int8_t shift = 0;
    if (!Dialogs->ExecuteNETransposeDialog(shift))
        return false;
    if (shift == 0)
        return true;
    for (TSimpleNote* s : Group().GetOrder())
        if (s->Channel != 10)
            s->SetPitch(uint8_t((int(s->GetPitch()) + shift) & 0xFF));
    ClipAll(*State, Group().GetOrder());
    Status = Changed;
    return true;
}

// ---- align, quantize, velocity ----

namespace {

// A quantized note keeps to the note times: nothing after LatestNoteTime, no end before its start.
void KeepInNoteTimes(TSimpleNote& note)
{
    const uint32_t begin = std::min(note.GetBegin(), LatestNoteTime);
    note.SetBegin(begin);
    note.SetEnd(std::clamp(note.GetEnd(), begin, LatestNoteTime));
}

} // namespace

// Aligning one note (or none) changes nothing, and records no step either.
void TNEAlign::AlignOnsets()
{
    TNENoteOperation::Start();
    if (!Group().HasSeveralNotes())
        return;
    const uint32_t t = Group().FirstNote()->GetBegin();
    for (TSimpleNote* s : Group().GetOrder())
        s->SetTime(t);
    Status = Changed;
    TNENoteOperation::Finish();
}

void TNEAlign::AlignEnds()
{
    TNENoteOperation::Start();
    if (!Group().HasSeveralNotes())
        return;
    const uint32_t t = Group().LastNote()->GetEnd();
    for (TSimpleNote* s : Group().GetOrder())
        s->SetEnd(t);
    Status = Changed;
    TNENoteOperation::Finish();
}

namespace {

// The grid of the beat [b0, b1) for a step of a note value, division steps to the whole note: the
// beat is the note value of the metre's denominator, so its step is (b1 - b0) × MetreDown / division
// samples, kept as an exact fraction; a step that the denominator divides makes a whole number of
// steps per beat. Point k lies at b0 + k × step rounded down, so no truncated step adds up along the
// beat; the points before b1 and b1 itself (where the next beat's grid starts) make the grid of the
// beat.
struct TBeatGrid {
    uint32_t Start = 0, Length = 1;
    uint64_t Num = 1, Den = 1; // the step is Num / Den samples

    TBeatGrid(const TBars& bars, int32_t b0, int32_t b1, uint32_t division)
        : Start(uint32_t(b0)), Length(std::max<uint32_t>(uint32_t(b1 - b0), 1)),
          Num(uint64_t(Length) * std::max<uint32_t>(bars.MetreDown, 1)), Den(std::max<uint32_t>(division, 1))
    {
    }
    // The step in whole samples, at least one.
    uint32_t Step() const { return uint32_t(std::clamp<uint64_t>(Num / Den, 1, UINT32_MAX)); }
    // Point k of the grid, the beat's end at the latest.
    uint64_t Point(uint64_t k) const { return std::min<uint64_t>(k * Num / Den, Length); }
    // The grid point nearest to time, a time inside the beat; a tie goes to the later point.
    uint32_t Nearest(uint32_t time) const
    {
        const uint64_t offset = time - Start;
        const uint64_t k = offset * Den / Num;
        const uint64_t before = Point(k), after = Point(k + 1);
        return Start + uint32_t(offset - before < after - offset ? before : after);
    }
    // The first grid point after time, a time inside the beat: at the latest the beat's end.
    uint32_t After(uint32_t time) const
    {
        const uint64_t offset = time - Start;
        return Start + uint32_t(Point(((offset + 1) * Den + Num - 1) / Num));
    }
    // The last grid point before time, a time inside the beat or at its end: at the earliest its start.
    uint32_t Before(uint32_t time) const
    {
        const uint64_t offset = time - Start;
        return Start + uint32_t(Point((offset * Den + Num - 1) / Num - 1));
    }
};

uint32_t GridStepAt(const TBars& bars, int64_t time, uint32_t division)
{
    int32_t b0 = 0, b1 = 0;
    return bars.FindBeat(time, b0, b1) ? TBeatGrid(bars, b0, b1, division).Step() : 1;
}

} // namespace

uint32_t SnapToBarGrid(const TBars& bars, uint32_t time, uint32_t division, uint32_t& step)
{
    int32_t b0 = 0, b1 = 0;
    if (bars.FindBeat(time, b0, b1)) {
        const TBeatGrid grid(bars, b0, b1, division);
        step = grid.Step();
        return grid.Nearest(time);
    }
    // Outside the bars with beats the grid ends at their edges: the end of the bar just before the
    // time, else the start of the bar just after it, when it lies within half a step (a step of a
    // bar of the default length, MetreUp beats of the note value MetreDown).
    const uint64_t whole = uint64_t(std::max(bars.GetDefaultBarLength(), 0)) * std::max<uint32_t>(bars.MetreDown, 1) /
        std::max<uint32_t>(bars.MetreUp, 1);
    step = uint32_t(std::min<uint64_t>(whole / std::max<uint32_t>(division, 1), UINT32_MAX));
    const int64_t half = step / 2;
    if (bars.FindBeat(int64_t(time) - half, b0, b1)) {
        const int32_t end = std::prev(bars.upper_bound(int64_t(time) - half))->End;
        step = GridStepAt(bars, int64_t(end) - 1, division);
        return uint32_t(end);
    }
    if (bars.FindBeat(int64_t(time) + half, b0, b1)) {
        const int32_t start = std::prev(bars.upper_bound(int64_t(time) + half))->Start;
        step = GridStepAt(bars, start, division);
        return uint32_t(start);
    }
    return time;
}

namespace {

// The grid point next to a grid point, after it (before it, going back): inside the bars with beats
// the neighbouring point of the grid, whatever the lengths of the beats around it; outside them the
// time a step away snapped to the grid, or that time itself where the grid around it is so much
// coarser that it would snap back onto the point.
uint32_t StepOnGrid(const TBars& bars, uint32_t point, uint32_t division, uint32_t step, bool forward)
{
    int32_t b0 = 0, b1 = 0;
    if (forward && bars.FindBeat(point, b0, b1))
        return TBeatGrid(bars, b0, b1, division).After(point);
    if (!forward && point > 0 && bars.FindBeat(int64_t(point) - 1, b0, b1))
        return TBeatGrid(bars, b0, b1, division).Before(point);
    const uint32_t t = forward ? uint32_t(std::min<uint64_t>(uint64_t(point) + step, UINT32_MAX)) : point - step;
    uint32_t unused = 0;
    const uint32_t snapped = SnapToBarGrid(bars, t, division, unused);
    return (forward ? snapped > point : snapped < point) ? snapped : t;
}

// Whether a bar with beats overlaps [from, to]; a bar that ends at from does.
bool HasBeatsIn(const TBars& bars, int64_t from, int64_t to)
{
    auto it = bars.lower_bound(from);
    if (it != bars.begin() && std::prev(it)->End >= from)
        --it;
    for (; it != bars.end() && it->Start <= to; ++it)
        if (it->BeatsOn)
            return true;
    return false;
}

} // namespace

bool TNEAlign::Quantize()
{
    TNoteGroup& group = Group();
    const TPtr<TNotes> notes = State->GetNotes();
    if (group.GetCount() == 0 || !notes)
        return false;
    if (!HasBeatsIn(notes->Bars, group.FirstNote()->GetBegin(), group.LastNote()->GetEnd()))
        return false;
    TNEQuantizeChoice choice;
    if (!Dialogs->ExecuteNEQuantizeDialog(notes->Bars.MetreUp, notes->Bars.MetreDown, choice))
        return true;
    TNENoteOperation::Start();
    // The grid runs on over the document's bars past those under the selection: a step on from its
    // last bar lands on the grid of the bar that follows.
    const TBars& grid = notes->Bars;
    const uint32_t n = choice.Division;
    constexpr int64_t shortest = 1102;
    for (TSimpleNote* s : group.GetOrder()) {
        const uint32_t start = s->GetBegin(), end = s->GetEnd();
        uint32_t s1 = 0, s2 = 0;
        if (choice.Onsets && choice.Ends) {
            uint32_t a = SnapToBarGrid(grid, start, n, s1);
            uint32_t b = SnapToBarGrid(grid, end, n, s2);
            if (a == b) {
                // One step from the snapped point: forward from it when it lies before the note's
                // middle, else back from it, unless a step back would fall before time 0.
                if (a < uint32_t((uint64_t(start) + end) / 2) || a < s1)
                    b = StepOnGrid(grid, a, n, s2, true);
                else
                    a = StepOnGrid(grid, a, n, s1, false);
            }
            s->SetBegin(a);
            s->SetEnd(b);
        } else if (choice.Onsets) {
            uint32_t a = SnapToBarGrid(grid, start, n, s1);
            // No note starts at the last note time: it would end there too.
            if (a >= LatestNoteTime)
                a = StepOnGrid(grid, a, n, s1, false);
            s->SetBegin(a);
            s->SetEnd(int64_t(end) - a < shortest ? a + (end - start) : end);
        } else {
            uint32_t b = SnapToBarGrid(grid, end, n, s2);
            if (int64_t(b) - start < shortest)
                b = StepOnGrid(grid, b, n, s2, true);
            s->SetEnd(b);
        }
        KeepInNoteTimes(*s);
    }
    Status = Changed;
    TNENoteOperation::Finish();
    Status = Committed;
    return true;
}

void TNERelativeOperation::EditVelocity()
{
    int32_t delta = 0;
    if (!Dialogs->ExecuteNEVelocityDialog(delta))
        return;
    TNENoteOperation::Start();
    Delta = delta;
    for (TSimpleNote* s : Group().GetOrder()) {
        const int64_t v = std::clamp(s->GetVelocity(), 0, 127);
        const int64_t w = std::clamp<int64_t>(v + Delta, 1, 127);
        s->Level = VelocityToLevel(int(w));
    }
    Status = Changed;
    TNENoteOperation::Finish();
}

// ---- clipboard ----

TNEClipboard& GetNEClipboard()
{
    static TNEClipboard clipboard;
    return clipboard;
}

bool TNEBuffer_Operation::CopyToClipboard()
{
    TNoteGroup& group = Group();
    if (group.GetCount() == 0)
        return false;
    TNEClipboard& clipboard = GetNEClipboard();
    group.GetSnapshots(clipboard.Notes);
    clipboard.LeftTime = group.LeftEdge.GetTime();
    clipboard.LeftBound = group.LeftEdge.GetNote() != nullptr;
    clipboard.RightTime = group.RightEdge.GetTime();
    clipboard.RightBound = group.RightEdge.GetNote() != nullptr;
    State->NoteClipboardChanged();
    return true;
}

bool TNECopy_BufferOperation::Apply()
{
    TNENoteOperation::Start();
    return CopyToClipboard();
}

bool TNECopy_BufferOperation::CanApply() const
{
    return Group().GetCount() != 0;
}

bool TNECut_BufferOperation::Apply()
{
    TNENoteOperation::Start();
    if (!CopyToClipboard())
        return false;
    const bool result = Delete.Apply();
    Delete.Finish();
    Status = Delete.GetStatus();
    return result;
}

bool TNECut_BufferOperation::CanApply() const
{
    return Group().GetCount() != 0;
}

bool TNEPaste_BufferOperation::CanApply() const
{
    return !GetNEClipboard().Notes.empty();
}

bool TNEPaste_BufferOperation::Paste(bool atPress)
{
    TNENoteOperation::Start();
    const TNEClipboard& clipboard = GetNEClipboard();
    if (clipboard.Notes.empty())
        return false;
    TNoteGroup& group = Group();
    group.SetFromSimpleNotes(clipboard.Notes);
    group.LeftEdge.SetTime(clipboard.LeftTime);
    group.RightEdge.SetTime(clipboard.RightTime);
    if (clipboard.LeftBound)
        group.LeftEdge.Bind(group.FirstNote());
    if (clipboard.RightBound)
        group.RightEdge.Bind(group.LastNote());
    const int32_t target = atPress && State->IsPointInView(State->PressX, State->PressY) ? State->TimeAtX(State->PressX)
                                                                                         : State->ViewStart;
    const int32_t shift = LimitShift(group.GetOrder(), int64_t(target) - group.LeftEdge.GetTime(), true);
    for (TNoteGroup::GroupEdge* edge :
         {static_cast<TNoteGroup::GroupEdge*>(&group.LeftEdge), static_cast<TNoteGroup::GroupEdge*>(&group.RightEdge)})
        if (!edge->GetNote())
            edge->SetTime(int32_t(uint32_t(edge->GetTime()) + uint32_t(shift)));
    for (TSimpleNote* s : group.GetOrder())
        ShiftSnapshot(*s, shift);
    Status = Changed;
    TNENoteOperation::Finish();
    return true;
}

// ---- whole document and tracks ----

void TNETrackOperation::ApplyToTrack(int track, TSetter setter, bool value)
{
    TNoteGroup& group = Group();
    const TPtr<TNotes> notes = State->GetNotes();
    if (!notes)
        return;
    // The selection as it was: its document notes in insertion order and what the edges held.
    std::vector<TNote*> members;
    for (const TSimpleNote* s : group.GetOrder())
        if (TNote* note = group.FindNote(s))
            members.push_back(note);
    const int32_t leftTime = group.LeftEdge.GetTime(), rightTime = group.RightEdge.GetTime();
    TNote* leftNote = group.FindNote(group.LeftEdge.GetNote());
    TNote* rightNote = group.FindNote(group.RightEdge.GetNote());

    // The track's notes are members only while the change is committed.
    TNoteGroup::TBatch batch(group);
    group.Clear();
    TNoteArray all;
    notes->GetAllNotes(all);
    for (TNote* note : all)
        if (track < 0 || note->GetTrack() == track)
            if (TSimpleNote* s = group.AddNote(note))
                setter(*s, value);
    group.SavedLeftEdge = group.LeftEdge;
    group.SavedRightEdge = group.RightEdge;
    Status = State->CommitNotes(false) ? Committed : NothingToCommit;

    group.Clear();
    for (TNote* note : members)
        if (!note->HasFlag(TNoteFlags::fDeleted) && notes->Contains(note))
            group.AddNote(note);
    group.LeftEdge.SetTime(leftTime);
    group.RightEdge.SetTime(rightTime);
    if (TSimpleNote* s = group.FindSnapshot(leftNote))
        group.LeftEdge.Bind(s);
    if (TSimpleNote* s = group.FindSnapshot(rightNote))
        group.RightEdge.Bind(s);
    group.Refresh();
}

namespace {

void SetSounding(TSimpleNote& note, bool on)
{
    note.SetFlag(TNoteFlags::fSounding, on);
}
void SetVisible(TSimpleNote& note, bool on)
{
    note.SetFlag(TNoteFlags::fVisible, on);
}
void SetDeleted(TSimpleNote& note, bool)
{
    note.SetFlag(TNoteFlags::fDeleted, true);
}

} // namespace

bool TNEShowAllOperation::Apply()
{
    ApplyToTrack(-1, SetVisible, true);
    State->RequestInvalidate();
    return true;
}

bool TNEMuteTrackOperation::Execute(int track, bool sounding)
{
    ApplyToTrack(track, SetSounding, sounding);
    State->RequestInvalidate();
    return true;
}

bool TNEHideTrackOperation::Execute(int track, bool visible)
{
    ApplyToTrack(track, SetVisible, visible);
    State->RequestInvalidate();
    return true;
}

bool TNEDeleteTrackOperation::Execute(int track)
{
    ApplyToTrack(track, SetDeleted, true);
    TNoteGroup& group = Group();
    TNoteGroup::TBatch batch(group);
    for (auto it = group.GetEntries().begin(); it != group.GetEntries().end();)
        it = it->first && it->first->GetTrack() == track ? group.Erase(it) : std::next(it);
    State->RequestInvalidate();
    return true;
}
