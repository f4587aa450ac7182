/*
 * Converts the note editor's note attributes, property flags and filter settings to and from
 * binary and XML, and compares them field by field. The filter record is built from the other two:
 * its readers and writers call the attribute functions for the bounds and the flag functions for
 * the criteria. The readers here fill a local copy and assign it as their last step, so an
 * exception on the way leaves the caller's record untouched. Binary data carries no field names,
 * so writer and reader must keep the same field order, while XML attributes are found by name and
 * may be absent.
 */
#include "editor/window/NENoteRecords.h"

#include "editor/window/NERecordValues.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr const char* AttributesSignature = "NENoteAttributes";
constexpr const char* OldFilterSignature = "ZARN Note Filter Settings";
constexpr double SampleRate = 22050;
constexpr double MaxSampleTime = std::numeric_limits<int32_t>::max();

// Time and Duration hold sample counts (or seconds, far inside the range): finite, 0 .. 2^31 - 1.
void CheckTimes(const NENoteAttributes& attributes)
{
    // The finite test comes first because NaN would pass both comparisons, as each of them is
    // false for it. Zero and 2147483647 themselves are accepted.
    for (double value : {attributes.Time, attributes.Duration})
        if (!std::isfinite(value) || value < 0 || value > MaxSampleTime)
            ThrowIncorrectData();
}

// An integer attribute text for a time or duration: truncated toward zero, within the 32-bit range.
int TruncatedTime(double value)
{
    // NaN is the one value unequal to itself. It becomes 0 here because clamp would hand it on,
    // and converting it to int is undefined.
    if (!(value == value))
        return 0;
    // Clamping happens while the value is still a double, since converting an out-of-range double
    // to int is undefined. So 2.9 gives 2, -0.5 gives 0 and 3e9 gives 2147483647.
    return int(std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()), MaxSampleTime));
}

// Ties a flag's XML attribute name to its member, so that writing, reading and comparing can share
// one loop.
struct TFlagField {
    const char* Name;
    bool NENotePropertyFlags::*Member;
};
// The order of the rows is the byte order of the binary form, and the number of rows is its
// length. Moving, adding or removing a row changes what stored binary flags mean; the names matter
// to the XML form only.
constexpr TFlagField FlagFields[] = {
    {"IsTimeValid", &NENotePropertyFlags::IsTimeValid},
    {"IsKeyValid", &NENotePropertyFlags::IsKeyValid},
    {"IsVelocityValid", &NENotePropertyFlags::IsVelocityValid},
    {"IsDurationValid", &NENotePropertyFlags::IsDurationValid},
    {"IsChannelValid", &NENotePropertyFlags::IsChannelValid},
    {"IsTrackValid", &NENotePropertyFlags::IsTrackValid},
    {"IsPatchValid", &NENotePropertyFlags::IsPatchValid},
};

// Passes null through, so lookups can be nested: a missing outer element gives null for the inner
// one too.
const TiXmlElement* FirstChild(const TiXmlElement* element, const char* name)
{
    return element ? element->FirstChildElement(name) : nullptr;
}

// TinyXML's InsertEndChild stores a copy of the node. That is why the callers can pass local
// elements, and why content has to go into child before child goes into parent: the parent's copy
// would not see later additions.
void AddChild(TiXmlElement* parent, const char* name, const TiXmlElement& content)
{
    TiXmlElement child(name);
    child.InsertEndChild(content);
    parent->InsertEndChild(child);
}

} // namespace

// ---- NENoteAttributes ---------------------------------------------------------------------------------

void WriteNoteAttributesBinary(TBaseStream& stream, const NENoteAttributes& attributes)
{
    WriteSignature(stream, AttributesSignature);
    WriteVersion(stream, 0);
    WriteLong(stream, attributes.Velocity);
    WriteDouble(stream, attributes.Duration);
    WriteLong(stream, attributes.Patch);
    WriteLong(stream, attributes.Track);
    WriteLong(stream, attributes.Channel);
    WriteDouble(stream, attributes.Time);
    WriteLong(stream, attributes.Key);
}

// The reads must follow the order of WriteNoteAttributesBinary exactly. Only the two times are
// range checked; the integer fields are taken as stored, and CheckNewNoteAttributes holds the
// stricter limits for new notes.
void ReadNoteAttributesBinary(TBaseStream& stream, NENoteAttributes& attributes)
{
    ReadSignature(stream, AttributesSignature);
    ReadVersion(stream, 0);
    NENoteAttributes read = attributes;
    int32_t value = 0;
    ReadLong(stream, value);
    read.Velocity = value;
    ReadDouble(stream, read.Duration);
    ReadLong(stream, value);
    read.Patch = value;
    ReadLong(stream, value);
    read.Track = value;
    ReadLong(stream, value);
    read.Channel = value;
    ReadDouble(stream, read.Time);
    ReadLong(stream, value);
    read.Key = value;
    CheckTimes(read);
    attributes = read;
}

