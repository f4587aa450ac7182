// The note editor's records: the colour scheme (its "bXML" form, the old binary record and the XML
// of "znec" presets), the note attributes, the property flags, the note filter (its binary forms and
// the XML of "znef" presets) and the plug-in state kept in the settings store. Every reader must
// fail cleanly and then leave its record exactly as it was; what it accepts must come back the same
// through the writers, and a preset file loads the way the preset frame loads it (binary first,
// then XML).
//
// The first byte picks the reader; the rest is the record. With ZARN_FUZZ_WRITE_SEEDS=<folder> in
// the environment the target writes seeds made by the real writers into the folder and stops.
#include "editor/window/NEPlugin.h"
#include "foundation/Streams.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace {

// The values are the first byte of each seed, so a reader put in the middle would make existing
// inputs run a different one. ReaderCount has to stay last: the first byte is reduced modulo it,
// so with nine readers a byte of 20 picks 20 % 9 = 2, AttributesBinary.
enum : unsigned char {
    SchemeBinary,
    SchemePreset,
    AttributesBinary,
    AttributesXML,
    FlagsBinary,
    FlagsXML,
    FilterBinary,
    FilterPreset,
    StateBinary,
    ReaderCount
};

TByteVector Record(const TSerial& object)
{
    TByteVector data;
    TMemStream stream(data);
    object.WriteBinary(stream);
    return data;
}

// Reads from a copy because the caller's bytes are const and LoadPreset needs them unchanged for
// its second attempt. An exception from the reader goes on to the caller.
void ReadBinaryBytes(TSerial& object, const TByteVector& bytes)
{
    TByteVector copy = bytes;
    TMemStream stream(copy);
    object.ReadBinary(stream);
}

// Aborts instead of throwing: ReadWhole catches std::exception as an ordinary refusal, so a thrown
// failure could be mistaken for one. Unlike assert, it also works in builds with NDEBUG.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads with `read`; a failure must leave the object as `same` says it was.
template <class Object, class Read, class Same> bool ReadWhole(Object& object, Read read, Same same)
{
    // Taken before the reader touches the object, as the reference for the comparison after a
    // failure.
    const Object before = object;
    try {
        read(object);
        return true;
    } catch (const std::exception&) {
        Check(same(object, before));
        return false;
    }
}

bool SameScheme(const NEColorStructure& a, const NEColorStructure& b)
{
    return a == b;
}

// A colour scheme that was accepted writes and reads back as itself, and its contrasts stay usable.
void CheckScheme(const NEColorStructure& scheme)
{
    for (const NEColorSheet* sheet : {&scheme.GSSheet, &scheme.MIDISheet}) {
        Check(sheet->Contrast >= NEColorSheet::MinContrast && sheet->Contrast <= NEColorSheet::MaxContrast);
        // Whatever contrast was accepted, the lowest 16-bit level against the highest maximum must
        // still land on the first palette entry.
        Check(SpectrumPaletteIndex(-32768, 32767, sheet->Contrast) == 0);
    }
    NEColorStructure back = GetDefaultNEColorScheme();
    ReadBinaryBytes(back, Record(scheme));
    // The round trip is not expected to return the scheme untouched: the stave colours come back
    // derived anew and BarsWithoutBeats at its default. The same two steps are applied to a copy,
    // which is then what the result must equal.
    NEColorStructure derived = scheme;
    derived.StaveColors.DeriveColors();
    derived.StaveColors.BarsWithoutBeats = NEColorsOfStave::DefaultBarsWithoutBeats;
    Check(back == derived);
    // The results are dropped; the point is that zero, negative and large track numbers can all be
    // looked up.
    for (int track = -13; track <= 13; ++track)
        scheme.GetTrackColor(track);
}

// The preset frame's load: the binary form, else the file's XML.
template <class Object> void LoadPreset(Object& object, const TByteVector& bytes)
{
    // The XML attempt starts from the object as the failed binary read left it. If the XML fails
    // too, its exception reaches ReadWhole, whose comparison then covers both attempts together.
    try {
        ReadBinaryBytes(object, bytes);
    } catch (const std::exception&) {
        object.FromXMLString(std::string(bytes.begin(), bytes.end()));
    }
}

bool TimesInRange(const NENoteAttributes& a)
{
    // The isfinite test is needed for NaN, which would pass both comparisons. The upper limit is
    // the largest signed 32-bit integer.
    for (double value : {a.Time, a.Duration})
        if (!std::isfinite(value) || value < 0 || value > 2147483647.0)
            return false;
    return true;
}

