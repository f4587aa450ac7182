/*
 * Builds a new document from another window's data, or an empty one, and hands it to
 * OpenDocumentWindow. Both steps run inside Guarded, so a failure in either ends in a message box
 * and the caller gets no exception.
 */
#include "app/ui/NoteEditorEntries.h"

#include "app/DocumentOpening.h"
#include "app/ui/MIDIChild.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "model/MidData.h"

#include <stdexcept>
#include <string>

namespace {

// The work runs before this returns, so a lambda may capture its caller's parameters by reference.
template <class Work> void Guarded(const std::string& caption, Work work)
{
    try {
        work();
    } catch (const std::exception& error) {
        ShowExceptionBox(caption, error);
    } catch (...) {
        ShowUnknownError(caption);
    }
}

// Missing notes become an empty list, so the editor's document never starts from a null pointer.
TPtr<TNotes> CopyOfNotes(const TPtr<TNotes>& notes)
{
    return notes ? CloneNotes(*notes) : TPtr<TNotes>::New();
}

} // namespace

void OpenNoteEditorFromMidiWindow(TMDIChild* midiWindow)
{
    const std::string caption = std::string(TNEPlugin::PluginName) + ' ' + TranslateText("Error", 10315);
    Guarded(caption, [midiWindow] {
        auto* window = dynamic_cast<TMIDIChild*>(midiWindow);
        // The cast gives null for a null window as well as for another kind, so both end in this
        // error.
        if (!window || window->GetMidData().IsEmpty())
            throw std::runtime_error(TranslateText("Invalid data format", 10152));
        const TMidData& midi = *window->GetMidData();
        // Only the notes are cloned here; spectral data and features go on as the window's own
        // pointers.
        OpenDocumentWindow(CreateNEData(midi.GSData, CopyOfNotes(midi.Notes), midi.Features, midi.Name));
    });
}

void OpenMidiWindowFromNoteEditor(const TPtr<TNEData>& document)
{
    Guarded(TranslateText("MIDI Window Error", 10475), [&document] {
        if (document.IsEmpty())
            throw std::runtime_error(TranslateText("Invalid data format", 10152));
        OpenDocumentWindow(TMidData::Create(document->GSData, document->Notes, document->Features, document->Name));
    });
}

void NewNoteEditorDocument()
{
    Guarded(TranslateText("Note Editor Window Error", 11461),
            [] { OpenDocumentWindow(CreateEmptyNEData(GetGenData()->NoteEditor.NewCompositionLength)); });
}
