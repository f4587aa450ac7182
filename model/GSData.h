// Spectral document data: a spectral matrix tied to the audio document it was computed from and to
// the range of that audio it covers. Held by MIDI and note-editor documents; a document kind of its
// own (3, "gs") with a binary record and an XML form (the note editor's files keep the XML form).
#pragma once

#include "model/SpectralMatrix.h"
#include "model/WavDataBase.h"
#include "model/WinData.h"

#include <cstdint>
#include <string>

class TGSData : public TWinData {
public:
    TGSData() = default;

    int GetDataType() const override { return WINDATA_SPECTRAL; }
    const char* GetDefaultExtension() const override { return "gs"; }

    // A new unsaved spectral document sharing the matrix and the audio document.
    static void Create(TPtr<HSpectralMatrix> matrix, TPtr<TWavDataBase> audio, const std::string& name, int from,
                       int to, TPtr<TGSData>& result);

    // The "TGSData" record, version 0: the document record, the matrix ("hfguess" handle record),
    // the rate (22050 when written), From, To, the audio document ("TWavData" handle record).
    // Reading refuses a rate of 0 (after the matrix) and negative positions with "Invalid data format".
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    // Saves the record as a whole file; throws runtime_error "Error writing GS file. <reason>".
    void SaveToFile(const std::string& path) override;

    // The XML form: the element becomes "TGSData" with "Freq", "From", "To", a matrix child
    // ("hfguess", or an empty "NoGSGS" without a matrix) and, when there is an audio document, an
    // "AudioSource" child (omitted without one, so that the reader takes back what was written).
    void WriteXML(TiXmlElement* element) const;
    // Reads the XML form. `settings`, when given, holds recognition settings in their XML form: this
    // document and its audio document each get a fresh copy of them. Throws "Spectral data is
    // damaged." for another element name, "Missing or incorrect data in saved file." for a missing or
    // malformed number, "Invalid data format" for a rate of 0 or below, "Missing or incorrect audio
    // source file name" for an "AudioSource" without "FilePath". Changes nothing when it throws.
    void ReadXML(const TiXmlElement* element, const TiXmlElement* settings);

    TPtr<HSpectralMatrix> Matrix;
    std::int32_t From = 0;
    std::int32_t To = 0;
    TPtr<TWavDataBase> AudioSource;
};
