// How the note editor's selection is made: the selection filter (up to seven criteria, each with a
// range and a "not" switch, in the modes select, add and narrow), the rubber-band rectangle (free,
// whole rows from the piano keys, whole columns from the time ruler) and the plain commands (all,
// none, invert, the note under the cursor, bringing the selection into view). They work on the
// window's selection group and editor state; the window calls them from its actions and mouse
// handlers and draws the rectangle it reads back. Window thread only.
#pragma once

#include "editor/model/NECurrentState.h"
#include "editor/model/NEDialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One test on one note value: passes when Lower <= value <= Upper, or outside that range when
// Negative.
class FilterCriterion {
public:
    FilterCriterion(bool negative, int32_t lower, int32_t upper) : Negative(negative), Lower(lower), Upper(upper) {}
    virtual ~FilterCriterion() = default;
    virtual int32_t Value(const TSimpleNote& note) const = 0;
    virtual bool Less(const TSimpleNote& a, const TSimpleNote& b) const { return Value(a) < Value(b); }
    bool Passes(const TSimpleNote& note) const
    {
        const int32_t v = Value(note);
        return (Lower <= v && v <= Upper) != Negative;
    }

    bool Negative;
    int32_t Lower, Upper;
};

// A byte value of a note (taken modulo 256).
class ubFilterCriterion : public FilterCriterion {
public:
    using TGet = std::function<int(const TSimpleNote&)>;
    ubFilterCriterion(TGet get, bool negative, int32_t lower, int32_t upper)
        : FilterCriterion(negative, lower, upper), Get(std::move(get))
    {
    }
    int32_t Value(const TSimpleNote& note) const override { return int32_t(uint8_t(Get(note))); }

private:
    TGet Get;
};

// An unsigned 32-bit value of a note.
class ulFilterCriterion : public FilterCriterion {
public:
    using TGet = std::function<uint32_t(const TSimpleNote&)>;
    ulFilterCriterion(TGet get, bool negative, int32_t lower, int32_t upper)
        : FilterCriterion(negative, lower, upper), Get(std::move(get))
    {
    }
    int32_t Value(const TSimpleNote& note) const override { return int32_t(Get(note)); }

private:
    TGet Get;
};

using TFilterStack = std::vector<std::unique_ptr<FilterCriterion>>;

// Narrows the list by the criteria from the top of the stack down (they combine with "and"); false
// when the list became empty, true when the stack was used up with notes left.
bool FilterNotes(TNoteArray& notes, TFilterStack& stack);

class TNESelectionCommands {
public:
    enum TRectMode { Free, WholeRows, WholeColumns };
    // The rubber band in pixels of the main view; Width and Height are negative for a rectangle
    // dragged leftwards or upwards.
    struct TRect {
        int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    };

    TNESelectionCommands(TNECurrentState* state, INEDialogs* dialogs);

    // The filter command: runs the dialog on the settings, then applies them.
    void RunSelectionFilter(NENoteFilterSettings& settings);
    // True when the selection ends up not empty; otherwise shows "Nothing is selected." (when there
    // was something to do).
    bool ApplySelectionFilter(const NENoteFilterSettings& settings);

    void BeginSelectionRect(int32_t x, int32_t y);
    void UpdateSelectionRect(int32_t x, int32_t y, bool clampX, bool clampY);
    void RefreshSelectionRect();
    // True when notes were selected.
    bool EndSelectionRect();

    void SelectAll();
    void ResetSelection();
    void InvertSelection();
    void SelectHitNote();
    void AddHitNoteToSelection();
    void FocusFirstSelected();
    void FocusLastSelected();
    void FocusSelection();
    void SelectionChanged();

    // Set by the mouse handler before BeginSelectionRect; free again after each rectangle.
    TRectMode StartMode = Free;
    // The editor's selection mode: add to the selection (else replace it).
    bool AddMode = false;
    bool IsRubberBandActive() const { return RubberBand; }
    const TRect& GetRect() const { return Rect; }

private:
    TNoteGroup& Group() const { return *State->GetSelection(); }
    int32_t RowTop(int32_t key) const;

    TNECurrentState* State;
    INEDialogs* Dialogs;
    bool RubberBand = false;
    int32_t AnchorTime = 0, AnchorKey = 0;
    int32_t LastX = 0, LastY = 0;
    TRect Rect;
};