// Takes accepted attributes through both writers. The binary form must return them exactly, while
// the XML form keeps whole times only: a Duration of 0.35 is expected back as 0.
void CheckAttributes(const NENoteAttributes& attributes)
{
    Check(TimesInRange(attributes));
    TNENoteAttributesRecord back;
    ReadBinaryBytes(back, Record(TNENoteAttributesRecord(attributes)));
    Check(IsSameRecord(back, attributes));
    TNENoteAttributesRecord fromXML;
    fromXML.FromXMLString(TNENoteAttributesRecord(attributes).GetXMLString());
    NENoteAttributes truncated = attributes;
    truncated.Time = std::trunc(truncated.Time);
    truncated.Duration = std::trunc(truncated.Duration);
    Check(IsSameRecord(fromXML, truncated));
}

void CheckFilter(const NENoteFilterSettings& settings)
{
    Check(settings.Mode >= 0 && settings.Mode <= 2);
    CheckAttributes(settings.FromValues);
    CheckAttributes(settings.ToValues);
    TNEFilterSettingsRecord back;
    // Set before the read, so that the comparison at the end holds whether or not the record
    // carries these two.
    back.Mode = settings.Mode;
    back.FocusOnSelection = settings.FocusOnSelection;
    ReadBinaryBytes(back, Record(TNEFilterSettingsRecord(settings)));
    // Unlike the attributes' own binary record, the filter's is expected to drop fractions: a
    // Duration of 1102.7 in either limit comes back as 1102.
    NENoteFilterSettings expected = settings;
    expected.FromValues.Time = std::trunc(expected.FromValues.Time);
    expected.FromValues.Duration = std::trunc(expected.FromValues.Duration);
    expected.ToValues.Time = std::trunc(expected.ToValues.Time);
    expected.ToValues.Duration = std::trunc(expected.ToValues.Duration);
    Check(IsSameRecord(back, expected));
}

void Run(unsigned char reader, const TByteVector& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    switch (reader) {
    case SchemeBinary:
    case SchemePreset: {
        NEColorStructure scheme = GetDefaultNEColorScheme();
        // A value set by hand before reading, so that a reader which resets the record and then
        // fails is noticed by ReadWhole. The other cases mark their records in the same way.
        scheme.TrackColors[3] = 0x123456;
        const bool read = ReadWhole(
            scheme,
            [&](NEColorStructure& s) {
                if (reader == SchemeBinary)
                    ReadBinaryBytes(s, bytes);
                else
                    LoadPreset(s, bytes);
            },
            SameScheme);
        if (read)
            CheckScheme(scheme);
        break;
    }
    case AttributesBinary:
    case AttributesXML: {
        TNENoteAttributesRecord attributes;
        const bool read = ReadWhole(
            attributes,
            [&](TNENoteAttributesRecord& a) {
                if (reader == AttributesBinary)
                    ReadBinaryBytes(a, bytes);
                else
                    a.FromXMLString(text);
            },
            [](const NENoteAttributes& a, const NENoteAttributes& b) { return IsSameRecord(a, b); });
        if (read)
            CheckAttributes(attributes);
        break;
    }
    case FlagsBinary:
    case FlagsXML: {
        TNENotePropertyFlagsRecord flags;
        flags.IsKeyValid = true;
        const bool read = ReadWhole(
            flags,
            [&](TNENotePropertyFlagsRecord& f) {
                if (reader == FlagsBinary)
                    ReadBinaryBytes(f, bytes);
                else
                    f.FromXMLString(text);
            },
            [](const NENotePropertyFlags& a, const NENotePropertyFlags& b) { return IsSameRecord(a, b); });
        if (read) {
            // Flags have no derived or rounded parts, so they must come back exactly as they were
            // accepted.
            TNENotePropertyFlagsRecord back;
            ReadBinaryBytes(back, Record(flags));
            Check(IsSameRecord(back, flags));
        }
        break;
    }
    case FilterBinary:
    case FilterPreset: {
        TNEFilterSettingsRecord filter;
        filter.Mode = 1;
        filter.InFilter.IsTrackValid = true;
        const bool read = ReadWhole(
            filter,
            [&](TNEFilterSettingsRecord& f) {
                if (reader == FilterBinary)
                    ReadBinaryBytes(f, bytes);
                else
                    LoadPreset(f, bytes);
            },
            [](const NENoteFilterSettings& a, const NENoteFilterSettings& b) { return IsSameRecord(a, b); });
        if (read)
            CheckFilter(filter);
        break;
    }
    // StateBinary ends up here, being the one reader without a label of its own; the caller's
    // modulo keeps larger values out.
    default: {
        TNEState state;
        state.NoteAttributes.Velocity = 90;
        const bool read = ReadWhole(
            state, [&](TNEState& s) { ReadBinaryBytes(s, bytes); },
            [](const TNEState& a, const TNEState& b) {
                return a.ColorScheme == b.ColorScheme && IsSameRecord(a.NoteAttributes, b.NoteAttributes);
            });
        if (read) {
            CheckNewNoteAttributes(state.NoteAttributes);
            CheckScheme(state.ColorScheme);
            TNEState back;
            ReadBinaryBytes(back, Record(state));
            // The scheme is left out of this comparison because CheckScheme has already taken it
            // through its own record, allowing for the derived colours.
            Check(IsSameRecord(back.NoteAttributes, state.NoteAttributes));
        }
        break;
    }
    }
}

