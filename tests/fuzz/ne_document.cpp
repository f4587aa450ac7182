// Feeds arbitrary bytes to the readers of the note-editor document: its binary record (old "hNEData"
// form or "bXML"), its XML text, the properties record, and a file opened the way the program opens
// one. Whatever is read must keep the notes' index consistent, hold no note that ends before it
// begins (such a document is refused, as is a negative length), be writable and readable again, and
// survive a delete, undo and redo through the editor model and a length cut with the notes selected.
// A file holding an old record of a newer version is refused as newer, not as damaged.
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "foundation/Streams.h"
#include "tests/editor/model/NEFakeView.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

static void Exercise(TPtr<TNEData>& doc)
{
    if (!doc->Notes || !doc->Notes->CheckIndex())
        std::abort();
    TNoteArray read;
    doc->Notes->GetAllNotes(read);
    for (const TNote* note : read)
        if (note->GetEnd() < note->GetBegin())
            std::abort();
    const std::string text = doc->GetXMLString();
    TNEData again;
    again.FromXMLString(text);
    if (again.Notes->GetNoteCount() != doc->Notes->GetNoteCount() || again.TotalLength != doc->TotalLength)
        std::abort();

    // Select every note, delete them, undo and redo.
    TFakeView view;
    TNEEditorModel model(&view, doc);
    view.Model = &model;
    model.State.CursorReader = &view;
    TNoteArray notes;
    doc->Notes->GetAllNotes(notes);
    if (notes.size() > 2000)
        notes.resize(2000);
    model.Selection.AddNotes(notes);
    TNEDelete_Operation del(&model.State);
    del.Apply();
    del.Finish();
    model.UndoManager.Undo();
    model.UndoManager.Redo();
    model.UndoManager.Undo();
    if (!doc->Notes->CheckIndex())
        std::abort();

    // Halve the length with the notes selected, one of them hit and the rest in view: the cut must
    // release all of them.
    doc->Notes->GetAllNotes(notes);
    if (notes.size() > 2000)
        notes.resize(2000);
    model.Selection.AddNotes(notes);
    model.State.HitNote = notes.empty() ? nullptr : notes.back();
    model.State.UpdateVisibleNotes();
    model.SetTotalLength(doc->TotalLength / 2);
    if (model.UndoManager.CanUndo() || model.Selection.GetCount() != 0)
        std::abort();
    doc->FitTotalLength();
    if (!doc->Notes->CheckIndex())
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Spectral data inside a document may name its audio source.
    static const bool registered = (RegisterAudioDocumentKind(), RegisterNoteEditorDocumentKind(), true);
    (void)registered;
    const uint8_t mode = data[0] % 4;
    TByteVector bytes(data + 1, data + size);
    TPtr<TNEData> doc = TPtr<TNEData>::New();
    if (mode == 3) {
        const std::string path = WriteFuzzFile(data + 1, size - 1, "zne");
        const bool newer = bytes.size() >= 11 && std::memcmp(bytes.data(), "hNEData", 7) == 0 &&
            (bytes[7] != 0 || bytes[8] != 0 || bytes[9] != 0 || bytes[10] > 2);
        try {
            doc = LoadNEData(path);
        } catch (const std::exception& e) {
            std::remove(path.c_str());
            // The message names the file after the reason.
            if (newer != (std::string(e.what()).rfind("Cannot read file: newer or incompatible file format.", 0) == 0))
                std::abort();
            return 0;
        }
        std::remove(path.c_str());
        if (newer)
            std::abort();
        try {
            Exercise(doc);
        } catch (const std::exception&) {
        }
        return 0;
    }
    try {
        if (mode == 0) {
            TMemStream in(bytes);
            doc->ReadBinary(in);
        } else if (mode == 1) {
            doc->FromXMLString(std::string(bytes.begin(), bytes.end()));
        } else {
            TMemStream in(bytes);
            TNEProperties properties;
            properties.ReadBinary(in);
            properties.SetTrackSolo(1, true);
            properties.GetXMLString();
            return 0;
        }
    } catch (const std::exception&) {
        // A failed read leaves the document as it was: a new, empty one.
        if (doc->Notes || doc->TotalLength != 0)
            std::abort();
        return 0;
    }
    try {
        Exercise(doc);
    } catch (const std::exception&) {
    }
    return 0;
}
