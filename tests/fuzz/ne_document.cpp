// Feeds arbitrary bytes to the readers of the note-editor document: its binary record (old "hNEData"
// form or "bXML"), its XML text, the properties record, and a document file on disk (read as the
// program opens one: the binary record through LoadSerialFromFile, else the XML file). Whatever is read must keep the
// notes' index consistent, be writable and readable again, and survive a length cut and a delete, undo and redo through
// the editor model.
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "foundation/Streams.h"
#include "tests/editor/model/NEFakeView.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

static void Exercise(TPtr<TNEData>& doc)
{
    if (!doc->Notes || !doc->Notes->CheckIndex())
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

    model.ClearUndoHistory();
    model.Selection.Clear();
    doc->SetTotalLength(doc->TotalLength / 2, true);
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
    try {
        if (mode == 0) {
            TMemStream in(bytes);
            doc->ReadBinary(in);
        } else if (mode == 1) {
            doc->FromXMLString(std::string(bytes.begin(), bytes.end()));
        } else if (mode == 3) {
            doc = LoadNEData(WriteFuzzFile(data + 1, size - 1, "zne"));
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
