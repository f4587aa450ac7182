// The note editor's colour scheme: the "General Scheme" sheet (used over the spectral background),
// the "MIDI Only Scheme" sheet, twelve default track colours and the stave colours, with the
// built-in default scheme and the stored forms (the XML element tree of presets, "default.znec" and
// the plug-in state; the "bXML" binary form; the old "NEColorStructure" binary record, read only).
//
// Colours are 0x00BBGGRR values (red in the low byte). A sheet's Contrast is not a colour but the
// contrast of the spectral palette, 5 to 21.
//
// Readers never leave a record half read: they read into a copy and take it over only when the
// whole record was read. On failure they throw runtime_error with the reader's text and the record
// keeps every value it had.
#pragma once

#include "foundation/Serial.h"

#include <array>
#include <cstdint>

class NEColorSheet : public TSerial, public TXMLSerial {
public:
    static constexpr int32_t MinContrast = 5, MaxContrast = 21;

    int32_t Note = 0;
    int32_t SelectedNote = 0;
    int32_t MovingNote = 0;
    int32_t PlayPosition = 0;
    int32_t Background = 0;
    int32_t SelectionFrame = 0;
    int32_t Selection = 0;
    int32_t Bars = 0;
    int32_t Spectrum1 = 0;
    int32_t Spectrum2 = 0;
    int32_t Contrast = 18;
    int32_t MutedNoteBack = 0;
    int32_t MutedNote = 0;

    // The sheet's binary record (no signature): 14 big-endian words, the values Note to Contrast, a
    // reserved word (0; ignored on reading), MutedNoteBack and MutedNote. Only the old scheme record
    // holds it. A Contrast outside 5..21 is refused.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    // Element "NEColorSheet" with Version 1 and the 13 values; missing values stay as they are.
    // Throws "NEColorSheet data is damaged." for another element name.
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;

    bool operator==(const NEColorSheet& other) const;
};

class NEColorsOfStave : public TXMLSerial {
public:
    static constexpr int32_t DefaultBarsWithoutBeats = 0x8080FF;

    int32_t Note = 0;
    int32_t SelectedNote = 0;
    int32_t MovingNote = 0; // always Note: not stored
    int32_t PlayPosition = 0;
    int32_t Background = 0;
    int32_t Bars = 0;
    int32_t BarsWithBeats = 0;                          // always Bars: not stored
    int32_t BarsWithoutBeats = DefaultBarsWithoutBeats; // not stored
    int32_t MutedNote = 0;

    // MovingNote := Note, BarsWithBeats := Bars (each time an editor applies the scheme).
    void DeriveColors();
    // Element "NEColorsOfStave" with Version 1, Note, SelectedNote, PlayPosition, Background, Bars
    // and MutedNote. Reading derives the three other colours (BarsWithoutBeats := 0x8080FF). Throws
    // "NEColorSheet data is damaged." for another element name.
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;

    bool operator==(const NEColorsOfStave& other) const;
};

class NEColorStructure : public TSerial, public TXMLSerial {
public:
    static constexpr int TrackColorCount = 12;

    NEColorSheet GSSheet;                               // "General Scheme"
    NEColorSheet MIDISheet;                             // "MIDI Only Scheme"
    std::array<int32_t, TrackColorCount> TrackColors{}; // tracks 1..12 at indices 0..11
    NEColorsOfStave StaveColors;

    // The colour of a document track without a colour of its own: ((track - 1) mod 12) + 1, with
    // a modulo that never goes negative.
    int32_t GetTrackColor(int track) const;

    // Writes "bXML" and the XML text. Reads that form, or the old record: "NEColorStructure",
    // version 0..2, the GS and the MIDI sheet (track and stave colours stay as they are).
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    // Element "NEColorStructure" (Version 1) with GSSheme, MIDISheme, TrackColors (OneTrackColor
    // Number/Color) and StaveColors; each part is optional on reading. Throws "Note Editor color
    // scheme is damaged." for another element name, "Missing or incorrect data in saved file." for a
    // OneTrackColor without a numeric Number and Color or with a Number below 1.
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;

    bool operator==(const NEColorStructure& other) const;
};

// The built-in default scheme (a fresh copy on every call).
NEColorStructure GetDefaultNEColorScheme();

// The spectral palette entry (0..1023) of a level: 1023 + ((level - maximum) x 1024) / (contrast x
// 300), truncating, kept within 0..1023 also for a level above the maximum; the contrast is taken
// within 5..21.
int SpectrumPaletteIndex(int level, int maximum, int contrast);
