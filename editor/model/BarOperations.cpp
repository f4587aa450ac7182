/*
 * Carries a bar edit from the press to the commit. Start fills the two active slots, each pairing
 * a pointer to the stored bar with an editable copy; the later steps change only the copies, and
 * Finish has the state commit them. Pointer and Active flag together tell the commit what to do:
 * both mean modify, a pointer without the flag means delete, a flag without a pointer means
 * insert. Tapping bypasses the slots and writes straight through the bar processor.
 */
#include "editor/model/BarOperations.h"

#include "editor/model/BarProcessor.h"

#include <algorithm>
#include <cmath>

namespace {

// The drag limits keep auto-scrolling until this far beyond the limit time.
constexpr int32_t DragLimitMargin = 8 * TBars::GetMinBarLength();

} // namespace

TNEBarOperation::TNEBarOperation(TNECurrentState* state) : TNEOperation(state)
{
    const TPtr<TNotes> notes = state->GetNotes();
    Bars = notes ? &notes->Bars : nullptr;
    State->ClearActiveBars();
}

// At 100 samples and 4 pixels per column a pixel is 25 samples and the result 125. The divisor is
// at least 1, and a NaN or infinite quotient gives 0 because its conversion to int32_t would be
// undefined.
int32_t TNEBarOperation::GetSnapDistance() const
{
    const double d = State->SamplesPerColumn / std::max(State->PixelsPerColumn, 1) * 5;
    return std::isfinite(d) ? int32_t(std::clamp(d, 0.0, 2147483647.0)) : 0;
}

bool TNEBarOperation::Start()
{
    StartTime = State->PressTime;
    if (!Bars)
        return false;
    const TBar* before = nullptr;
    const TBar* after = nullptr;
    Bars->FindBarLinesNear(StartTime, GetSnapDistance(), before, after);
    for (auto [slot, bar] : {std::pair{&Left(), before}, std::pair{&Right(), after}}) {
        if (!bar)
            continue;
        // Set before the bar is copied, so the copy carries the flag too and InUse reports the
        // slot as filled.
        bar->Active = true;
        slot->Bar = bar;
        slot->Copy = *bar;
    }
    return true;
}

void TNEBarOperation::Finish()
{
    State->LeftDragLimitSet = false;
    State->RightDragLimitSet = false;
    if (!Cancelled && State->CommitActiveBars())
        State->UpdateTotalLength(0);
    State->ClearActiveBars();
}

void TNEBarOperation::FitActiveBar(TSlot& slot)
{
    TBar& copy = slot.Copy;
    copy.ResetBeats(*Bars);
    if (!copy.BeatsOn || !slot.Bar || !slot.Bar->BeatsOn)
        return;
    const int64_t m = Bars->GetMinBeatLength();
    const std::vector<int32_t>& old = slot.Bar->Offbeats;
    const int64_t n = int64_t(old.size());
    // Beat i keeps i + 1 beat lengths from the start and n - i from the end, leaving room for the
    // beats on both sides. In a span of 0 to 1000 with m = 100 and three beats, the last may lie
    // in 300 to 900, so one at 950 moves to 900. The upper limit wins when the span is too short
    // for both.
    for (int64_t i = 0; i < n && size_t(i) < copy.Offbeats.size(); ++i)
        copy.Offbeats[size_t(i)] =
            int32_t(std::min(std::max(copy.Start + (i + 1) * m, int64_t(old[size_t(i)])), copy.End - (n - i) * m));
}

void TMoveBarProportionally_BarOperation::FitActiveBar(TSlot& slot)
{
    slot.Copy.ResetBeats(*Bars);
}

// ---- bar line drag ----