void WriteNoteAttributesXML(TiXmlElement* element, const NENoteAttributes& attributes)
{
    element->SetValue("NENoteAttributes");
    element->SetAttribute("Version", 1);
    element->SetAttribute("Velocity", attributes.Velocity);
    // The fraction is lost in XML, unlike in the binary form: a Duration of 1.75 is written as 1.
    element->SetAttribute("Duration", TruncatedTime(attributes.Duration));
    element->SetAttribute("Patch", attributes.Patch);
    element->SetAttribute("Track", attributes.Track);
    element->SetAttribute("Channel", attributes.Channel);
    element->SetAttribute("Time", TruncatedTime(attributes.Time));
    element->SetAttribute("Key", attributes.Key);
}

void ReadNoteAttributesXML(const TiXmlElement* element, NENoteAttributes& attributes)
{
    if (!element || element->ValueStr() != "NENoteAttributes")
        throw std::runtime_error(TranslateText("Note Attributes data is damaged.", 10306));
    // Starting from the current values is what lets an absent attribute keep its old value.
    NENoteAttributes read = attributes;
    int32_t value = 0;
    if (ReadOptionalXMLInt(element, "Velocity", value))
        read.Velocity = value;
    ReadOptionalXMLDouble(element, "Duration", read.Duration);
    if (ReadOptionalXMLInt(element, "Patch", value))
        read.Patch = value;
    if (ReadOptionalXMLInt(element, "Track", value))
        read.Track = value;
    if (ReadOptionalXMLInt(element, "Channel", value))
        read.Channel = value;
    ReadOptionalXMLDouble(element, "Time", read.Time);
    if (ReadOptionalXMLInt(element, "Key", value))
        read.Key = value;
    // Runs on the merged result, so a time kept from the caller's record is checked as well as one
    // that was just read.
    CheckTimes(read);
    attributes = read;
}

void CheckNewNoteAttributes(const NENoteAttributes& attributes)
{
    CheckStoredRange(attributes.Velocity, 1, 127);
    CheckStoredRange(attributes.Patch, 0, 127);
    CheckStoredRange(attributes.Channel, 1, 16);
    CheckStoredRange(attributes.Track, 1, 128);
    CheckTimes(attributes);
    // Duration counts as seconds here, so the sample count is tested on top of the plain range. At
    // 22050 samples per second 97391 s gives 2147471550 and passes, while 97392 s gives 2147493600
    // and throws.
    if (attributes.Duration * SampleRate > MaxSampleTime)
        ThrowIncorrectData();
}

bool IsSameRecord(const NENoteAttributes& a, const NENoteAttributes& b)
{
    // Times are compared exactly, without a tolerance. A record with a fractional time therefore
    // differs from the one read back from its XML.
    return a.Velocity == b.Velocity && a.Duration == b.Duration && a.Patch == b.Patch && a.Track == b.Track &&
        a.Channel == b.Channel && a.Time == b.Time && a.Key == b.Key;
}

// ---- NENotePropertyFlags ------------------------------------------------------------------------------

void WritePropertyFlagsBinary(TBaseStream& stream, const NENotePropertyFlags& flags)
{
    for (const TFlagField& field : FlagFields)
        WriteByte(stream, flags.*field.Member ? 1 : 0);
}

void ReadPropertyFlagsBinary(TBaseStream& stream, NENotePropertyFlags& flags)
{
    NENotePropertyFlags read = flags;
    for (const TFlagField& field : FlagFields) {
        unsigned char byte = 0;
        ReadByte(stream, byte);
        read.*field.Member = byte != 0;
    }
    flags = read;
}

void WritePropertyFlagsXML(TiXmlElement* element, const NENotePropertyFlags& flags)
{
    element->SetValue("NENotePropertyFlags");
    element->SetAttribute("Version", 1);
    for (const TFlagField& field : FlagFields)
        element->SetAttribute(field.Name, flags.*field.Member ? 1 : 0);
}

void ReadPropertyFlagsXML(const TiXmlElement* element, NENotePropertyFlags& flags)
{
    if (!element || element->ValueStr() != "NENotePropertyFlags")
        throw std::runtime_error(TranslateText("NENotePropertyFlags data is damaged.", 10314));
    NENotePropertyFlags read = flags;
    for (const TFlagField& field : FlagFields) {
        int32_t value = 0;
        if (ReadOptionalXMLInt(element, field.Name, value))
            read.*field.Member = value != 0;
    }
    flags = read;
}

bool IsSameRecord(const NENotePropertyFlags& a, const NENotePropertyFlags& b)
{
    return std::all_of(std::begin(FlagFields), std::end(FlagFields),
                       [&](const TFlagField& field) { return a.*field.Member == b.*field.Member; });
}

