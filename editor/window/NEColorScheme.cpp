/*
 * Loads, stores, compares and supplies the note editor's colours, and maps a spectrum level to a
 * palette entry. Two tables of names and member pointers drive the sheet and stave code, so
 * reading, writing and comparing follow the same field list. NEColorStructure hands its nested
 * sheets and stave colours to their own readers and writers. The readers fill a copy and assign it
 * as the last step, so an exception from a nested reader leaves the whole scheme as it was.
 */
#include "editor/window/NEColorScheme.h"

#include "editor/window/NERecordValues.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr const char* OldSchemeSignature = "NEColorStructure";
constexpr uint32_t OldSchemeVersion = 2;

// Pairs a stored name with its member. A new sheet colour needs a row in the table below to be
// stored and compared, and that row also lengthens the binary record.
struct TSheetField {
    const char* Name;
    int32_t NEColorSheet::*Member;
};
// In stored order (also the order of the binary words, with the reserved word after Contrast).
constexpr TSheetField SheetFields[] = {
    {"Note", &NEColorSheet::Note},
    {"SelectedNote", &NEColorSheet::SelectedNote},
    {"MovingNote", &NEColorSheet::MovingNote},
    {"PlayPosition", &NEColorSheet::PlayPosition},
    {"Background", &NEColorSheet::Background},
    {"SelectionFrame", &NEColorSheet::SelectionFrame},
    {"Selection", &NEColorSheet::Selection},
    {"Bars", &NEColorSheet::Bars},
    {"Spectrum1", &NEColorSheet::Spectrum1},
    {"Spectrum2", &NEColorSheet::Spectrum2},
    {"Contrast", &NEColorSheet::Contrast},
    {"MutedNoteBack", &NEColorSheet::MutedNoteBack},
    {"MutedNote", &NEColorSheet::MutedNote},
};
// Zero-based index into SheetFields: Note is 0, Contrast is 10. It must move with Contrast if a
// row is inserted before it, or the values after the reserved word are read shifted.
constexpr int ReservedWordAfter = 10; // Contrast

struct TStaveField {
    const char* Name;
    int32_t NEColorsOfStave::*Member;
};
// MovingNote, BarsWithBeats and BarsWithoutBeats have no row here because ReadXML sets them itself
// after its loop.
constexpr TStaveField StaveFields[] = {
    {"Note", &NEColorsOfStave::Note},
    {"SelectedNote", &NEColorsOfStave::SelectedNote},
    {"PlayPosition", &NEColorsOfStave::PlayPosition},
    {"Background", &NEColorsOfStave::Background},
    {"Bars", &NEColorsOfStave::Bars},
    {"MutedNote", &NEColorsOfStave::MutedNote},
};

[[noreturn]] void ThrowSheetDamaged()
{
    throw std::runtime_error(TranslateText("NEColorSheet data is damaged.", 10291));
}

void CheckContrast(int32_t contrast)
{
    CheckStoredRange(contrast, NEColorSheet::MinContrast, NEColorSheet::MaxContrast);
}

// Passing null through lets lookups be nested: when the outer element is missing, the inner call
// gives null too and the part is skipped.
const TiXmlElement* FirstChild(const TiXmlElement* element, const char* name)
{
    return element ? element->FirstChildElement(name) : nullptr;
}

} // namespace

// ---- NEColorSheet ---------------------------------------------------------------------------------

void NEColorSheet::ReadBinary(TBaseStream& stream)
{
    NEColorSheet read = *this;
    int index = 0;
    for (const TSheetField& field : SheetFields) {
        int32_t value = 0;
        ReadLong(stream, value);
        read.*field.Member = value;
        // The post-increment compares the index of the field just read, so the extra word is
        // consumed right after Contrast, and MutedNoteBack comes from the 13th word.
        if (index++ == ReservedWordAfter) {
            int32_t reserved = 0;
            ReadLong(stream, reserved);
        }
    }
    CheckContrast(read.Contrast);
    *this = read;
}

void NEColorSheet::WriteBinary(TBaseStream& stream) const
{
    int index = 0;
    for (const TSheetField& field : SheetFields) {
        WriteLong(stream, this->*field.Member);
        if (index++ == ReservedWordAfter)
            WriteLong(stream, 0);
    }
}

void NEColorSheet::WriteXML(TiXmlElement* element) const
{
    element->SetValue("NEColorSheet");
    element->SetAttribute("Version", 1);
    for (const TSheetField& field : SheetFields)
        element->SetAttribute(field.Name, this->*field.Member);
}

