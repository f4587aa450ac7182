// The stored forms of the note editor's small records, which the editor model keeps as plain
// structs (editor/model/NEView.h, NEDialogs.h): the note attributes (new notes, and the bounds of
// the note filter), the seven property flags, and the note filter's settings (presets "znef").
//
// Each record class below is the model's struct with its binary and XML faces, so a record can be
// handed to the preset frame or the plug-in store and still be used wherever the struct is. The
// free functions do the same for a struct held elsewhere.
//
// Readers never leave a record half read: they read into a copy and take it over only when the
// whole record was read. On failure they throw runtime_error with the reader's text ("Missing or
// incorrect data in saved file." for values out of range) and the record keeps every value it had.
// Time and Duration must lie within 0 .. 2147483647 (the 32-bit sample range; new-note durations
// are seconds and lie far inside it).
#pragma once

#include "editor/model/NEDialogs.h"
#include "foundation/Serial.h"

// ---- NENoteAttributes -------------------------------------------------------------------------------
// Binary: "NENoteAttributes", version 0, Velocity, Duration (archive double), Patch, Track, Channel,
// Time (archive double), Key. XML: element "NENoteAttributes" with Version 1, Velocity, Duration,
// Patch, Track, Channel, Time and Key; Duration and Time are written as integers, truncated toward
// zero (and kept within the 32-bit range). Missing XML attributes stay as they are; another element
// name throws "Note Attributes data is damaged.".
void WriteNoteAttributesBinary(TBaseStream& stream, const NENoteAttributes& attributes);
void ReadNoteAttributesBinary(TBaseStream& stream, NENoteAttributes& attributes);
void WriteNoteAttributesXML(TiXmlElement* element, const NENoteAttributes& attributes);
void ReadNoteAttributesXML(const TiXmlElement* element, NENoteAttributes& attributes);

// The attributes of new notes must be playable: Velocity 1..127, Patch 0..127, Channel 1..16,
// Track 1..128 and a Duration (seconds) whose sample count fits the 32-bit range. Throws "Missing
// or incorrect data in saved file." otherwise.
void CheckNewNoteAttributes(const NENoteAttributes& attributes);

class TNENoteAttributesRecord : public NENoteAttributes, public TSerial, public TXMLSerial {
public:
    TNENoteAttributesRecord() = default;
    explicit TNENoteAttributesRecord(const NENoteAttributes& values) : NENoteAttributes(values) {}

    void ReadBinary(TBaseStream& stream) override { ReadNoteAttributesBinary(stream, *this); }
    void WriteBinary(TBaseStream& stream) const override { WriteNoteAttributesBinary(stream, *this); }
    void WriteXML(TiXmlElement* element) const override { WriteNoteAttributesXML(element, *this); }
    void ReadXML(const TiXmlElement* element) override { ReadNoteAttributesXML(element, *this); }
};

// Field by field (the model's structs have no comparison of their own).
bool IsSameRecord(const NENoteAttributes& a, const NENoteAttributes& b);

// ---- NENotePropertyFlags ----------------------------------------------------------------------------
// Binary: 7 bytes in field order, 1 or 0 (any non-zero byte reads as true). XML: element
// "NENotePropertyFlags" with Version 1 and IsTimeValid .. IsPatchValid (1 or 0); missing attributes
// stay as they are; another element name throws "NENotePropertyFlags data is damaged.".
void WritePropertyFlagsBinary(TBaseStream& stream, const NENotePropertyFlags& flags);
void ReadPropertyFlagsBinary(TBaseStream& stream, NENotePropertyFlags& flags);
void WritePropertyFlagsXML(TiXmlElement* element, const NENotePropertyFlags& flags);
void ReadPropertyFlagsXML(const TiXmlElement* element, NENotePropertyFlags& flags);

class TNENotePropertyFlagsRecord : public NENotePropertyFlags, public TSerial, public TXMLSerial {
public:
    TNENotePropertyFlagsRecord() = default;
    explicit TNENotePropertyFlagsRecord(const NENotePropertyFlags& values) : NENotePropertyFlags(values) {}

    void ReadBinary(TBaseStream& stream) override { ReadPropertyFlagsBinary(stream, *this); }
    void WriteBinary(TBaseStream& stream) const override { WritePropertyFlagsBinary(stream, *this); }
    void WriteXML(TiXmlElement* element) const override { WritePropertyFlagsXML(element, *this); }
    void ReadXML(const TiXmlElement* element) override { ReadPropertyFlagsXML(element, *this); }
};

bool IsSameRecord(const NENotePropertyFlags& a, const NENotePropertyFlags& b);

// ---- NENoteFilterSettings ---------------------------------------------------------------------------
// Binary: "bXML" and the XML text; the old record "ZARN Note Filter Settings" (version 0: Mode as a
// 32-bit word whose low byte must be 0..2, FocusOnSelection as a byte, FromValues and ToValues as
// attribute records, InFilter and IsNegative as 7 bytes each) is read too. XML: element
// "NEFilterSettings" with Version 1, Mode and FocusOnSelection, and the children FromValues,
// ToValues, InFilter and IsNegative, each holding its record. Reading the XML form takes only the
// criteria (a loaded preset keeps the action and the focus choice); each child is optional. It
// throws "Note Filter data is damaged." for another element name and "Note Filter version is
// probably incorrect." without a numeric Version. NothingSelected is never stored.
class TNEFilterSettingsRecord : public NENoteFilterSettings, public TSerial, public TXMLSerial {
public:
    TNEFilterSettingsRecord() = default;
    explicit TNEFilterSettingsRecord(const NENoteFilterSettings& values) : NENoteFilterSettings(values) {}

    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;
};

// Every stored field (NothingSelected is not compared).
bool IsSameRecord(const NENoteFilterSettings& a, const NENoteFilterSettings& b);
