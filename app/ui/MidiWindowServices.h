// What the MIDI document window needs of windows built elsewhere: the audio window (Sync Play,
// opening the associated audio), the composition analysis dialog, the note editor and its transpose
// and instrument dialogs. The program fills the hooks at start-up; tests fill them with fakes. An
// empty audio-window hook means there is no audio window; an empty dialog hook uses the simple
// dialogs of this program (transpose, instrument) or does nothing (analysis, note editor).
#pragma once

#include "app/ui/MDIChild.h"
#include "foundation/Ptr.h"

#include <functional>

class TFeatures;
class TGSData;
class TNotes;

struct TMidiWindowServices {
    // The audio window of the spectral data's source audio, opened when needed; keepFront leaves the
    // active window in front. Null when there is none. Throws what opening throws.
    std::function<TMDIChild*(const TPtr<TGSData>& data, bool keepFront)> OpenSourceWaveWindow;
    // Audio-window forwarders. They throw the player's errors, which Sync Play reports once.
    std::function<void(TMDIChild* wave)> StopAndPauseWaveWindow;
    std::function<void(TMDIChild* wave, int begin, int end)> SelectWaveRangeAndPause;
    std::function<void(TMDIChild* wave, IWaveWindowListener* listener)> PlayWaveWindow;
    std::function<void(TMDIChild* wave)> StopWaveWindow;
    // Takes the listener back from the audio window, which keeps it after it stops; a MIDI window
    // that goes away calls this so that no listener of it is left behind.
    std::function<void(IWaveWindowListener* listener)> DetachWaveWindowListener;
    // The shared audio player's position in samples at 22050 Hz.
    std::function<int()> GetWavePlayerPosition;

    // The audio file chosen to associate, pre-filled with the path; "" when cancelled. Empty: the
    // main window's "Open Original File" dialog.
    std::function<std::string(const std::string& path)> BrowseOriginalAudioFile;

    // The composition analysis dialog (features or none, notes); true when it changed something.
    std::function<bool(const TPtr<TFeatures>& features, const TPtr<TNotes>& notes)> ShowFeatures;
    // Opens the note editor on a MIDI window's data.
    std::function<void(TMDIChild* midiWindow)> OpenNoteEditorFromMidiWindow;
    // The note editor's dialogs: a semitone shift (starting at 0), a programme 0..127 or 128
    // ("<Undefined>"). True on OK.
    std::function<bool(int& shift)> ExecuteTransposeDialog;
    std::function<bool(int& programme)> ExecuteInstrumentDialog;
};

TMidiWindowServices& GetMidiWindowServices();

// The simple stand-ins used while the note editor's dialogs are not installed.
bool RunSimpleTransposeDialog(int& shift);
bool RunSimpleInstrumentDialog(int& programme);