void NEColorSheet::ReadXML(const TiXmlElement* element)
{
    if (!element || element->ValueStr() != "NEColorSheet")
        ThrowSheetDamaged();
    // Starting from the current values lets an absent attribute keep its colour. An absent
    // Contrast is therefore checked with the value already held.
    NEColorSheet read = *this;
    for (const TSheetField& field : SheetFields)
        ReadOptionalXMLInt(element, field.Name, read.*field.Member);
    CheckContrast(read.Contrast);
    *this = read;
}

bool NEColorSheet::operator==(const NEColorSheet& other) const
{
    return std::all_of(std::begin(SheetFields), std::end(SheetFields),
                       [&](const TSheetField& field) { return this->*field.Member == other.*field.Member; });
}

// ---- NEColorsOfStave ------------------------------------------------------------------------------

void NEColorsOfStave::DeriveColors()
{
    MovingNote = Note;
    BarsWithBeats = Bars;
}

void NEColorsOfStave::WriteXML(TiXmlElement* element) const
{
    element->SetValue("NEColorsOfStave");
    element->SetAttribute("Version", 1);
    for (const TStaveField& field : StaveFields)
        element->SetAttribute(field.Name, this->*field.Member);
}

void NEColorsOfStave::ReadXML(const TiXmlElement* element)
{
    if (!element || element->ValueStr() != "NEColorsOfStave")
        ThrowSheetDamaged();
    NEColorsOfStave read = *this;
    for (const TStaveField& field : StaveFields)
        ReadOptionalXMLInt(element, field.Name, read.*field.Member);
    // Must follow the loop, since the copy still holds the old derived colours. If Note was
    // 0x000080 and the element gives 0x0000FF, MovingNote would otherwise stay 0x000080.
    read.DeriveColors();
    read.BarsWithoutBeats = DefaultBarsWithoutBeats;
    *this = read;
}

bool NEColorsOfStave::operator==(const NEColorsOfStave& other) const
{
    // The colours that are not stored are compared too. After a direct change of Note, a scheme
    // therefore differs from its stored and reloaded form until DeriveColors is called.
    return std::all_of(std::begin(StaveFields), std::end(StaveFields),
                       [&](const TStaveField& field) { return this->*field.Member == other.*field.Member; }) &&
        MovingNote == other.MovingNote && BarsWithBeats == other.BarsWithBeats &&
        BarsWithoutBeats == other.BarsWithoutBeats;
}

// ---- NEColorStructure -----------------------------------------------------------------------------

int32_t NEColorStructure::GetTrackColor(int track) const
{
    // Adding the count after the first modulo lifts negative remainders: tracks 1 and 13 give 0,
    // and track 0 gives (-1 + 12) % 12 = 11. The 64-bit step keeps track - 1 from overflowing for
    // the lowest int.
    const int64_t index = ((int64_t(track) - 1) % TrackColorCount + TrackColorCount) % TrackColorCount;
    return TrackColors[std::size_t(index)];
}

void NEColorStructure::ReadBinary(TBaseStream& stream)
{
    NEColorStructure read = *this;
    // Both branches read the record from its start, so this test must leave the stream position
    // alone; ReadSignature then consumes the signature.
    if (CheckSignature(stream, OldSchemeSignature)) {
        ReadSignature(stream, OldSchemeSignature);
        ReadVersion(stream, OldSchemeVersion);
        read.GSSheet.ReadBinary(stream);
        read.MIDISheet.ReadBinary(stream);
    } else
        ReadBinaryXML(stream, read);
    *this = read;
}

void NEColorStructure::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void NEColorStructure::WriteXML(TiXmlElement* element) const
{
    element->SetValue("NEColorStructure");
    element->SetAttribute("Version", 1);

    TiXmlElement gs("GSSheme");
    TiXmlElement gsSheet("NEColorSheet");
    // TinyXML's InsertEndChild stores a copy of the node, so an element is filled before it goes
    // into its parent. Attributes set on gsSheet after the insertion would not reach the tree.
    GSSheet.WriteXML(&gsSheet);
    gs.InsertEndChild(gsSheet);
    element->InsertEndChild(gs);

    TiXmlElement midi("MIDISheme");
    TiXmlElement midiSheet("NEColorSheet");
    MIDISheet.WriteXML(&midiSheet);
    midi.InsertEndChild(midiSheet);
    element->InsertEndChild(midi);

    TiXmlElement tracks("TrackColors");
    for (int i = 0; i < TrackColorCount; ++i) {
        TiXmlElement track("OneTrackColor");
        track.SetAttribute("Number", i + 1);
        track.SetAttribute("Color", TrackColors[std::size_t(i)]);
        tracks.InsertEndChild(track);
    }
    element->InsertEndChild(tracks);

    TiXmlElement stave("StaveColors");
    TiXmlElement staveColors("NEColorsOfStave");
    StaveColors.WriteXML(&staveColors);
    stave.InsertEndChild(staveColors);
    element->InsertEndChild(stave);
}

