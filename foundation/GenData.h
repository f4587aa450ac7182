// zGenData: the general options (what is saved and asked, devices, latencies, temporary files, note
// naming, the start-up wizard and the note editor's options). Stored in the "Options" store value and
// in "zarn.cfg"; binary form only.
#pragma once

#include "foundation/Serial.h"

#include <string>

// The nine stave-view flags of the note editor.
struct TNoteEditorViewFlags {
    bool StaffShown = true;
    unsigned char StavePosition = 0; // 0 below ("Down"), 1 above ("Up"), 2 "Floating", 3 hidden
    bool TrebleStaff = true;         // "Treble": this on, BassStaff off; "Bass": the reverse; "Both"
    bool BassStaff = true;
    bool ShowBrace = true; // "Accolade"
    bool ShowClef = true;
    bool ShowKey = true;        // "Tonality"
    bool ShowMetre = true;      // "Meter"
    bool ShowDrumNotes = false; // "Notes on Channel 10 (drums)"
};

// The note editor's options, copied as a whole by the option dialogs.
struct TNoteEditorOptions {
    bool FocusOnUndoRedo = true;
    bool FocusOnMassSelection = false;
    bool FocusOnCut = false;
    bool FocusBeforeOperation = true;
    bool FocusOnSelectionStart = true; // off: focus on the selection's centre
    bool AddToSelection = false;       // off: new selections replace the old one
    bool HideEmptyTracks = false;
    bool LoopPlayback = false;
    int SlowPlaybackPercent = 50; // 5..400
    bool BarMetronome = true;
    bool ShowBarGrid = true;
    bool ShowBarsOnTimeRuler = false;
    bool LargeIcons = false;
    bool TrackEditorVisible = true;
    bool NoteMapVisible = true;
    int NewCompositionLength = 30; // seconds of a new empty composition
    bool ThickNoteBorder = false;
    bool ShowSpectralBackground = true;
    bool TimeRulerVisible = true;
    int EditorValue = 32; // kept for the note editor
    bool ShowNoteCaptions = true;
    bool TipsVisible = true;
    bool Background3D = false; // stored from record version 4 on
    TNoteEditorViewFlags View;
};

void InitNoteEditorOptions(TNoteEditorOptions& options);
void InitNoteEditorViewFlags(TNoteEditorViewFlags& flags);

// The names under which the options keep the default devices (index 0 of the device lists, shown
// translated): untranslated, so that stored options mean the same device in every language.
inline constexpr const char* WaveMapperStoredName = "Wave Mapper";
inline constexpr const char* MidiMapperStoredName = "MIDI Mapper";

class zGenData : public TSerial {
public:
    // Every default; the device names are the mappers' stored names.
    zGenData();

    // Replaces a device name that is the mapper's translated name (as the device lists show it) by
    // the mapper's stored name.
    void KeepDeviceNamesLanguageFree();

    // Reads versions 0 to 4 of the record. Members the record lacks keep their current values; a
    // failed read leaves the object as it was.
    void ReadBinary(TBaseStream& stream) override;
    // Writes version 4.
    void WriteBinary(TBaseStream& stream) const override;

    bool SaveOptionsOnExit = true;
    bool SaveSettingsOnExit = false; // recognition settings and equalizer
    bool AskClosePreviousWave = true;
    bool AskSaveWave = true;
    bool AskSaveMIDI = true;
    bool Reserved1 = true;
    bool Reserved2 = false;
    bool OpenNoteEditor = true; // after a transcription
    bool OpenCompositionAnalysis = true;
    bool Reserved3 = true;
    bool LargeIcons = false;
    bool Reserved4 = true;
    bool StartupWizard = true;
    std::string MIDIOutDevice;
    std::string MIDIInDevice;
    std::string WaveOutDevice;
    std::string WaveInDevice;
    bool NeverSendProgramChange = false;
    bool RecordToTempFiles = true;
    bool GrabCDToTempFiles = true;
    bool ExpandToTempFiles = true;
    bool LetterHForSi = true;
    bool Reserved5 = true;
    int WaveLatency = 0; // milliseconds
    int MIDILatency = 0;
    TNoteEditorOptions NoteEditor;
    std::string TempFolder; // empty: the system's
};

// The program-wide general options, built with their defaults on the first call.
zGenData* GetGenData();
