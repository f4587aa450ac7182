// Bar operations: the edit operations that change the bar grid of a note-editor document. Dragging a
// bar line (beats keep their times; with Shift they are spread evenly), dragging a beat, inserting a
// bar line at the press, deleting the bar line there, and entering bar lines by tapping during
// playback. A drag works on the editor state's two active-bar slots (the view draws the edited
// copies meanwhile) and Finish hands them to the bar processor as one undo step; tapping changes the
// bars through the bar processor inside one outer edit.
// All times are sample positions at 22050 samples per second. Window thread only.
#pragma once

#include "editor/model/NoteOperations.h"

#include <cstdint>

class TBarProcessor;

class TNEBarOperation : public TNEOperation {
public:
    // Empties both active-bar slots.
    explicit TNEBarOperation(TNECurrentState* state);
    // Puts the bars at the press (the one ending at or containing it, the one starting at it) into
    // the slots and marks them dragged.
    bool Start() override;
    bool Apply() override { return true; }
    // Commits the slots unless the line was let go outside the document's visible part.
    void Finish() override;

    bool IsCancelled() const { return Cancelled; }

protected:
    using TSlot = TNECurrentState::TActiveBar;
    // Resets the copy's beats for its span, keeping the beats of the dragged bar where they fit.
    virtual void FitActiveBar(TSlot& slot);
    // Five pixels in samples.
    int32_t GetSnapDistance() const;
    TSlot& Left() const { return State->ActiveBars.Left; }
    TSlot& Right() const { return State->ActiveBars.Right; }
    static bool InUse(const TSlot& slot) { return slot.Copy.Active; }
    static void Use(TSlot& slot, bool on) { slot.Copy.Active = on; }

    TBars* Bars;
    bool Cancelled = false;
    int32_t StartTime = 0;
};

// Drags the bar line at the press; a release past a neighbouring bar's limit merges the two bars.
class TMoveBar_BarOperation : public TNEBarOperation {
public:
    using TNEBarOperation::TNEBarOperation;
    bool Start() override;
    bool Apply() override;
    void Finish() override;

protected:
    int32_t LeftLimit = 0;
    int32_t RightLimit = 0;
    bool HasRight = false;
    int32_t LineTime = 0;
    int32_t Offset = 0;
};

// The Shift drag: the beats of both bars are spread evenly over their new spans.
class TMoveBarProportionally_BarOperation : public TMoveBar_BarOperation {
public:
    using TMoveBar_BarOperation::TMoveBar_BarOperation;

protected:
    void FitActiveBar(TSlot& slot) override;
};

// Drags one beat inside its bar, keeping a minimal beat length to its neighbours.
class TMoveBeat_BarOperation : public TNEBarOperation {
public:
    using TNEBarOperation::TNEBarOperation;
    bool Start() override;
    bool Apply() override;

private:
    int32_t BeatIndex = -1;
    int32_t MinTime = 0, MaxTime = 0;
    int32_t Offset = 0;
};

// "Insert Bar": splits the bar at the press, or adds a bar before the first, after the last, in a
// gap between two bars, or a default bar into an empty grid.
class TInsertBar_BarOperation : public TNEBarOperation {
public:
    using TNEBarOperation::TNEBarOperation;
    bool Start() override;
};

// "Delete Bar": merges the bars on both sides of the line, or deletes an outer bar.
class TDeleteBar_BarOperation : public TNEBarOperation {
public:
    using TNEBarOperation::TNEBarOperation;
    bool Start() override;
};

// Tapping: each tap becomes a bar line; all taps from Start to Finish are one undo step.
class TTapBar_BarOperation : public TNEBarOperation {
public:
    TTapBar_BarOperation(TNECurrentState* state, TBarProcessor* processor);
    bool Start() override;
    void Finish() override;
    void AddTap(int32_t time);

private:
    int32_t LastTap = 0;
    bool FirstTap = true;
    TBarProcessor* Processor;
};