// ---- NENoteFilterSettings -----------------------------------------------------------------------------

void TNEFilterSettingsRecord::ReadBinary(TBaseStream& stream)
{
    // Chooses between the two binary forms by the leading signature. ReadSignature below reads
    // that signature again, so this relies on the check leaving the stream at the start of the
    // record.
    if (!CheckSignature(stream, OldFilterSignature)) {
        ReadBinaryXML(stream, *this);
        return;
    }
    ReadSignature(stream, OldFilterSignature);
    ReadVersion(stream, 0);
    NENoteFilterSettings read = *this;
    int32_t mode = 0;
    ReadLong(stream, mode);
    // Only the low byte counts, and the upper bytes are dropped before the range check: a stored
    // 258 (0x102) gives mode 2, while 259 gives 3 and throws.
    read.Mode = mode & 0xFF;
    CheckStoredRange(read.Mode, 0, 2);
    unsigned char focus = 0;
    ReadByte(stream, focus);
    read.FocusOnSelection = focus != 0;
    ReadNoteAttributesBinary(stream, read.FromValues);
    ReadNoteAttributesBinary(stream, read.ToValues);
    ReadPropertyFlagsBinary(stream, read.InFilter);
    ReadPropertyFlagsBinary(stream, read.IsNegative);
    // Assigns just the settings part of this object, once all parts have been read. Mode and
    // FocusOnSelection are replaced here, unlike in ReadXML.
    static_cast<NENoteFilterSettings&>(*this) = read;
}

void TNEFilterSettingsRecord::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void TNEFilterSettingsRecord::WriteXML(TiXmlElement* element) const
{
    element->SetValue("NEFilterSettings");
    element->SetAttribute("Version", 1);
    element->SetAttribute("Mode", Mode);
    element->SetAttribute("FocusOnSelection", FocusOnSelection ? 1 : 0);
    // Each record sits inside a wrapper element named after its field. Both bounds use the same
    // element name, so the wrapper is what tells FromValues from ToValues.
    TiXmlElement from("NENoteAttributes");
    WriteNoteAttributesXML(&from, FromValues);
    AddChild(element, "FromValues", from);
    TiXmlElement to("NENoteAttributes");
    WriteNoteAttributesXML(&to, ToValues);
    AddChild(element, "ToValues", to);
    TiXmlElement inFilter("NENotePropertyFlags");
    WritePropertyFlagsXML(&inFilter, InFilter);
    AddChild(element, "InFilter", inFilter);
    TiXmlElement negative("NENotePropertyFlags");
    WritePropertyFlagsXML(&negative, IsNegative);
    AddChild(element, "IsNegative", negative);
}

void TNEFilterSettingsRecord::ReadXML(const TiXmlElement* element)
{
    if (!element || element->ValueStr() != "NEFilterSettings")
        throw std::runtime_error(TranslateText("Note Filter data is damaged.", 10312));
    int version = 0;
    // The version has to be present and an integer, but its value is not compared with anything.
    if (!QueryXMLIntAttribute(element, "Version", version))
        throw std::runtime_error(TranslateText("Note Filter version is probably incorrect.", 10313));
    // Mode and FocusOnSelection are not read below, although WriteXML stores them, so the copy
    // carries the current ones through to the final assignment.
    NENoteFilterSettings read = *this;
    // A missing wrapper, or one without the expected record inside, skips this part and keeps its
    // current values. A record that is found but holds bad times throws and abandons the whole
    // read.
    if (const TiXmlElement* from = FirstChild(FirstChild(element, "FromValues"), "NENoteAttributes"))
        ReadNoteAttributesXML(from, read.FromValues);
    if (const TiXmlElement* to = FirstChild(FirstChild(element, "ToValues"), "NENoteAttributes"))
        ReadNoteAttributesXML(to, read.ToValues);
    if (const TiXmlElement* flags = FirstChild(FirstChild(element, "InFilter"), "NENotePropertyFlags"))
        ReadPropertyFlagsXML(flags, read.InFilter);
    if (const TiXmlElement* flags = FirstChild(FirstChild(element, "IsNegative"), "NENotePropertyFlags"))
        ReadPropertyFlagsXML(flags, read.IsNegative);
    static_cast<NENoteFilterSettings&>(*this) = read;
}

bool IsSameRecord(const NENoteFilterSettings& a, const NENoteFilterSettings& b)
{
    return a.Mode == b.Mode && a.FocusOnSelection == b.FocusOnSelection && IsSameRecord(a.FromValues, b.FromValues) &&
        IsSameRecord(a.ToValues, b.ToValues) && IsSameRecord(a.InFilter, b.InFilter) &&
        IsSameRecord(a.IsNegative, b.IsNegative);
}
