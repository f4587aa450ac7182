// The file forms of the note collection: the "TNotes" XML element, its binary record ("bXML" and
// the XML text) and the old binary record "TNotes" that readers still accept.

#include "model/Notes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>

#include "foundation/Msgs.h"
#include "foundation/Serial.h"
#include "foundation/Streams.h"
#include "platform/Memory.h"

namespace {

constexpr const char* OldSignature = "TNotes";
constexpr int CurrentVersion = 2;
constexpr uint32_t Frequency = TNotes::BucketLength;
constexpr int MaxTracks = 256;
// Denominator exponents that stored files may hold (denominators 1 to 256).
constexpr int MaxMetreDownExponent = 8;

// A stored MIDI key (pitch + 24) and key signature must be ones a MIDI file can hold.
int CheckedMidiKey(int key)
{
    if (key < 0 || key > 127)
        ThrowIncorrectData();
    return key;
}

int8_t CheckedKeySignature(int key)
{
    if (key < -7 || key > 7)
        ThrowIncorrectData();
    return int8_t(key);
}

[[noreturn]] void ThrowInvalidFormat()
{
    throw std::runtime_error(TranslateText("Invalid data format", 10152));
}

// The saved flag bits: Fl bit 0 is the second recognition mark, 1 the note-level-map mark, 2 sounding,
// 3 visible.
constexpr std::pair<uint32_t, uint32_t> SavedFlags[] = {
    {1, TNoteFlags::fMark2}, {2, TNoteFlags::fMapMark}, {4, TNoteFlags::fSounding}, {8, TNoteFlags::fVisible}};

int SavedFlagBits(uint32_t flags)
{
    int bits = 0;
    for (auto [bit, mask] : SavedFlags)
        if (flags & mask)
            bits |= int(bit);
    return bits;
}

void ApplySavedFlagBits(TNoteFlags* note, uint32_t bits)
{
    for (auto [bit, mask] : SavedFlags)
        note->SetFlag(mask, (bits & bit) != 0);
}

// A stored time at the file's rate, as a time at 22050 samples per second.
uint32_t ScaleTime(int32_t stored, uint32_t rate)
{
    const uint64_t scaled = uint64_t(uint32_t(stored)) * Frequency / rate;
    return uint32_t(std::min<uint64_t>(scaled, std::numeric_limits<uint32_t>::max()));
}

// The metre denominator stored as an exponent.
uint32_t DenominatorFromExponent(int64_t exponent)
{
    if (exponent < 0 || exponent > MaxMetreDownExponent)
        ThrowIncorrectData();
    return uint32_t(1) << exponent;
}

int ReadInt(const TiXmlElement* element, const char* name)
{
    int value = 0;
    ReadXMLIntAttribute(element, name, value);
    return value;
}

} // namespace

void TNotes::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void TNotes::ReadBinary(TBaseStream& stream)
{
    if (CheckSignature(stream, OldSignature))
        ReadOldBinary(stream);
    else
        ReadBinaryXML(stream, *this);
}

void TNotes::WriteXML(TiXmlElement* element) const
{
    element->SetValue("TNotes");
    element->SetAttribute("Version", CurrentVersion);
    element->SetAttribute("Frequency", int(Frequency));
    element->SetAttribute("Length", int(std::min<size_t>(GetNoteCount(), std::numeric_limits<int>::max())));
    element->SetAttribute("Copyright", Copyright.c_str());
    element->SetAttribute("Tempo", Bars.GetStoredTempo());
    element->SetAttribute("MetreUp", int(Bars.MetreUp));
    element->SetAttribute("MetreDown", CeilLog2(Bars.MetreDown));
    element->SetAttribute("Key", int(Key));
    element->SetAttribute("Minor", Minor ? 1 : 0);

    TiXmlElement* tracks = AddXMLChild(element, "Tracks");
    for (size_t i = 0; i < Tracks.size(); ++i) {
        TiXmlElement* track = AddXMLChild(tracks, "Track");
        track->SetAttribute("Num", int(i));
        track->SetAttribute("Name", Tracks[i].Name.c_str());
    }

    Bars.WriteXML(AddXMLChild(element, "Bars"));
    Chords.WriteXML(AddXMLChild(element, "Chords"));

    // Notes in a fixed order, so that the same notes always give the same text.
    TNoteArray notes;
    GetAllNotes(notes);
    auto key = [](const TNote* n) {
        return std::make_tuple(n->GetBegin(), n->GetPitch(), n->GetEnd(), n->GetTrack(), n->Channel, n->Level, n->Patch,
                               n->Flags, n->Tag);
    };
    std::stable_sort(notes.begin(), notes.end(), [&](const TNote* a, const TNote* b) { return key(a) < key(b); });
    for (const TNote* note : notes) {
        TiXmlElement* child = AddXMLChild(element, "Note");
        child->SetAttribute("BT", int(note->GetBegin()));
        child->SetAttribute("ET", int(note->GetEnd()));
        child->SetAttribute("K", int(uint8_t(note->GetPitch() + 24)));
        child->SetAttribute("V", note->Level);
        child->SetAttribute("P", note->Patch);
        child->SetAttribute("Tr", note->GetTrack());
        child->SetAttribute("Ch", note->Channel);
        child->SetAttribute("Tg", note->Tag);
        child->SetAttribute("Fl", SavedFlagBits(note->Flags));
    }
}