void NEColorStructure::ReadXML(const TiXmlElement* element)
{
    if (!element || element->ValueStr() != "NEColorStructure")
        throw std::runtime_error(TranslateText("Note Editor color scheme is damaged.", 10293));
    NEColorStructure read = *this;
    if (const TiXmlElement* sheet = FirstChild(FirstChild(element, "GSSheme"), "NEColorSheet"))
        read.GSSheet.ReadXML(sheet);
    if (const TiXmlElement* sheet = FirstChild(FirstChild(element, "MIDISheme"), "NEColorSheet"))
        read.MIDISheet.ReadXML(sheet);
    // Entries may come in any order, and colours without an entry stay as they were. Numbers 1 and
    // 13 both land on index 0, where the later entry wins.
    if (const TiXmlElement* tracks = FirstChild(element, "TrackColors")) {
        for (const TiXmlElement* track = tracks->FirstChildElement("OneTrackColor"); track;
             track = track->NextSiblingElement("OneTrackColor")) {
            int number = 0, color = 0;
            ReadXMLIntAttribute(track, "Number", number);
            ReadXMLIntAttribute(track, "Color", color);
            // Numbers from 1 on wrap round the twelve colours; 0 and negative numbers name no track.
            if (number < 1)
                ThrowIncorrectData();
            read.TrackColors[std::size_t((number - 1) % TrackColorCount)] = color;
        }
    }
    if (const TiXmlElement* stave = FirstChild(FirstChild(element, "StaveColors"), "NEColorsOfStave"))
        read.StaveColors.ReadXML(stave);
    *this = read;
}

bool NEColorStructure::operator==(const NEColorStructure& other) const
{
    return GSSheet == other.GSSheet && MIDISheet == other.MIDISheet && TrackColors == other.TrackColors &&
        StaveColors == other.StaveColors;
}

// ---- defaults and palette -------------------------------------------------------------------------

NEColorStructure GetDefaultNEColorScheme()
{
    NEColorStructure scheme;
    NEColorSheet& gs = scheme.GSSheet;
    gs.Note = 0x2068EE;
    gs.SelectedNote = 0x800000;
    gs.MovingNote = 0x5757FF;
    gs.PlayPosition = 0x008000;
    gs.Background = 0xFFFFFF;
    gs.SelectionFrame = 0x000000;
    gs.Selection = 0xC0C0C0;
    gs.Bars = 0x0000FF;
    gs.Spectrum1 = 0xFFCD9B;
    gs.Spectrum2 = 0x1CC0FF;
    gs.Contrast = 18;
    gs.MutedNoteBack = 0x000000;
    gs.MutedNote = 0x000000;

    NEColorSheet& midi = scheme.MIDISheet;
    midi.Note = 0x000000;
    midi.SelectedNote = 0x5757FF;
    midi.MovingNote = 0x5757FF;
    midi.PlayPosition = 0x8080FF;
    midi.Background = 0xF0FFFF;
    midi.SelectionFrame = 0x0000FF;
    midi.Selection = 0xFFB3AE;
    midi.Bars = 0xF0CAA6;
    midi.Spectrum1 = 0xF07070;
    midi.Spectrum2 = 0xE4E4E4;
    midi.Contrast = 13;
    midi.MutedNoteBack = 0xC0C0C0;
    midi.MutedNote = 0xFFFFFF;

    scheme.TrackColors.fill(0x2068EE);

    NEColorsOfStave& stave = scheme.StaveColors;
    stave.Note = 0x000080;
    stave.SelectedNote = 0x0000FF;
    // The derived colours are set to what the stave reader would give, so the default scheme
    // equals its stored and reloaded form.
    stave.MovingNote = 0x000080;
    stave.PlayPosition = 0x8080FF;
    stave.Background = 0xF0FFFF;
    stave.Bars = 0x808080;
    stave.BarsWithBeats = 0x808080;
    stave.BarsWithoutBeats = 0x8080FF;
    stave.MutedNote = 0xC0C0C0;
    return scheme;
}

int SpectrumPaletteIndex(int level, int maximum, int contrast)
{
    // The clamp keeps the divisor between 1500 and 6300, so it cannot be zero.
    const int64_t range = int64_t(std::clamp(contrast, NEColorSheet::MinContrast, NEColorSheet::MaxContrast)) * 300;
    // With contrast 18 the range is 5400: a level 2700 below the maximum gives 1023 - 512 = 511,
    // and one 5400 below gives -1, clamped to 0. Division truncates towards zero, so 5 below still
    // gives 1023 and 6 below gives 1022.
    const int64_t index = 1023 + (int64_t(level) - maximum) * 1024 / range;
    return int(std::clamp<int64_t>(index, 0, 1023));
}
