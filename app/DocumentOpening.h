// The one road that opens a file or document data in the window of its kind. A file path is made
// full, a window already showing the same file comes to the front, the file is classified, loaded as
// an audio, MIDI or note-editor document and opened in its window. Only one audio window is open at
// a time: every audio document passes the one-audio-window rule on the way.
//
// The loaders, window openers and the rule are hooks the program fills at start-up (tests fill them
// with fakes). An empty hook refuses its kind as of an unknown type.
#pragma once

#include "foundation/FileCheck.h"
#include "foundation/FileInfo.h"
#include "foundation/Ptr.h"
#include "model/WinData.h"

#include <functional>
#include <string>

class TMDIChild;

struct TDocumentRoad {
    // Whether the path is a regular file that can be read (CheckReadableFile when empty).
    std::function<TFileCheck(const std::string& path)> CheckFile;
    // The window already showing the file (see SameFilePath), or null.
    std::function<TMDIChild*(const std::string& path)> FindWindowByFile;
    std::function<void(TMDIChild* window)> BringWindowToFront;
    // The file's type code (hFileInfo); the real classification when empty.
    std::function<hFileInfo(const std::string& path)> Classify;
    // When an audio window is open: asks or closes it (option "Close Previous Wave"). True when no
    // audio window is left.
    std::function<bool()> CloseAudioWindowIfAllowed;
    // Loaders: each returns the document data of the file or throws with the reader's text.
    std::function<TPtr<TWinData>(const std::string&path)> LoadAudio, LoadMidi, LoadNoteEditor;
    // Makes sure an audio document has its source open; false when it has none afterwards.
    std::function<bool(const TPtr<TWinData>& document)> LoadAudioSource;
    // Window openers: create, open and show the window of the document; throw on failure.
    std::function<void(const TPtr<TWinData>&document)> OpenWaveWindow, OpenMidiWindow, OpenNoteEditorWindow;
    // The notice that the decoder of Windows Media audio is missing (the reader's text "To MS").
    std::function<void()> ShowWMFDialog;
};

// The program's road (empty until the program fills it).
TDocumentRoad& GetDocumentRoad();

// Opens the file in the window of its kind and reports every error itself, under "Error opening
// file" (the program's document opener, see SetDocumentOpener). Every message about the file names
// it (see TBoxFileScope).
void OpenDocumentFileByKind(const std::string& path);

// Opens the window for document data by its kind: audio (nothing when it has a window already; the
// one-audio-window rule first), MIDI, note-editor document. Throws runtime_error for null data,
// spectral data ("GS files are no longer supported.") and unknown kinds.
void OpenDocumentWindow(const TPtr<TWinData>& document);

// OpenDocumentWindow, or the note-editor window opener, with every error shown under "MIDI Window
// Error" or "Note Editor Window Error"; nothing is passed on.
void ShowDocumentWindow(const TPtr<TWinData>& document);
void ShowNoteEditorDocument(const TPtr<TWinData>& document);