// Lays a seed out the way the fuzzer entry point takes it apart: one byte for the reader, then the
// bare record. The folder must already exist, since ofstream does not create it.
void WriteSeed(const std::string& folder, const std::string& name, unsigned char reader, const TByteVector& body)
{
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file.put(static_cast<char>(reader));
    file.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

TByteVector Text(const std::string& text)
{
    return TByteVector(text.begin(), text.end());
}

void WriteSeeds(const std::string& folder)
{
    NEColorStructure scheme = GetDefaultNEColorScheme();
    scheme.TrackColors[5] = 0x00FF00;
    WriteSeed(folder, "scheme_bxml", SchemeBinary, Record(scheme));
    // The old form is put together by hand, because Record gives the current one. Signature,
    // version and the two sheets must follow in the order the old reader takes them.
    TByteVector old;
    TMemStream out(old);
    WriteSignature(out, "NEColorStructure");
    WriteVersion(out, 2);
    scheme.GSSheet.WriteBinary(out);
    scheme.MIDISheet.WriteBinary(out);
    WriteSeed(folder, "scheme_old_v2", SchemeBinary, old);
    WriteSeed(folder, "scheme_preset", SchemePreset, Text(scheme.GetXMLString()));

    TNENoteAttributesRecord attributes;
    // The fractional Duration makes this seed exercise the truncation expected by CheckAttributes.
    attributes.Velocity = 64, attributes.Duration = 0.35, attributes.Time = 22050, attributes.Key = 57;
    WriteSeed(folder, "attributes", AttributesBinary, Record(attributes));
    WriteSeed(folder, "attributes_xml", AttributesXML, Text(attributes.GetXMLString()));

    TNENotePropertyFlagsRecord flags;
    flags.IsTimeValid = flags.IsPatchValid = true;
    WriteSeed(folder, "flags", FlagsBinary, Record(flags));
    WriteSeed(folder, "flags_xml", FlagsXML, Text(flags.GetXMLString()));

    TNEFilterSettingsRecord filter;
    filter.Mode = 2;
    filter.FromValues.Duration = 1102, filter.ToValues.Duration = 4410;
    filter.InFilter.IsDurationValid = true;
    filter.IsNegative.IsKeyValid = true;
    WriteSeed(folder, "filter_bxml", FilterBinary, Record(filter));
    WriteSeed(folder, "filter_preset", FilterPreset, Text(filter.GetXMLString()));
    // Another old form written piece by piece; both limits come before both sets of flags.
    TByteVector oldFilter;
    TMemStream filterOut(oldFilter);
    WriteSignature(filterOut, "ZARN Note Filter Settings");
    WriteVersion(filterOut, 0);
    WriteLong(filterOut, 1);
    WriteByte(filterOut, 1);
    WriteNoteAttributesBinary(filterOut, filter.FromValues);
    WriteNoteAttributesBinary(filterOut, filter.ToValues);
    WritePropertyFlagsBinary(filterOut, filter.InFilter);
    WritePropertyFlagsBinary(filterOut, filter.IsNegative);
    WriteSeed(folder, "filter_old_v0", FilterBinary, oldFilter);

    TNEState state;
    state.ColorScheme = scheme;
    state.NoteAttributes = attributes;
    WriteSeed(folder, "state", StateBinary, Record(state));
}

} // namespace

// libFuzzer calls this once before the first input, so in seed mode the process ends without any
// fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("ZARN_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // Without a first byte there is no reader to pick. A single byte is enough and gives its
    // reader an empty record.
    if (size == 0)
        return 0;
    // Readers' errors are caught where they read; anything thrown by the checks is a finding.
    Run(static_cast<unsigned char>(data[0] % ReaderCount), TByteVector(data + 1, data + size));
    return 0;
}