void TNotes::ReadXML(const TiXmlElement* element)
{
    ReadXMLPassingNotes(element, [this](const TSimpleNote& note) { AddNoteCopy(note); });
}

void TNotes::ReadXMLPassingNotes(const TiXmlElement* element, const std::function<void(const TSimpleNote&)>& take)
{
    if (!element || element->ValueStr() != "TNotes")
        throw std::runtime_error(TranslateText("Note data is damaged", 10195));
    const int version = ReadInt(element, "Version");
    const int frequency = ReadInt(element, "Frequency");
    if (frequency <= 0)
        ThrowInvalidFormat();
    if (const char* copyright = element->Attribute("Copyright"))
        Copyright = copyright;

    double tempo = 0;
    ReadXMLDoubleAttribute(element, "Tempo", tempo);
    if (!(std::isfinite(tempo) && tempo > 0))
        ThrowIncorrectData();
    Bars.Tempo = tempo;
    Key = CheckedKeySignature(ReadInt(element, "Key"));
    ReadXMLBoolAttribute(element, "Minor", Minor);
    if (version == 1) {
        const int up = ReadInt(element, "MetreUp");
        const uint32_t down = DenominatorFromExponent(ReadInt(element, "MetreDown"));
        TBars::CheckStoredMetre(up, down, tempo);
        Bars.MetreUp = uint32_t(up);
        Bars.MetreDown = down;
    }

    DeleteAllNotes();

    const TiXmlElement* tracks = element->FirstChildElement("Tracks");
    if (!tracks)
        throw std::runtime_error(TranslateText("Track data not found.", 10194));
    Tracks.clear();
    for (auto* track = tracks->FirstChildElement("Track"); track; track = track->NextSiblingElement("Track")) {
        const char* name = track->Attribute("Name");
        const int num = ReadInt(track, "Num");
        if (num < 0 || num >= MaxTracks)
            ThrowIncorrectData();
        if (Tracks.size() < size_t(num) + 1)
            Tracks.resize(size_t(num) + 1);
        Tracks[size_t(num)] = TTrackInfo{name ? name : "", 0};
    }
    if (Tracks.empty())
        Tracks.resize(1);

    Bars.ReadXML(element);
    Chords.ReadXML(element);

    for (auto* child = element->FirstChildElement("Note"); child; child = child->NextSiblingElement("Note")) {
        const int begin = ReadInt(child, "BT");
        const int end = ReadInt(child, "ET");
        const int level = ReadInt(child, "V");
        ReadInt(child, "Tg"); // required, but the tag is not taken over
        const int flags = ReadInt(child, "Fl");
        const int key = CheckedMidiKey(ReadInt(child, "K"));
        const int patch = ReadInt(child, "P");
        const int track = ReadInt(child, "Tr");
        const int channel = ReadInt(child, "Ch");
        if (track < 0 || track >= MaxTracks)
            ThrowIncorrectData();
        TSimpleNote note(ScaleTime(begin, uint32_t(frequency)), ScaleTime(end, uint32_t(frequency)), uint8_t(key - 24),
                         level, uint8_t(patch), uint8_t(track), uint8_t(channel));
        ApplySavedFlagBits(&note, uint32_t(flags));
        take(note);
    }
}

// What a collection takes, measured in an optimised 64-bit build (each allocation with its header):
// 80 bytes a note; 48 an index entry, one for each second the note touches, or one in the list of
// long notes for a note that touches more than MaxBucketSpan seconds; 72 each second of the index up
// to the last one a bucketed note touches (its bucket and the pointer to it). The checks after
// reading list every note once more (8 bytes a note). With 2 bytes more an entry for the pool's
// chunks, this comes within 1 % above the heap measured for notes of 0.01 s to 100 s at ten a
// second, and within 4 % for notes of 10 s (the pool's last chunk is partly used).
constexpr std::uint64_t NoteBytes = 80 + 8, EntryBytes = 48 + 2, SecondBytes = 72;

