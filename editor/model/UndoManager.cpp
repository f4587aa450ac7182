/*
 * Keeps one order over the steps of several processors. A record here only names the processor
 * that made a change, with null between steps; Undo and Redo walk one step and have each named
 * processor move its own history, so the two levels must advance together.
 */
#include "editor/model/UndoStack.h"

void TUndoManager::StepAdded(TUndoProcessor* processor)
{
    Records.resize(Current + 1);
    BeginGroup();
    Records.push_back(processor);
    EndGroup();
    TUndoProcessor::StepAdded(this);
}

void TUndoManager::JoinLatestStep(TUndoProcessor* processor)
{
    if (!CanUndo()) {
        StepAdded(processor);
        return;
    }
    // [..., step records, separator]: the processor goes before the separator, the redo tail goes.
    Records.resize(Current + 1);
    // [null, A, null] with Current 2 becomes [null, A, B, null] with Current 3; the walk back then
    // meets B before A.
    Records.insert(Records.begin() + std::ptrdiff_t(Current), processor);
    Current = Records.size() - 1;
}

void TUndoManager::EndGroup()
{
    GroupOpen = false;
    // Current must first move onto the last record: left on the old separator, Push would see two
    // separators in a row and return without closing the step.
    Current = Records.size() - 1;
    Push(nullptr);
}

void TUndoManager::Undo()
{
    UndoWalk([](TUndoProcessor* processor) { processor->Undo(); });
}

void TUndoManager::Redo()
{
    RedoWalk([](TUndoProcessor* processor) { processor->Redo(); });
}

bool TUndoManager::IsUndoVisible() const
{
    if (!CanUndo())
        return false;
    for (std::size_t i = Current; i-- > 0;) {
        if (Records[i] == nullptr)
            return true;
        if (!Records[i]->IsUndoVisible())
            return false;
    }
    return true;
}

bool TUndoManager::IsRedoVisible() const
{
    if (!CanRedo())
        return false;
    for (std::size_t i = Current + 1; i < Records.size(); ++i) {
        if (Records[i] == nullptr)
            return true;
        if (!Records[i]->IsRedoVisible())
            return false;
    }
    return true;
}

void TUndoManager::FocusUndo()
{
    if (!CanUndo())
        return;
    for (std::size_t i = Current; i-- > 0 && Records[i] != nullptr;)
        Records[i]->FocusUndo();
}

void TUndoManager::FocusRedo()
{
    if (!CanRedo())
        return;
    for (std::size_t i = Current + 1; i < Records.size() && Records[i] != nullptr; ++i)
        Records[i]->FocusRedo();
}
