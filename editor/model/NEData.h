// The note-editor document: the notes being edited, the spectral data of the recording they were
// transcribed from, per-track display attributes, the composition features and the document's time
// span. Its file (extension "zne") is a plain XML text with the root "hNEData"; inside a binary
// stream it travels as the "bXML" record, and the reader still takes the old binary record
// "hNEData" of versions 0 to 2. All times are sample positions at 22050 samples per second.
//
// Files are outside input: every reader checks what it reads and fails with runtime_error (texts of
// the message table) before it changes the document, so a damaged file loads nothing.
#pragma once

#include "foundation/Ptr.h"
#include "foundation/Serial.h"
#include "model/GSData.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "model/WinData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFeatures; // the composition features of the recognition engine
struct TMidiImportReport;

// "No colour set" in a track's attributes.
constexpr uint32_t NENoColor = 0x1FFFFFFF;

// The 12 track colours of the note editor's colour scheme (0x00BBGGRR values): the built-in default
// (all twelve the same orange) until set.
void SetNESchemeTrackColors(const std::array<uint32_t, 12>& colors);
// Or a live source of them (index 0..11): the editor's plug-in hands over its scheme when it is
// built, so every document takes the user's colours from start-up on, whatever was opened before.
// The last of the two calls wins; an empty source goes back to the colours set.
void SetNESchemeTrackColorSource(std::function<uint32_t(unsigned index)> source);
// Scheme colour (track - 1) mod 12 in unsigned arithmetic: track 1 takes colour 0, track 0 colour 3.
uint32_t GetNEDefaultTrackColor(unsigned track);

// Display attributes of one track.
class NETrackAttributes : public TXMLSerial {
public:
    uint32_t Color = NENoColor;
    bool Solo = false;

    // Element "NETrackAttributes" with "Version", "Color" (signed decimal) and "Solo".
    void WriteXML(TiXmlElement* element) const override;
    // Missing attributes keep the defaults; another element name fails with
    // "NETrackAttributes data is damaged.".
    void ReadXML(const TiXmlElement* element) override;

    bool operator==(const NETrackAttributes& other) const { return Color == other.Color && Solo == other.Solo; }
};

// Per-track colour and solo flag; index = track number.
class TNEProperties : public TSerial, public TXMLSerial {
public:
    bool AnySolo = false;
    std::vector<NETrackAttributes> Tracks;

    unsigned GetTrackCount() const { return unsigned(Tracks.size()); }
    // Shrinking drops entries from the end; each new entry i gets the default colour of track i.
    void SetTrackCount(unsigned count);
    // The entry's colour; beyond the list the default colour of the track.
    uint32_t GetTrackColor(unsigned track) const;
    void SetTrackColor(unsigned track, uint32_t color);
    // Sets the flag; AnySolo follows (entry 0 is not consulted when switching off). Ignored beyond
    // the list (and for negative tracks).
    void SetTrackSolo(int track, bool on);
    bool GetTrackSolo(int track) const;

    // The "bXML" record; the reader also takes the old record "TNEProperties" (version 0 or 1).
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    // Element "TNEProperties" with children "Track0", "Track1", ... each holding "NETrackAttributes".
    void WriteXML(TiXmlElement* element) const override;
    // Another element name fails with "TNEProperties data is damaged.". Track 0 is never solo after
    // reading.
    void ReadXML(const TiXmlElement* element) override;
};

// What the document needs of its composition features, which belong to the recognition engine; the
// program installs the real operations with SetNEDataParts. Until then a document keeps a
// "TFeatures" element it reads exactly as it is and writes it back unchanged.
struct TNEDataParts {
    // Fills the element (which it renames "TFeatures"); a new features object read from the element.
    std::function<void(const TFeatures&, TiXmlElement*)> WriteFeaturesXML;
    std::function<TPtr<TFeatures>(const TiXmlElement*)> ReadFeaturesXML;
};
void SetNEDataParts(const TNEDataParts& parts);
const TNEDataParts& GetNEDataParts();

// Registers the note-editor document kind (5, records tagged "hNEData") with the table of document
// kinds, so that the workspace record can hold note-editor documents. Called once at start-up.
void RegisterNoteEditorDocumentKind();

// Window onto which ClipNoteToArea brings a note.
struct TNEClipArea {
    int32_t EarliestStart = 0;
    int32_t LatestEnd = 0;
    int32_t LowestKey = 0;
    int32_t KeyBound = 84;
    int32_t EndLimit = 0;

    // The window the edit operations use for a document of length L.
    static TNEClipArea ForDocument(uint32_t length);
};

