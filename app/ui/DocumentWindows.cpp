#include "app/ui/DocumentWindows.h"

#include "app/DocumentOpening.h"
#include "app/Startup.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ShellWindows.h"
#include "app/ui/WaveChild.h"
#include "audio/WavData.h"
#include "audio/ui/WMFDialog.h"
#include "editor/model/NEData.h"
#include "editor/window/ui/NoteEditor.h"
#include "model/MidData.h"
#include "model/MidiReader.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "model/ZarnState.h"

#include <stdexcept>

void ShowWMFDialog()
{
    TWMFDialog dialog(GetMainForm());
    TranslateWMFDialog(dialog);
    dialog.exec();
}

namespace {

// What the import of a MIDI file changed to fit the note model (notes moved into its keys, a time
// signature refused) is named once the file is read, so that the user knows why the notes sound in
// another octave or the bars differ from the file's.
void ShowMidiImportReport(const TMidiImportReport& report)
{
    const std::string text = DescribeMidiImport(report);
    if (!text.empty())
        ShowMessageText(TranslateText("MIDI Import", 13020), text.c_str());
}

} // namespace

void WireDocumentRoad()
{
    TDocumentRoad& road = GetDocumentRoad();
    road.FindWindowByFile = [](const std::string& path) {
        return GetZarnState() ? GetZarnState()->FindWindowByFile(path) : nullptr;
    };
    road.BringWindowToFront = [](TMDIChild* window) { BringWindowToFront(window); };
    road.Classify = {};
    road.CloseAudioWindowIfAllowed = &CloseAudioWindowIfAllowed;
    road.LoadAudio = [](const std::string& path) {
        TPtr<TWavData> document;
        TWavData::Open(path, document, false);
        return TPtr<TWinData>(document);
    };
    road.LoadMidi = [](const std::string& path) {
        TMidiImportReport report;
        TPtr<TWinData> document(TMidData::LoadMidiFile(path, &report));
        ShowMidiImportReport(report);
        return document;
    };
    road.LoadNoteEditor = [](const std::string& path) {
        TMidiImportReport report;
        // Read for the editor window, which it leaves room for.
        TPtr<TWinData> document(LoadNEData(path, &report, &TNoteEditor::WindowMemory));
        ShowMidiImportReport(report);
        return document;
    };
    road.LoadAudioSource = [](const TPtr<TWinData>& document) {
        TPtr<TWavData> audio = DynamicPtrCast<TWavData>(document);
        if (audio.IsEmpty())
            return false;
        audio->LoadSource();
        return !audio->Source.IsEmpty();
    };
    road.OpenWaveWindow = [](const TPtr<TWinData>& document) { OpenWaveDocument(DynamicPtrCast<TWavData>(document)); };
    road.OpenMidiWindow = [](const TPtr<TWinData>& document) { OpenMidiDocument(document); };
    road.OpenNoteEditorWindow = [](const TPtr<TWinData>& document) { OpenNoteEditorWindow(document); };
    road.ShowWMFDialog = &ShowWMFDialog;
    SetDocumentOpener(&OpenDocumentFileByKind);
}
