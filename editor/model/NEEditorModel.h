// What a note-editor window owns of the model: the undo manager, the selection group, the editor
// state and the note processor, wired to each other and to a document. Every change of the
// selection's members, whichever road made it, reaches the view as the new number of selected notes.
#pragma once

#include "editor/model/BarProcessor.h"
#include "editor/model/NECurrentState.h"
#include "editor/model/NoteGroup.h"
#include "editor/model/NoteProcessor.h"
#include "editor/model/UndoStack.h"

class TNEEditorModel {
public:
    TNEEditorModel(INEView* view, const TPtr<TNEData>& document)
        : State(view, &Selection), NoteProcessor(&Selection, &State, &UndoManager),
          BarProcessor(nullptr, &State, &UndoManager)
    {
        State.SetNoteProcessor(&NoteProcessor);
        State.SetBarProcessor(&BarProcessor);
        Selection.SetChangeHandler([this] {
            if (INEView* view = State.GetView())
                view->ShowSelectedCount(Selection.GetCount());
        });
        SetDocument(document);
    }
    ~TNEEditorModel() { Selection.SetChangeHandler({}); }
    TNEEditorModel(const TNEEditorModel&) = delete;
    TNEEditorModel& operator=(const TNEEditorModel&) = delete;

    void SetDocument(const TPtr<TNEData>& document)
    {
        Selection.Clear();
        State.SetDocument(document);
        NoteProcessor.SetNotes(document ? document->Notes : TPtr<TNotes>());
        BarProcessor.SetBars(document && document->Notes ? &document->Notes->Bars : nullptr);
        UndoManager.Clear();
    }
    // Forgets every step (used when the document is shortened).
    void ClearUndoHistory()
    {
        UndoManager.Clear();
        NoteProcessor.Clear();
        BarProcessor.Clear();
    }

    // The edit-length command: the document takes the new length, and a shorter one cuts the notes
    // and bars beyond it. Everything that may name a note or bar of the document (the selection, the
    // hit note, the notes in view, the dragged bars) lets go of it before the cut; a shortening
    // cannot be undone, so it forgets every step afterwards. The document is marked unsaved.
    void SetTotalLength(uint32_t length)
    {
        const TPtr<TNEData>& document = State.GetDocument();
        const bool shortening = document && length < document->TotalLength;
        Selection.Clear();
        State.HitNote = nullptr;
        State.VisibleNotes.clear();
        State.ClearActiveBars();
        if (document) {
            document->SetTotalLength(length, true);
            document->MarkUnsaved();
        }
        if (shortening)
            ClearUndoHistory();
        State.TotalLength = length;
        State.UpdateVisibleNotes();
    }

    TUndoManager UndoManager;
    TNoteGroup Selection;
    TNECurrentState State;
    TNoteProcessor NoteProcessor;
    TBarProcessor BarProcessor;
};
