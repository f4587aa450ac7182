// Classification of a file for the open command: by extension for MIDI files and the program's own
// document kinds; anything else is offered to the audio reader, which knows the audio kinds.
#pragma once

#include "foundation/HFile.h"

#include <string>

// Type codes of hFileInfo::Type.
enum : int {
    hftUnknown = 0,
    hftMIDI = 1,    // ".mid", ".rmi"
    hftGS = 2,      // ".gs", an old spectral document kind
    hftNT = 3,      // ".nt"
    hftZNE = 4,     // ".zne", note-editor document
    hftSCE = 5,     // ".sce"
    hftWAV = 6,     // opened by the audio reader as WAV
    hftMPEG = 7,    // ... as MPEG audio
    hftCDA = 8,     // ... as a CD audio track
    hftAIFF = 9,    // ... as AIFF, AIFC, AU, SND or SF
    hftWMA = 10,    // ... as WMA
    hftBadWMA = 11, // ".wma" that the audio reader could not open
};

// What the audio reader learned about a file. Type is one of hftWAV ... hftWMA when Opened;
// Message is the reader's message (its failure text when it could not open the file).
struct TAudioFileKind {
    bool Opened = false;
    int Type = hftUnknown;
    bool Compressed = false;
    std::string Message;
    bool NoAudio = false; // a file of an audio kind without a single sample (Opened is false)
    bool Refused = false; // not a regular readable file (a pipe, folder...): Message says which
};

// The audio reader's side of the classification, installed by the audio layer. Without one, no
// file is recognised as audio.
using TAudioFileProbe = TAudioFileKind (*)(const std::string& path);
void SetAudioFileProbe(TAudioFileProbe probe);
TAudioFileProbe GetAudioFileProbe();

class hFileInfo {
public:
    int Type = hftUnknown;
    bool Compressed = false; // the audio has to be decoded first
    bool Temporary = false;  // copied from the holder
    bool NoAudio = false;    // of an audio kind, but without a single sample
    bool Refused = false;    // not opened: not a regular readable file (Message says why)
    std::string FileName;
    std::string Message; // the audio reader's message; empty when it was not asked

    hFileInfo() = default;
    explicit hFileInfo(const hfile& file);
    explicit hFileInfo(const TPtr<hfile>& file);
    explicit hFileInfo(const std::string& fileName);

    // Classifies the file and stores the result.
    void SetFile(const std::string& fileName, bool temporary = false);
};
