// The bar processor makes every change of a note-editor document's bar grid undoable: the bars, the
// tempo and the metre of the document's notes (TBars) change only through it, and it records each
// change in its history as it applies it. It is the editor's second undo processor beside the note
// processor; both report their steps to the window's undo manager.
//
// Every public change is one undo step, unless an outer edit is open (BeginEdit ... EndGroup, used by
// tap entry), which gathers any number of changes into one step. Undo and redo restore the grid
// exactly: a metre and tempo record keeps both tempi as doubles.
// All times are sample positions at 22050 samples per second. Window thread only.
#pragma once

#include "editor/model/UndoStack.h"
#include "model/Bars.h"

#include <cstdint>

class TNECurrentState;

// One record of the bar processor's history.
struct TBarOperation {
    enum TKind : uint8_t { Separator = 0, Insert = 1, Delete = 2, Modify = 3, MetreAndTempo = 4 };

    uint8_t Kind = Separator;
    TBar Before; // insert and delete: the bar concerned; modify: the bar before the change
    TBar After;  // insert and delete: the same bar; modify: the bar after the change
    uint32_t NewUp = 0, OldUp = 0;
    uint32_t NewDown = 0, OldDown = 0;
    double OldTempo = 0, NewTempo = 0;
};

template <> struct TUndoSeparator<TBarOperation> {
    static TBarOperation Make() { return TBarOperation(); }
    static bool Is(const TBarOperation& record) { return record.Kind == TBarOperation::Separator; }
};

class TBarProcessor : public TUndoStack<TBarOperation> {
public:
    // bars: the bars of the document's notes (without them every change does nothing); state: the
    // editor state that recomputes the document length and forwards the view requests.
    TBarProcessor(TBars* bars, TNECurrentState* state, TUndoProcessor* owner);

    // Another bar set (a new document): the history is cleared.
    void SetBars(TBars* bars);
    TBars* GetBars() const { return Bars; }

    // Primitive records: push the record and apply it, without groups or renumbering.
    void InsertBar(const TBar& bar);
    void DeleteBar(const TBar& bar);
    void ModifyBar(const TBar& before, const TBar& after);

    // One step each (or part of the open edit). InsertBarStep also renumbers the bars and extends the
    // document to the bar's end; DeleteBarStep renumbers.
    void InsertBarStep(const TBar& bar);
    void DeleteBarStep(const TBar& bar);
    // Records and applies a metre and tempo change; a new numerator refits every bar's beats.
    void SetMetreAndTempo(uint32_t up, uint32_t down, double tempo);
    // Inserts default bars over [from, to): whole default bars while more than one and a half are
    // left, then one bar with the rest; nothing when the span is shorter than the minimal bar length
    // for beats. Part of the caller's step.
    void FillBars(uint32_t from, uint32_t to);
    // "Insert Default Bars": fills the gap before the first bar, replaces beatless bars longer than
    // ten seconds, then fills the rest of the document with whole default bars. One step.
    void InsertDefaultBars();
    // "Remove All Barlines": one step.
    void RemoveAllBars();
    // Records the two active-bar slots of the editor state (a bar operation's result); true when
    // either slot changed something.
    bool CommitActiveBars();

    // Opens an outer edit: every change until EndGroup joins one step.
    void BeginEdit();
    // Closes the outer edit and its group.
    void EndGroup() override;

    void Undo() override;
    void Redo() override;
    bool IsUndoVisible() const override;
    bool IsRedoVisible() const override;
    void FocusUndo() override;
    void FocusRedo() override;

    bool IsEditOpen() const { return EditOpen; }

private:
    void StartChange();
    void FinishChange();
    // The one action of undo (redo false) and redo of a record.
    void RunRecord(const TBarOperation& record, bool redo);
    void AfterWalk();
    static int32_t UndoTime(const TBarOperation& record);
    static int32_t RedoTime(const TBarOperation& record);
    bool IsTimeVisible(int32_t time) const;

    TBars* Bars;
    bool EditOpen = false;
    TNECurrentState* State;
    int32_t EndBefore = 0;
};
