#include "app/DocumentOpening.h"

#include "audio/FileCDA.h"
#include "foundation/FileCheck.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"

#include <stdexcept>

namespace {

[[noreturn]] void ThrowText(const char* text, int id)
{
    throw std::runtime_error(TranslateText(text, id));
}

[[noreturn]] void ThrowUnknownType()
{
    ThrowText("Unknown file type", 10495);
}

[[noreturn]] void ThrowGS()
{
    ThrowText("GS files are no longer supported.", 10496);
}

TPtr<TWinData> Load(const std::function<TPtr<TWinData>(const std::string&)>& loader, const std::string& path)
{
    if (!loader)
        ThrowUnknownType();
    return loader(path);
}

// The one-audio-window rule: true when no audio window is left. Its question is about the open
// window's file, so it names no file that is being opened.
bool AudioWindowClosed(const TDocumentRoad& road)
{
    const TBoxFileScope aboutNoFile("");
    return !road.CloseAudioWindowIfAllowed || road.CloseAudioWindowIfAllowed();
}

// Runs the step and shows what it throws under the caption.
template <class Step> void Reported(const char* caption, Step step)
{
    try {
        step();
    } catch (const std::exception& error) {
        ShowExceptionBox(caption, error);
    } catch (...) {
        ShowUnknownError(caption);
    }
}

} // namespace

TDocumentRoad& GetDocumentRoad()
{
    static TDocumentRoad road;
    return road;
}

void OpenDocumentFileByKind(const std::string& givenPath)
{
    const TDocumentRoad& road = GetDocumentRoad();
    const std::string path = GetLongFullPath(givenPath);
    const char* caption = TranslateText("Error opening file", 10500);
    // Every message about the file names it (its check, reading and the failure), whichever road
    // the file came by; the question about the audio window already open is about that window's
    // file, not this one.
    const TBoxFileScope naming(path);
    try {
        if (TMDIChild* open = road.FindWindowByFile ? road.FindWindowByFile(path) : nullptr) {
            if (road.BringWindowToFront)
                road.BringWindowToFront(open);
            return;
        }
        // A CD track path ("<device>/TrackNN.cda") is no file, and opens all the same. Anything else
        // must be a regular file that can be read before any reader opens it.
        if (!TFileCDA::IsVirtualTrackPath(path)) {
            const TFileCheck check = road.CheckFile ? road.CheckFile(path) : CheckReadableFile(path);
            if (check != TFileCheck::Readable)
                throw std::runtime_error(FileCheckText(check));
        }
        const hFileInfo info = road.Classify ? road.Classify(path) : hFileInfo(path);
        TPtr<TWinData> document;
        switch (info.Type) {
        case hftWAV:
        case hftMPEG:
        case hftCDA:
        case hftAIFF:
        case hftWMA:
            if (!AudioWindowClosed(road))
                return;
            document = Load(road.LoadAudio, path);
            break;
        case hftMIDI:
            document = Load(road.LoadMidi, path);
            break;
        case hftZNE:
            document = Load(road.LoadNoteEditor, path);
            break;
        case hftGS:
            ThrowGS();
        case hftBadWMA:
            throw std::runtime_error(info.Message);
        default:
            if (info.NoAudio || info.Refused)
                throw std::runtime_error(info.Message);
            ThrowUnknownType();
        }
        if (document.IsEmpty())
            ThrowUnknownType();
        // What the window says while it opens (its devices, the one-audio-window question) is about
        // no file being read; a failure still comes back here and names the file.
        const TBoxFileScope windowsOwn("");
        OpenDocumentWindow(document);
    } catch (const std::exception& error) {
        // The audio reader's signal that the Windows Media decoder is missing.
        if (std::string(error.what()) == "To MS") {
            if (road.ShowWMFDialog)
                road.ShowWMFDialog();
            return;
        }
        ShowExceptionBox(caption, error);
    } catch (...) {
        ShowUnknownError(caption);
    }
}

void OpenDocumentWindow(const TPtr<TWinData>& document)
{
    const TDocumentRoad& road = GetDocumentRoad();
    if (document.IsEmpty())
        throw std::runtime_error("Internal error. No data.");
    const auto open = [&document](const std::function<void(const TPtr<TWinData>&)>& opener) {
        if (!opener)
            throw std::runtime_error("Internal error. Unknown data type.");
        opener(document);
    };
    switch (document->GetDataType()) {
    case WINDATA_AUDIO:
        if (document->Window)
            return;
        if (road.LoadAudioSource && !road.LoadAudioSource(document))
            return;
        if (!AudioWindowClosed(road))
            return;
        open(road.OpenWaveWindow);
        return;
    case WINDATA_MIDI:
        open(road.OpenMidiWindow);
        return;
    case WINDATA_SPECTRAL:
        ThrowGS();
    case WINDATA_NOTE_EDITOR:
        open(road.OpenNoteEditorWindow);
        return;
    default:
        throw std::runtime_error("Internal error. Unknown data type.");
    }
}

void ShowDocumentWindow(const TPtr<TWinData>& document)
{
    Reported(TranslateText("MIDI Window Error", 10475), [&] { OpenDocumentWindow(document); });
}

void ShowNoteEditorDocument(const TPtr<TWinData>& document)
{
    Reported(TranslateText("Note Editor Window Error", 11461), [&] {
        const auto& opener = GetDocumentRoad().OpenNoteEditorWindow;
        if (document.IsEmpty() || document->GetDataType() != WINDATA_NOTE_EDITOR || !opener)
            throw std::runtime_error("Internal error. Unknown data type.");
        opener(document);
    });
}