bool TMoveBar_BarOperation::Start()
{
    TNEBarOperation::Start();
    LineTime = StartTime;
    LeftLimit = 0;
    HasRight = false;
    if (Left().Bar) {
        // The press may miss the line by up to the snap distance; keeping the difference stops the
        // line from jumping to the cursor.
        Offset = Left().Bar->End - StartTime;
        LeftLimit = Left().Bar->Start + TBars::GetMinBarLength();
        State->LeftDragLimitSet = true;
        State->LeftDragLimit = LeftLimit - DragLimitMargin;
    }
    if (Right().Bar) {
        Offset = Right().Bar->Start - StartTime;
        RightLimit = Right().Bar->End - TBars::GetMinBarLength();
        HasRight = true;
        State->RightDragLimitSet = true;
        State->RightDragLimit = RightLimit + DragLimitMargin;
    }
    return Left().Bar || Right().Bar;
}

bool TMoveBar_BarOperation::Apply()
{
    State->ReadCursor();
    LineTime = int32_t(int64_t(State->TimeAtX(State->CursorX)) + Offset);
    Cancelled = !State->IsTimeVisible(LineTime);
    // LineTime itself stays unclamped because Finish detects a merge by its overshoot; the copies
    // get the clamped time. If the limits conflict, the right one wins.
    int32_t c = std::max(LeftLimit, LineTime);
    if (HasRight)
        c = std::min(c, RightLimit);
    if (InUse(Left())) {
        Left().Copy.End = c;
        FitActiveBar(Left());
    }
    if (InUse(Right())) {
        Right().Copy.Start = c;
        FitActiveBar(Right());
    }
    State->RequestRepaint();
    return true;
}

void TMoveBar_BarOperation::Finish()
{
    // The commit handles the left slot first, so a deleted left bar has freed its start before the
    // right bar moves onto it.
    if (Left().Bar && LineTime < LeftLimit) {
        // Pulled onto the left bar: it goes, and the right bar takes over its span.
        Right().Copy.Start = Left().Copy.Start;
        Right().Copy.FitBeatsToBars(*Bars);
        Use(Left(), false);
    } else if (HasRight && RightLimit < LineTime) {
        // Pushed onto the right bar: it goes, and the left bar takes over its span.
        Left().Copy.End = Right().Copy.End;
        Left().Copy.FitBeatsToBars(*Bars);
        Use(Right(), false);
    }
    TNEBarOperation::Finish();
}

// ---- beat drag ----

bool TMoveBeat_BarOperation::Start()
{
    TNEBarOperation::Start();
    if (!InUse(Left()))
        return false;
    const TBar& bar = Left().Copy;
    const int64_t d = GetSnapDistance();
    const int64_t m = Bars->GetMinBeatLength();
    for (size_t i = 0; i < bar.Offbeats.size(); ++i) {
        if (std::llabs(int64_t(bar.Offbeats[i]) - StartTime) > d)
            continue;
        BeatIndex = int32_t(i);
        Offset = bar.Offbeats[i] - StartTime;
        // The neighbours are the adjacent beats or, at either end, the bar's edges. With beats at
        // 250, 500 and 750 and m = 100, the beat at 500 may move between 350 and 650.
        MinTime = int32_t((i == 0 ? bar.Start : bar.Offbeats[i - 1]) + m);
        MaxTime = int32_t((i + 1 == bar.Offbeats.size() ? bar.End : bar.Offbeats[i + 1]) - m);
        State->LeftDragLimit = MinTime - DragLimitMargin;
        State->RightDragLimit = MaxTime + DragLimitMargin;
        State->LeftDragLimitSet = State->RightDragLimitSet = true;
        return true;
    }
    return false;
}

bool TMoveBeat_BarOperation::Apply()
{
    if (BeatIndex < 0)
        return false;
    State->ReadCursor();
    const int32_t t = int32_t(int64_t(State->TimeAtX(State->CursorX)) + Offset);
    Cancelled = !State->IsTimeVisible(t);
    Left().Copy.Offbeats[size_t(BeatIndex)] = std::min(std::max(t, MinTime), MaxTime);
    State->RequestRepaint();
    return true;
}

// ---- insert and delete ----

