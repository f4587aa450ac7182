// Document data: what every document window shows. TWinData carries what all kinds share (the file,
// the display name, the number of an unsaved document, the document's own recognition settings and
// the window showing it); each kind (audio, MIDI, spectral, note-editor document) derives from it.
// Document data knows nothing of widgets: the window is an opaque pointer that the window itself
// sets and clears.
#pragma once

#include "foundation/AlgData.h"
#include "foundation/Ptr.h"
#include "foundation/Serial.h"

#include <cstdint>
#include <string>

class TBaseStream;
class TMDIChild; // the document window (application shell); only its address is kept here

// Kinds of document data (GetDataType). The value 4 is not used.
enum : int {
    WINDATA_AUDIO = 1,
    WINDATA_MIDI = 2,
    WINDATA_SPECTRAL = 3,
    WINDATA_NOTE_EDITOR = 5,
};

class TWinData : public TSerial {
public:
    // Settings hold a new copy of the program-wide current recognition settings.
    TWinData();
    ~TWinData() override = default;

    // The "TWinData" record, version 0: name, untitled number, file path, settings handle record.
    // Reading sets Saved when the record names a file.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;

    virtual int GetDataType() const = 0;
    // The file extension without the dot ("wav", "mid", "gs", "zne").
    virtual const char* GetDefaultExtension() const = 0;
    // Writes the document to a file of its kind.
    virtual void SaveToFile(const std::string& path) = 0;
    virtual void MarkUnsaved() { Saved = false; }

    // FilePath = path, Name = its file name without folder and extension, no untitled number, saved.
    void SetFileName(const std::string& path);
    // The caption: the file path, or for an unsaved document
    //   Unsaved "<Name>.<extension>" #<number>
    // with the number the workspace state gives it (kept in UntitledNumber).
    std::string GetName();

    TPtr<halgdat> Settings;
    std::string FilePath;
    std::string Name;
    bool Saved = false;
    std::int32_t UntitledNumber = 0;
    TMDIChild* Window = nullptr;
};

// The file name part of a path without folder and extension ("/a/b/Take1.wav" gives "Take1").
std::string BareFileName(const std::string& path);

// The rate that records store beside their sample positions (always written as this).
constexpr std::int32_t StoredSampleRate = 22050;

// A sample position stored at `rate`, rescaled to 22050 Hz: value x 22050 / rate in extended floating
// point, truncated toward zero. Stored values are untrusted: a rate of 0 or below, a result below
// `minimum` or beyond 32 bits throws runtime_error "Invalid data format".
std::int32_t RescaleStoredPosition(std::int64_t value, std::int64_t rate, std::int32_t minimum = 0);
[[noreturn]] void ThrowInvalidDataFormat();
