// MIDI document data: a note collection with the spectral data it was recognised from and the
// composition features found with it. Document kind 2, extension "mid"; saved as a Standard MIDI File.
#pragma once

#include "model/GSData.h"
#include "model/Notes.h"
#include "model/WinData.h"

#include <string>

class TFeatures; // the composition features (recognition); only shared here
struct TMidiImportReport;

class TMidData : public TWinData {
public:
    // The document defaults with empty notes and no spectral data or features.
    TMidData();

    int GetDataType() const override { return WINDATA_MIDI; }
    const char* GetDefaultExtension() const override { return "mid"; }

    // A new unsaved document named `name` that shares the spectral data and the features and owns a
    // copy of the notes (TNotes::operator=; empty notes for an empty handle).
    static TPtr<TMidData> Create(const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes,
                                 const TPtr<TFeatures>& features, const std::string& name);
    // Reads a MIDI file into a new document that belongs to the file (saved). Leading bars shorter
    // than the shortest bar are dropped. Throws runtime_error "Error reading MIDI file" (or the
    // file's refusal as too large), or bad_alloc when memory runs out. The report (when given) tells
    // which notes the import moved into the note model's keys.
    static TPtr<TMidData> LoadMidiFile(const std::string& path, TMidiImportReport* report = nullptr);

    // Writes exactly what WriteNotesAsMidi writes for a copy of the notes (the document's own bars
    // stay as they are). The file is replaced only once everything was written: a failed save keeps
    // the previous file. Throws runtime_error "Cannot open file <path> for writing." when the file
    // cannot be made, "Writing file <path> is failed." when writing fails. The document's file,
    // name and saved flag are not changed here.
    void SaveToFile(const std::string& path) override;

    // The "TMidData" record, version 0: the document record, the spectral data ("TGSData" handle
    // record), the notes ("TNotes" handle record). The features are not stored and keep their value.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;

    TPtr<TGSData> GSData;
    TPtr<TNotes> Notes;
    TPtr<TFeatures> Features;
};