bool TInsertBar_BarOperation::Start()
{
    TNEBarOperation::Start();
    if (!Bars)
        return false;
    if (Right().Bar) { // at a bar line: nothing to insert
        State->ClearActiveBars();
        return true;
    }
    if (Left().Bar && StartTime < Left().Bar->End) {
        // Inside a bar: split it at the press.
        const TBar& bar = *Left().Bar;
        Left().Copy.End = StartTime;
        Left().Copy.FitBeatsToBars(*Bars);
        Right().Copy = TBar(StartTime, bar.End);
        Right().Copy.ResetBeats(*Bars);
        Use(Right(), true);
        return true;
    }
    // In a gap after a bar, or outside all bars: a new bar filling the gap.
    int64_t start = 0, end = 0;
    if (Left().Bar) {
        const auto next = Bars->FindBarAfter(StartTime);
        start = Left().Bar->End;
        end = next != Bars->end() ? next->Start : StartTime;
        // Comes after the left bar's end is read, since it drops the pointer. Without the pointer
        // the commit inserts the new bar instead of modifying the old one.
        State->ClearActiveBars();
    } else if (Bars->empty()) {
        start = StartTime;
        end = int64_t(StartTime) + Bars->GetDefaultBarLength();
    } else if (StartTime < Bars->begin()->Start) {
        start = StartTime;
        end = Bars->begin()->Start;
    } else if (StartTime > Bars->GetEndTime()) {
        start = Bars->GetEndTime();
        end = StartTime;
    }
    if (end > start) {
        Left().Copy = TBar(int32_t(start), int32_t(std::min<int64_t>(end, 2147483647)));
        Left().Copy.ResetBeats(*Bars);
        Use(Left(), true);
    }
    return true;
}

bool TDeleteBar_BarOperation::Start()
{
    TNEBarOperation::Start();
    // With bars on both sides the left one grows over the right, which is deleted. With one bar,
    // both flags end up off and the commit deletes it.
    if (Left().Bar && Right().Bar) {
        Left().Copy.End = Right().Copy.End;
        Left().Copy.FitBeatsToBars(*Bars);
    } else {
        Use(Left(), false);
    }
    Use(Right(), false);
    return true;
}

// ---- tapping ----

TTapBar_BarOperation::TTapBar_BarOperation(TNECurrentState* state, TBarProcessor* processor)
    : TNEBarOperation(state), Processor(processor)
{
}

bool TTapBar_BarOperation::Start()
{
    FirstTap = true;
    Processor->BeginEdit();
    return true;
}

void TTapBar_BarOperation::Finish()
{
    Processor->EndGroup();
}

void TTapBar_BarOperation::AddTap(int32_t time)
{
    if (!Bars)
        return;
    const int64_t t = std::max(time, 0);
    if (FirstTap)
        LastTap = int32_t(t);
    const int64_t margin = TBars::GetMinBarLength();
    // Reaches back to just after the previous tap, or by the minimum bar length if that is
    // further, so bars between two taps are replaced.
    const int64_t e = std::min(t - margin, int64_t(LastTap) + 1);
    TBars scratch;
    Bars->GetBarsInRange(e, t + margin, scratch);
    for (const TBar& bar : scratch)
        Processor->DeleteBarStep(bar);
    auto insert = [&](int64_t start, int64_t end) {
        TBar bar(int32_t(start), int32_t(std::min<int64_t>(end, 2147483647)));
        bar.ResetBeats(*Bars);
        Processor->InsertBarStep(bar);
    };
    if (!scratch.empty()) {
        // Needs the deletions above, because InsertBar refuses a start that is still taken. If the
        // range gave one bar from 0 to 40000 and the next starts at 40000, a first tap at 20000
        // yields 0 to 20000 and 20000 to 40000.
        insert(std::min<int64_t>(scratch.begin()->Start, LastTap), t);
        const auto next = Bars->FindBarAfter(t);
        if (next != Bars->end())
            insert(t, next->Start);
    } else if (Bars->empty()) {
        insert(t, t + Bars->GetDefaultBarLength());
    } else if (t < Bars->begin()->Start) {
        insert(t, Bars->begin()->Start);
    } else {
        insert(Bars->GetEndTime(), t);
    }
    FirstTap = false;
    LastTap = int32_t(t);
}
