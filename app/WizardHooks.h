// What the wizards and the batch conversion dialog need of parts of the program built elsewhere: the
// conversion pipeline, the recorder, the equalizer window and the note editor. The program connects
// them at start-up; tests set fakes. A hook left empty makes its step fail with a clear message
// (conversion) or do nothing (refreshing a window).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TWizardHooks {
    // Transcribes the open audio window's document with the general options; the pipeline opens the
    // result window itself. Throws on failure (the caller shows the error).
    std::function<void()> TranscribeWaveWindow;
    // Converts the files one after the other into the folder (MIDI files and/or note-editor
    // documents) with the general options. Throws on failure.
    std::function<void(const std::vector<std::string>& files, const std::string& folder, bool saveMIDI,
                       bool saveNoteEditor)>
        BatchConvert;
    // Runs the wave recorder and opens the recording; true when a recording was opened.
    std::function<bool()> RecordAndOpenWave;
    // Opens a note editor on the active window when it is a MIDI window.
    std::function<void()> OpenNoteEditorForActiveMidiWindow;
    // Shows the recognition settings dialog modally; true when it closed with OK.
    std::function<bool()> ShowRecognitionSettings;
    // Copies the recognition settings' equalizer into the equalizer window.
    std::function<void()> RefreshEqualizer;
};

TWizardHooks& GetWizardHooks();

// The (translated) text of the error a missing conversion hook gives.
const char* ConversionUnavailableText();
