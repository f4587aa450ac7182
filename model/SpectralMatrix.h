// HSpectralMatrix: frames ("bars") of signed 16-bit levels per semitone band, made by the analysis
// of a stretch of audio. Stored as XML ("hfguess" element, levels as base64) behind the "bXML"
// marker; two older binary forms that start with "hfguess" are still read.
#pragma once

#include "foundation/Serial.h"
#include "foundation/Ptr.h"

#include <cstdint>
#include <vector>

// One frame: a vector of levels; a new frame holds -32768 (no value) everywhere.
class HSpectralBar : public std::vector<int16_t> {
public:
    HSpectralBar() = default;
    explicit HSpectralBar(unsigned size) : std::vector<int16_t>(size, -32768) {}
};

class HSpectralMatrix : public TSerial, public TXMLSerial {
public:
    static constexpr int16_t NoValue = -32768;

    // Bounds for sizes read from files, checked before anything is allocated. The bands are keys:
    // the first band and every band after it lie within the MaxNoteCount keys 0 .. 255. A frame
    // lasts from one sample to ten seconds (the analyses write 7 to 200 ms); 0 is the length of a
    // new, empty matrix.
    static constexpr int MaxNoteCount = 256;
    static constexpr int MaxResolution = 16;
    static constexpr int MaxBarCount = 1 << 20;
    static constexpr int64_t MaxLevels = int64_t(1) << 26;
    static constexpr double MaxBarLength = 220500;

    std::vector<HSpectralBar> Bars;
    int StartNote = 0;    // band of the first level
    int NoteCount = 0;    // semitone bands per frame
    double BarLength = 0; // frame length in samples at 22050 Hz
    int BarCount = 0;     // number of frames, kept equal to Bars.size()
    int Resolution = 0;   // levels per band; a frame holds NoteCount * Resolution levels

    HSpectralMatrix() = default;

    // Stores the five values and makes barCount new frames (negative counts count as 0).
    void Resize(int startNote, int noteCount, double barLength, int barCount, int resolution);
    // Removes frames beyond count or appends new ones; existing frames keep their content.
    void SetBarCount(int count);
    // The highest of the first NoteCount levels of every frame, -32768 without frames; cached.
    int16_t UpdateMaxLevel();
    int16_t GetMaxLevel() const { return MaxLevel; }
    // Levels per frame.
    int GetFrameSize() const;

    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;

    // The two old binary forms, both starting with "hfguess" and a version.
    void ReadOldBinary(TBaseStream& stream);

private:
    void ReadGuessRecord(TBaseStream& stream);
    int16_t MaxLevel = NoValue;
};

TPtr<HSpectralMatrix> MakeHSpectralMatrix();

// One frame of the legacy record: 84 levels.
struct hguess {
    int16_t Levels[84] = {};
};

// Legacy spectral record, read only to convert it into a matrix.
class hfguess : public TSerial {
public:
    std::vector<hguess> Frames;
    double FrameLength = 0; // samples at 22050 Hz after reading

    void ReadBinary(TBaseStream& stream) override;
    // Version 1 at 22050 Hz, first band 24, 84 values per frame; nothing in the program writes it.
    void WriteBinary(TBaseStream& stream) const override;
};
