// Headless transcription of one audio file into a MIDI file through the conversion pipeline, with
// the program's default settings (or a recognition preset) and without any window. The core of the
// developer tool bench/tools/transcribe.
#pragma once

#include <string>

struct TTranscribeOptions {
    std::string Input;
    std::string Output;
    int Method = 0;     // Pitch.Method; 0 keeps the settings' own
    std::string Preset; // a recognition-settings preset file (XML); empty for the defaults
};

// Wall-clock seconds of each step.
struct TTranscribeTimes {
    double Read = 0;
    double Tuning = 0;
    double Recognition = 0;
    double Key = 0;
    double Write = 0;
    std::size_t NoteCount = 0;
};

// Throws runtime_error with the step's text when a step fails; the output is written only once the
// notes are complete. An output that is the input itself (see OutputReplacesInput) is refused with
// SavingOverSourceText before anything is read.
TTranscribeTimes TranscribeToMidi(const TTranscribeOptions& options);