void TNotes::TMemoryNeed::AddNote(uint32_t begin, uint32_t end)
{
    const auto [first, last] = BucketSpan(TEntry{begin, end, nullptr});
    ++FNotes;
    if (last - first >= MaxBucketSpan) {
        ++FEntries;
    } else {
        FEntries += last - first + 1;
        FSeconds = std::max<std::uint64_t>(FSeconds, last + 1);
    }
}

std::uint64_t TNotes::TMemoryNeed::Bytes() const
{
    return FNotes * NoteBytes + FEntries * EntryBytes + FSeconds * SecondBytes;
}

std::uint64_t TNotes::ReadingMemoryNeed(const TiXmlElement* element) const
{
    int frequency = 0;
    if (!element || element->ValueStr() != "TNotes" || !QueryXMLIntAttribute(element, "Frequency", frequency) ||
        frequency <= 0)
        return 0; // refused as damaged by the reader
    TMemoryNeed need;
    for (auto* child = element->FirstChildElement("Note"); child; child = child->NextSiblingElement("Note")) {
        int begin = 0, end = 0;
        // A note without its times is refused by the reader.
        if (QueryXMLIntAttribute(child, "BT", begin) && QueryXMLIntAttribute(child, "ET", end))
            need.AddNote(ScaleTime(begin, uint32_t(frequency)), ScaleTime(end, uint32_t(frequency)));
    }
    return need.Bytes();
}

void TNotes::ReadOldBinary(TBaseStream& stream)
{
    ReadSignature(stream, OldSignature);
    const uint32_t version = ReadLongValue(stream);
    if (version >= 2)
        throw std::runtime_error(TranslateText("Cannot read file: newer or incompatible file format.", 10001));
    int32_t rate = 0;
    int32_t count = 0;
    ReadLong(stream, rate);
    ReadLong(stream, count);
    if (rate <= 0 || count < 0)
        ThrowInvalidFormat();
    // What the notes take is worked out from their records before any is built: a record holds the
    // times and then 16 bytes of other values.
    const int records = stream.GetPosition();
    TMemoryNeed need;
    for (int32_t i = 0; i < count; ++i) {
        int32_t begin = 0, end = 0;
        ReadLong(stream, begin);
        ReadLong(stream, end);
        stream.SetPosition(stream.GetPosition() + 16);
        need.AddNote(ScaleTime(begin, uint32_t(rate)), ScaleTime(end, uint32_t(rate)));
    }
    if (!CanObtainMemory(need.Bytes()))
        throw std::bad_alloc();
    stream.SetPosition(records);

    Clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t begin = 0, end = 0, level = 0, tag = 0, flags = 0;
        unsigned char key = 0, patch = 0, track = 0, channel = 0;
        ReadLong(stream, begin);
        ReadLong(stream, end);
        ReadByte(stream, key);
        ReadLong(stream, level);
        ReadByte(stream, patch);
        ReadByte(stream, track);
        ReadByte(stream, channel);
        ReadLong(stream, tag);
        ReadLong(stream, flags);
        CheckedMidiKey(key);
        TNote* note = AddNote(ScaleTime(begin, uint32_t(rate)), ScaleTime(end, uint32_t(rate)), uint8_t(key - 24),
                              level, patch, track, channel);
        ApplySavedFlagBits(note, uint32_t(flags));
    }

    int32_t names = 0;
    ReadLong(stream, names);
    if (names < 0 || names > MaxTracks)
        ThrowInvalidFormat();
    const size_t wanted = std::min<size_t>(size_t(names) + 1, MaxTracks);
    if (Tracks.size() < wanted)
        Tracks.resize(wanted);
    for (int32_t i = 0; i < names; ++i)
        ReadString(stream, Tracks[size_t(i)].Name);

    double tempo = 0;
    unsigned char up = 0, downExponent = 0, key = 0, minor = 0;
    ReadString(stream, Copyright);
    ReadDouble(stream, tempo);
    ReadByte(stream, up);
    ReadByte(stream, downExponent);
    ReadByte(stream, key);
    ReadByte(stream, minor);
    const uint32_t down = DenominatorFromExponent(downExponent);
    TBars::CheckStoredMetre(up, down, tempo);
    Bars.Tempo = tempo;
    Bars.MetreUp = up;
    Bars.MetreDown = down;
    Key = CheckedKeySignature(int8_t(key));
    Minor = minor != 0;

    if (version == 1)
        Bars.ReadOldBinary(stream);
}
