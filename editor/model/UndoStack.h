// Undo processors and the undo manager of the note editor. Every kind of undoable change keeps its
// own history in a processor (the note processor for notes, the bar processor for bars); each step a
// processor records is reported to its owner, the undo manager, which keeps the order of steps across
// processors and asks the right processor to undo or redo its own latest step.
//
// TUndoStack<T> is the generic history of records of type T: separator, records of a step,
// separator, records of the next step, ... The current position always rests on a separator
// between calls. T names its separator through TUndoSeparator<T>.
#pragma once

#include <cstddef>
#include <vector>

// The common interface of undo processors.
class TUndoBase {
public:
    virtual ~TUndoBase() = default;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Whether the change of the next undo (redo) step lies in the editor's view.
    virtual bool IsUndoVisible() const { return true; }
    virtual bool IsRedoVisible() const { return true; }
    // Scrolls the editor to the change of the next undo (redo) step.
    virtual void FocusUndo() {}
    virtual void FocusRedo() {}
};

// An undo processor reports every step it records to its owner (none for the manager itself).
class TUndoProcessor : public TUndoBase {
public:
    explicit TUndoProcessor(TUndoProcessor* owner = nullptr) : Owner(owner) {}

    // Passes the report on to the owner; does nothing without one.
    virtual void StepAdded(TUndoProcessor* processor)
    {
        if (Owner)
            Owner->StepAdded(processor);
    }

    TUndoProcessor* GetOwner() const { return Owner; }

protected:
    TUndoProcessor* Owner;
};

// The separator of a record type: Make gives the empty record, Is tells a separator.
template <class T> struct TUndoSeparator;

template <class T> class TUndoStack : public TUndoProcessor {
public:
    using TSeparator = TUndoSeparator<T>;

    // The history is one separator and current stands on it.
    explicit TUndoStack(TUndoProcessor* owner = nullptr) : TUndoProcessor(owner) { Push(TSeparator::Make()); }

    // Appends the record after the current one, dropping the redo tail, unless both it and the
    // current record are separators; afterwards current is the last record.
    void Push(const T& record)
    {
        if (!Records.empty() && TSeparator::Is(record) && TSeparator::Is(Records[Current]))
            return;
        if (!Records.empty())
            Records.erase(Records.begin() + std::ptrdiff_t(Current) + 1, Records.end());
        Records.push_back(record);
        Current = Records.size() - 1;
    }

    // Forgets every record: the history is one separator again.
    void Clear()
    {
        Records.clear();
        Current = 0;
        GroupOpen = false;
        Push(TSeparator::Make());
    }

    // Opens a group. The redo tail goes only with the first record pushed: a change that records
    // nothing leaves the steps to redo (which the owner still offers) as they were.
    void BeginGroup()
    {
        GroupOpen = true;
        GroupStart = Current;
    }

    // Closes the group; when records were pushed since it began, reports the step to the owner and
    // ends it with a separator.
    virtual void EndGroup()
    {
        if (Current != GroupStart) {
            StepAdded(this);
            Current = Records.size() - 1;
            Push(TSeparator::Make());
        }
        GroupOpen = false;
    }

    bool CanUndo() const override { return IsSeparator(Current) && Current != 0; }
    bool CanRedo() const override { return IsSeparator(Current) && Current + 1 != Records.size(); }

    bool IsGroupOpen() const { return GroupOpen; }
    const std::vector<T>& GetRecords() const { return Records; }
    std::size_t GetCurrent() const { return Current; }

protected:
    bool IsSeparator(std::size_t position) const
    {
        return position < Records.size() && TSeparator::Is(Records[position]);
    }

    // Walks back over one step, calling action on each of its records (latest first).
    template <class F> void UndoWalk(F&& action)
    {
        if (!CanUndo())
            return;
        while (Current > 0) {
            --Current;
            if (TSeparator::Is(Records[Current]))
                return;
            action(Records[Current]);
        }
    }

    // Walks forward over one step, calling action on each of its records (earliest first).
    template <class F> void RedoWalk(F&& action)
    {
        if (!CanRedo())
            return;
        while (Current + 1 < Records.size()) {
            ++Current;
            if (TSeparator::Is(Records[Current]))
                return;
            action(Records[Current]);
        }
    }

    bool GroupOpen = false;
    std::vector<T> Records;
    std::size_t Current = 0;
    std::size_t GroupStart = 0;
};

// One step of the manager: the processor that recorded it; null is the separator.
using TUndoManagerOperation = TUndoProcessor*;

template <> struct TUndoSeparator<TUndoManagerOperation> {
    static TUndoManagerOperation Make() { return nullptr; }
    static bool Is(TUndoManagerOperation record) { return record == nullptr; }
};

// Puts the steps of all processors of an editor into one order.
class TUndoManager : public TUndoStack<TUndoManagerOperation> {
public:
    TUndoManager() : TUndoStack<TUndoManagerOperation>(nullptr) {}

    void Undo() override;
    void Redo() override;
    // True when every processor of the next undo (redo) step reports its change visible; false when
    // there is no such step.
    bool IsUndoVisible() const override;
    bool IsRedoVisible() const override;
    void FocusUndo() override;
    void FocusRedo() override;
    // Records one step made by the processor: drops the redo tail, appends [processor] + separator.
    void StepAdded(TUndoProcessor* processor) override;
    // Makes the processor's latest step part of the manager's latest step, so that one undo takes
    // back both (the processor's step first); a new step of its own when there is none to join.
    void JoinLatestStep(TUndoProcessor* processor);
    // Closes the group without reporting (the manager reports nothing of its own).
    void EndGroup() override;
};