// What an editor window shows of a document, which the memory the window takes grows with, as the
// document's reader finds it in the document's element before it builds anything: the bands of its
// spectral data (the keys of the window's view; 0 without spectral data) and the highest track its
// notes' reader makes (the Track Editor has a row for each track from 1 up to it).
struct TNEWindowContent {
    int SpectralBands = 0;
    int HighestTrack = 0;
};
// The memory an editor window takes beside a document that shows that content.
using TNEWindowRoom = std::function<std::uint64_t(const TNEWindowContent& content)>;

// Leaves a note inside the area unchanged; otherwise moves and trims it into [0, end limit), or sets
// its deleted flag when nothing of it can stay (keys 84 and above, wrapped negative keys included).
void ClipNoteToArea(const TNEClipArea& area, TSimpleNote& note);

// Samples covered by a matrix whose first frame lies at shift: shift + frames x frame length, truncated
// and kept within the unsigned 32-bit range; 0 for a matrix without a positive frame length.
uint32_t GetSpectralSpan(const HSpectralMatrix& matrix, int32_t shift);
// Keeps trunc(length / frame length) frames (never adds any) and refreshes the cached maximum level;
// a matrix without a positive frame length is left as it is.
void CutSpectralMatrix(HSpectralMatrix& matrix, uint32_t length);

class TNEData : public TWinData, public TXMLSerial {
public:
    TNEData();
    ~TNEData() override;

    TPtr<TGSData> GSData; // may be empty
    TPtr<TNotes> Notes;   // shared with the editor window, its operations and undo processors
    TPtr<TNEProperties> Properties;
    TPtr<TFeatures> Features; // may be empty
    uint32_t TotalLength = 0; // the document's time span
    int32_t GSShift = 0;      // time of the spectral matrix's first frame

    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    int GetDataType() const override { return WINDATA_NOTE_EDITOR; }
    const char* GetDefaultExtension() const override { return "zne"; }
    // A MIDI file name writes a Standard MIDI File of the notes (the document keeps its state);
    // any other name the XML file. Both replace the file only when everything was written. A
    // document that the XML reader would refuse is not written ("Cannot write to" the path, with the
    // reader's text): the file keeps what it held.
    void SaveToFile(const std::string& path) override;
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;
    // What reading the notes builds, and the memory of the window the document is read for
    // (WindowRoom); the other parts build no more than their text.
    std::uint64_t ReadingMemoryNeed(const TiXmlElement* element) const override;
    // While LoadNEData reads the document for an editor window: the memory the window will take
    // beside it, which ReadingMemoryNeed counts with what the document builds. No part of the
    // document: neither read nor written, nor taken over from another.
    TNEWindowRoom WindowRoom;

    // Sets TotalLength; shrinking with clip cuts notes, bars and spectral data at the new length.
    void SetTotalLength(uint32_t length, bool clip);
    // Raises TotalLength to cover the notes and the spectral data.
    void FitTotalLength();
    // Replaces the features and marks the document unsaved.
    void SetFeatures(const TPtr<TFeatures>& features);
    // Samples covered by the spectral data (GSShift + frames x frame length); 0 without.
    uint32_t GetSpectralLength() const;

private:
    // ReadXML; without keeping the notes, which are only checked (the document then has none).
    void ReadXMLParts(const TiXmlElement* element, bool keepNotes);
    // The features element read without the features reader installed, written back as it was.
    std::shared_ptr<const TiXmlElement> RawFeatures;

    void ReadOldBinary(TBaseStream& stream);
    // Takes every member of other (the document part included).
    void TakeContent(const TNEData& other);
    void CutSpectralData(uint32_t length);
};

// A new document sharing the three objects, named name, its length fitted; unsaved.
TPtr<TNEData> CreateNEData(const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes, const TPtr<TFeatures>& features,
                           const std::string& name);
// Reads a note-editor file (XML, the bXML record or the old binary record) or imports a MIDI file.
// A length below 0 or a note ending before it begins is refused as damaged data; an old record of a
// newer version fails with "Cannot read file: newer or incompatible file format.". Other failures
// name the file in their text, except a lack of memory: std::bad_alloc passes as it is, and the opener
// names the file as it does for every document. The report (when given) tells which notes a MIDI
// import moved into the note model's keys.
// With `windowRoom` the document is read for an editor window: the readers of the XML text and of
// the bXML record count the memory the window will take beside the document with what the document
// builds, and refuse (std::bad_alloc) a document that would leave the window no room. A save, which
// parses the text it wrote beside the document and its window as the reader parsed it, then finds
// the memory that opening found. (The old binary record and a MIDI file are read without it.)
TPtr<TNEData> LoadNEData(const std::string& path, TMidiImportReport* report = nullptr,
                         const TNEWindowRoom& windowRoom = {});
// A new empty composition of the given length, named "New Composition", saved.
TPtr<TNEData> CreateEmptyNEData(int seconds);
