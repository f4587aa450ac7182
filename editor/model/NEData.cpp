#include "editor/model/NEData.h"

#include "foundation/FileInfo.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/DocumentKinds.h"
#include "model/MidiReader.h"
#include "model/NotesToMidi.h"
#include "model/ObjectRecords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

constexpr const char* OldSignature = "hNEData";
constexpr const char* OldPropertiesSignature = "TNEProperties";

// The built-in default scheme's track colours until the editor's plug-in hands over the user's.
std::array<uint32_t, 12> SchemeColors = {0x2068EE, 0x2068EE, 0x2068EE, 0x2068EE, 0x2068EE, 0x2068EE,
                                         0x2068EE, 0x2068EE, 0x2068EE, 0x2068EE, 0x2068EE, 0x2068EE};
std::function<uint32_t(unsigned)> SchemeColorSource;

TNEDataParts& PartsStore()
{
    static TNEDataParts parts;
    return parts;
}

[[noreturn]] void ThrowMissingData()
{
    throw std::runtime_error(TranslateText("Missing or incorrect data in saved file.", 10722));
}

// The old record of a newer program. LoadNEData reports it as it is: the XML road, which it would
// otherwise try, could only call the file damaged.
class TNewerFormatError : public std::runtime_error {
public:
    TNewerFormatError()
        : std::runtime_error(TranslateText("Cannot read file: newer or incompatible file format.", 10001))
    {
    }
};

// A note ending before it begins is damaged data (its duration would wrap to about 54 hours); one
// past the latest note time is refused as every reader refuses it. Notes are added one at a time;
// Finish tells the first of the two that any note showed.
class TNoteSpanCheck {
public:
    void Add(const TSimpleNote& note)
    {
        Backwards = Backwards || note.GetEnd() < note.GetBegin();
        Late = Late || note.GetBegin() > MaxNoteTime || note.GetEnd() > MaxNoteTime;
    }
    void Finish() const
    {
        if (Backwards)
            ThrowMissingData();
        if (Late)
            throw std::runtime_error(NotesTooLateText());
    }

private:
    bool Backwards = false, Late = false;
};

void CheckNoteSpans(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    TNoteSpanCheck check;
    for (const TNote* note : all)
        check.Add(*note);
    check.Finish();
}

// An integer attribute that must be present and start with a number in [low, high].
int64_t ReadRangedAttribute(const TiXmlElement* element, const char* name, int64_t low, int64_t high)
{
    const char* text = element->Attribute(name);
    if (!text)
        ThrowMissingData();
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (*text == '+')
        ++text;
    int64_t value = 0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    if (result.ec != std::errc() || value < low || value > high)
        ThrowMissingData();
    return value;
}

// The number n of a track entry named "Track" + std::to_string(n); nothing for any other name.
std::optional<size_t> TrackEntryNumber(const std::string& name)
{
    constexpr std::string_view Prefix = "Track";
    if (!name.starts_with(Prefix) || name.size() == Prefix.size())
        return std::nullopt;
    const char* digits = name.data() + Prefix.size();
    const char* end = name.data() + name.size();
    if (*digits == '0' && end - digits > 1)
        return std::nullopt;
    size_t n = 0;
    const auto result = std::from_chars(digits, end, n);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return n;
}

// Appends a child first named placeholder; write (when given) fills and renames it. The child is
// filled where it stays: a large part is not built twice.
template <class F> void AddChild(TiXmlElement* parent, const char* placeholder, F&& write)
{
    write(AddXMLChild(parent, placeholder));
}

} // namespace

void SetNESchemeTrackColors(const std::array<uint32_t, 12>& colors)
{
    SchemeColors = colors;
    SchemeColorSource = nullptr;
}

void SetNESchemeTrackColorSource(std::function<uint32_t(unsigned index)> source)
{
    SchemeColorSource = std::move(source);
}

uint32_t GetNEDefaultTrackColor(unsigned track)
{
    const unsigned index = (uint32_t(track) - 1u) % 12u;
    return SchemeColorSource ? SchemeColorSource(index) : SchemeColors[index];
}

void SetNEDataParts(const TNEDataParts& parts)
{
    PartsStore() = parts;
}

const TNEDataParts& GetNEDataParts()
{
    return PartsStore();
}

void RegisterNoteEditorDocumentKind()
{
    RegisterWinDataKind(WINDATA_NOTE_EDITOR, "hNEData", [] { return TPtr<TWinData>(TPtr<TNEData>::New()); });
}

// ---- NETrackAttributes ----

void NETrackAttributes::WriteXML(TiXmlElement* element) const
{
    element->SetValue("NETrackAttributes");
    element->SetAttribute("Version", 1);
    element->SetAttribute("Color", int(int32_t(Color)));
    element->SetAttribute("Solo", Solo ? 1 : 0);
}

void NETrackAttributes::ReadXML(const TiXmlElement* element)
{
    if (!element || element->ValueStr() != "NETrackAttributes")
        throw std::runtime_error(TranslateText("NETrackAttributes data is damaged.", 10272));
    int color = int(int32_t(Color));
    if (QueryXMLIntAttribute(element, "Color", color))
        Color = uint32_t(color);
    int solo = 0;
    if (QueryXMLIntAttribute(element, "Solo", solo))
        Solo = solo != 0;
}

// ---- TNEProperties ----

void TNEProperties::SetTrackCount(unsigned count)
{
    const size_t old = Tracks.size();
    Tracks.resize(count);
    for (size_t i = old; i < count; ++i) {
        Tracks[i].Color = GetNEDefaultTrackColor(unsigned(i));
        Tracks[i].Solo = false;
    }
}

uint32_t TNEProperties::GetTrackColor(unsigned track) const
{
    return track < Tracks.size() ? Tracks[track].Color : GetNEDefaultTrackColor(track);
}

void TNEProperties::SetTrackColor(unsigned track, uint32_t color)
{
    if (track < Tracks.size())
        Tracks[track].Color = color;
}

void TNEProperties::SetTrackSolo(int track, bool on)
{
    if (track < 0 || size_t(track) >= Tracks.size())
        return;
    Tracks[size_t(track)].Solo = on;
    AnySolo = on;
    if (!on)
        AnySolo = std::any_of(Tracks.begin() + std::min<size_t>(1, Tracks.size()), Tracks.end(),
                              [](const NETrackAttributes& t) { return t.Solo; });
}

bool TNEProperties::GetTrackSolo(int track) const
{
    return track >= 0 && size_t(track) < Tracks.size() && Tracks[size_t(track)].Solo;
}

void TNEProperties::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void TNEProperties::ReadBinary(TBaseStream& stream)
{
    if (!CheckSignature(stream, OldPropertiesSignature)) {
        TNEProperties read;
        ReadBinaryXML(stream, read);
        *this = std::move(read);
        return;
    }
    ReadSignature(stream, OldPropertiesSignature);
    ReadVersion(stream, 1);
    const uint32_t count = ReadLongValue(stream);
    // Each colour takes four bytes: a count beyond the data left is damaged data.
    if (int64_t(count) * 4 > int64_t(stream.GetSize()) - stream.GetPosition())
        throw std::runtime_error(TranslateText("Can't read byte from stream.", 10198));
    std::vector<NETrackAttributes> tracks(count);
    for (auto& track : tracks)
        track.Color = ReadLongValue(stream);
    for (size_t i = 1; i < tracks.size(); ++i)
        if (tracks[i].Color == NENoColor)
            tracks[i].Color = GetNEDefaultTrackColor(unsigned(i));
    Tracks = std::move(tracks);
    AnySolo = false;
}

void TNEProperties::WriteXML(TiXmlElement* element) const
{
    element->SetValue("TNEProperties");
    element->SetAttribute("Version", 1);
    for (size_t i = 0; i < Tracks.size(); ++i) {
        TiXmlElement* track = AddXMLChild(element, ("Track" + std::to_string(i)).c_str());
        AddChild(track, "NETrackAttributes", [&](TiXmlElement* e) { Tracks[i].WriteXML(e); });
    }
}

void TNEProperties::ReadXML(const TiXmlElement* element)
{
    if (!element || element->ValueStr() != "TNEProperties")
        throw std::runtime_error(TranslateText("TNEProperties data is damaged.", 10273));
    // Track n is the first child named "Track<n>", for n from 0 up to the first number that no child
    // has; the children are walked once (a number beyond the count of children cannot be reached).
    size_t count = 0;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        ++count;
    std::vector<const TiXmlElement*> entries(count, nullptr);
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (const std::optional<size_t> n = TrackEntryNumber(child->ValueStr()); n && *n < count && !entries[*n])
            entries[*n] = child;
    TNEProperties read;
    for (const TiXmlElement* track : entries) {
        if (!track)
            break;
        if (const TiXmlElement* attributes = track->FirstChildElement("NETrackAttributes")) {
            NETrackAttributes entry;
            entry.ReadXML(attributes);
            read.Tracks.push_back(entry);
        }
    }
    read.SetTrackSolo(0, false);
    *this = std::move(read);
}

// ---- ClipNoteToArea ----

TNEClipArea TNEClipArea::ForDocument(uint32_t length)
{
    const int32_t l = int32_t(std::min<uint32_t>(length, uint32_t(std::numeric_limits<int32_t>::max())));
    return TNEClipArea{std::min(l, 0), std::max(l, 0), 0, 84, l};
}

void ClipNoteToArea(const TNEClipArea& area, TSimpleNote& note)
{
    // Times are unsigned note values compared as the signed 32-bit values of the window.
    const int64_t start = int32_t(note.GetTime());
    const int64_t end = int32_t(note.GetEnd());
    const int key = note.GetPitch();
    if (start >= area.EarliestStart && end <= area.LatestEnd && key >= area.LowestKey && key < area.KeyBound)
        return;
    const int64_t s = std::max<int64_t>(start, 0);
    const int64_t e = std::min<int64_t>(end, area.EndLimit);
    if (key < 84 && e > 0 && s < area.EndLimit) {
        note.SetTime(uint32_t(s));
        note.SetEnd(uint32_t(e));
    } else {
        note.SetFlag(TNoteFlags::fDeleted, true);
    }
}

// ---- TNEData ----

TNEData::TNEData() : Properties(TPtr<TNEProperties>::New()) {}

TNEData::~TNEData() = default;

void TNEData::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void TNEData::ReadBinary(TBaseStream& stream)
{
    if (CheckSignature(stream, OldSignature))
        ReadOldBinary(stream);
    else
        ReadBinaryXML(stream, *this);
}

void TNEData::TakeContent(const TNEData& other)
{
    Settings = other.Settings;
    FilePath = other.FilePath;
    Name = other.Name;
    UntitledNumber = other.UntitledNumber;
    Saved = other.Saved;
    GSData = other.GSData;
    Notes = other.Notes;
    Properties = other.Properties;
    Features = other.Features;
    TotalLength = other.TotalLength;
    GSShift = other.GSShift;
    RawFeatures = other.RawFeatures;
}

void TNEData::ReadOldBinary(TBaseStream& stream)
{
    ReadSignature(stream, OldSignature);
    const uint32_t version = ReadLongValue(stream);
    if (version > 2)
        throw TNewerFormatError();

    // Everything is read into a scratch document first, so a failure changes nothing here.
    TNEData read;
    read.TakeContent(*this);
    read.TWinData::ReadBinary(stream);
    ReadPtr(stream, read.GSData, "TGSData");
    ReadPtr(stream, read.Notes, "TNotes");
    if (version >= 1) {
        ReadPtr(stream, read.Properties, "TNEProperties");
        read.TotalLength = ReadLongValue(stream);
    }
    if (version >= 2)
        read.GSShift = int32_t(ReadLongValue(stream));
    if (read.Notes.IsEmpty())
        read.Notes = TPtr<TNotes>::New();
    CheckNoteSpans(*read.Notes);
    if (read.Properties.IsEmpty())
        read.Properties = TPtr<TNEProperties>::New();
    if (version == 0) {
        TNoteArray notes;
        read.Notes->GetAllNotes(notes);
        for (TNote* note : notes) {
            if (note->GetTrack() >= 128)
                note->Delete();
            else
                note->SetFlag(TNoteFlags::fVisible, true);
        }
    }
    TakeContent(read);
}

namespace {

// Writes a part through its writer, or the element kept from reading it without one, or its
// placeholder.
template <class T, class W>
void WritePart(TiXmlElement* parent, const char* placeholder, const TPtr<T>& part, const W& write,
               const TiXmlElement* raw)
{
    if (part && write)
        AddChild(parent, placeholder, [&](TiXmlElement* e) { write(*part, e); });
    else if (!part && raw)
        parent->InsertEndChild(*raw);
    else
        AddChild(parent, placeholder, [](TiXmlElement*) {});
}

// The settings written with the document: the spectral document's own, else the document's, else
// those of the spectral document's audio source.
TPtr<halgdat> SettingsToWrite(const TPtr<TGSData>& gsData, const TPtr<halgdat>& own)
{
    if (gsData && gsData->Settings)
        return gsData->Settings;
    if (own)
        return own;
    if (gsData && gsData->AudioSource)
        return gsData->AudioSource->Settings;
    return {};
}

} // namespace

void TNEData::WriteXML(TiXmlElement* element) const
{
    const TNEDataParts& parts = GetNEDataParts();
    element->SetValue("hNEData");
    element->SetAttribute("Version", 1);
    element->SetAttribute("TotalLength", std::to_string(TotalLength));
    element->SetAttribute("GSShift", int(GSShift));

    AddChild(element, "TWinData", [&](TiXmlElement* e) {
        e->SetAttribute("Name", Name);
        e->SetAttribute("FilePath", FilePath);
    });

    const TPtr<halgdat> settings = SettingsToWrite(GSData, Settings);
    AddChild(element, "NoHalgdata", [&](TiXmlElement* e) {
        if (settings)
            settings->WriteXML(e);
    });
    AddChild(element, "NoGS", [&](TiXmlElement* e) {
        if (GSData)
            GSData->WriteXML(e);
    });
    AddChild(element, "NoNotes", [&](TiXmlElement* e) {
        if (Notes)
            Notes->WriteXML(e);
    });
    AddChild(element, "NoProperties", [&](TiXmlElement* e) {
        if (Properties)
            Properties->WriteXML(e);
    });
    WritePart(element, "NoFeatures", Features, parts.WriteFeaturesXML, RawFeatures.get());
}

void TNEData::ReadXML(const TiXmlElement* element)
{
    ReadXMLParts(element, true);
}

void TNEData::ReadXMLParts(const TiXmlElement* element, bool keepNotes)
{
    if (!element || element->ValueStr() != "hNEData")
        throw std::runtime_error(TranslateText("ZNE data is damaged", 10345));
    const TNEDataParts& parts = GetNEDataParts();

    // Everything is read into a scratch document first; this one changes only when all was read.
    TNEData read;
    read.TakeContent(*this);
    ReadRangedAttribute(element, "Version", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    read.TotalLength = uint32_t(ReadRangedAttribute(element, "TotalLength", 0, std::numeric_limits<uint32_t>::max()));
    read.GSShift = int32_t(ReadRangedAttribute(element, "GSShift", std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));

    if (const TiXmlElement* win = element->FirstChildElement("TWinData")) {
        if (const char* path = win->Attribute("FilePath"))
            read.SetFileName(path);
        if (const char* name = win->Attribute("Name"))
            read.Name = name;
        read.Saved = !read.FilePath.empty();
    }

    const TiXmlElement* settingsElement = element->FirstChildElement("halgdat");
    if (settingsElement) {
        read.Settings = TPtr<halgdat>::New();
        read.Settings->ReadXML(settingsElement);
    }

    if (const TiXmlElement* e = element->FirstChildElement("TGSData")) {
        read.GSData = TPtr<TGSData>::New();
        read.GSData->ReadXML(e, settingsElement);
    }
    if (const TiXmlElement* e = element->FirstChildElement("TNotes")) {
        read.Notes = TPtr<TNotes>::New();
        if (keepNotes) {
            read.Notes->ReadXML(e);
            CheckNoteSpans(*read.Notes);
        } else {
            TNoteSpanCheck check;
            read.Notes->ReadXMLPassingNotes(e, [&](const TSimpleNote& note) { check.Add(note); });
            check.Finish();
        }
    }
    if (!read.Notes)
        read.Notes = TPtr<TNotes>::New(); // the editor always needs a notes object
    if (const TiXmlElement* e = element->FirstChildElement("TNEProperties")) {
        read.Properties = TPtr<TNEProperties>::New();
        read.Properties->ReadXML(e);
    }
    if (const TiXmlElement* e = element->FirstChildElement("TFeatures")) {
        if (parts.ReadFeaturesXML) {
            read.Features = parts.ReadFeaturesXML(e);
            read.RawFeatures.reset();
        } else {
            read.Features.Release();
            read.RawFeatures.reset(static_cast<TiXmlElement*>(e->Clone()));
        }
    }
    TakeContent(read);
}

namespace {

// What the window of the document that the element holds shows, as the document's reader will make
// it: the bands its spectral matrix names (all a matrix may have where it names none the reader
// takes: the reader then refuses it), and the highest track of the notes' track list and of the
// notes (tracks are bytes: a higher one the reader refuses).
TNEWindowContent WindowContentOf(const TiXmlElement* element)
{
    TNEWindowContent content;
    const TiXmlElement* gsData = element->FirstChildElement("TGSData");
    if (const TiXmlElement* matrix = gsData ? gsData->FirstChildElement("hfguess") : nullptr) {
        int bands = 0;
        const bool taken = QueryXMLIntAttribute(matrix, "NoteCount", bands) && bands >= 0 &&
            bands <= HSpectralMatrix::MaxNoteCount;
        content.SpectralBands = taken ? bands : HSpectralMatrix::MaxNoteCount;
    }
    const TiXmlElement* notes = element->FirstChildElement("TNotes");
    if (!notes)
        return content;
    const auto take = [&content](const TiXmlElement* e, const char* name) {
        int track = 0;
        if (QueryXMLIntAttribute(e, name, track))
            content.HighestTrack = std::max(content.HighestTrack, std::min<int>(track, UINT8_MAX));
    };
    if (const TiXmlElement* tracks = notes->FirstChildElement("Tracks"))
        for (auto* track = tracks->FirstChildElement("Track"); track; track = track->NextSiblingElement("Track"))
            take(track, "Num");
    for (auto* note = notes->FirstChildElement("Note"); note; note = note->NextSiblingElement("Note"))
        take(note, "Tr");
    return content;
}

} // namespace

std::uint64_t TNEData::ReadingMemoryNeed(const TiXmlElement* element) const
{
    const TiXmlElement* notes = element ? element->FirstChildElement("TNotes") : nullptr;
    const std::uint64_t need = notes ? TNotes().ReadingMemoryNeed(notes) : 0;
    if (!WindowRoom || !element)
        return need;
    const std::uint64_t window = WindowRoom(WindowContentOf(element));
    return need + std::min(window, std::numeric_limits<std::uint64_t>::max() - need);
}

void TNEData::SaveToFile(const std::string& path)
{
    hFileInfo info;
    info.SetFile(path);
    if (info.Type != hftMIDI) {
        // What was written is read back as the reader reads it, every part checked, but each note is
        // dropped once checked: the check holds no second copy of the notes.
        SaveToXMLFile(path, [](const TiXmlElement* element) { TNEData().ReadXMLParts(element, false); });
        return;
    }
    // The MIDI file is written from a copy: the conversion normalises the bars it is given.
    TPtr<TNotes> copy = Notes ? CloneNotes(*Notes) : TPtr<TNotes>::New();
    SaveNotesAsMidiFile(*copy, path);
}

uint32_t GetSpectralSpan(const HSpectralMatrix& matrix, int32_t shift)
{
    if (!(matrix.BarLength > 0) || !std::isfinite(matrix.BarLength))
        return 0;
    const double end = std::trunc(double(matrix.BarCount) * matrix.BarLength + shift);
    return uint32_t(std::clamp(end, 0.0, double(std::numeric_limits<uint32_t>::max())));
}

void CutSpectralMatrix(HSpectralMatrix& matrix, uint32_t length)
{
    if (!(matrix.BarLength > 0) || !std::isfinite(matrix.BarLength))
        return;
    const double frames = std::floor(double(length) / matrix.BarLength);
    matrix.SetBarCount(int(std::min<double>(frames, matrix.BarCount)));
    matrix.UpdateMaxLevel();
}

uint32_t TNEData::GetSpectralLength() const
{
    return GSData && GSData->Matrix ? GetSpectralSpan(*GSData->Matrix, GSShift) : 0;
}

void TNEData::FitTotalLength()
{
    if (Notes)
        TotalLength = std::max(TotalLength, Notes->GetLength());
    TotalLength = std::max(TotalLength, GetSpectralLength());
}

void TNEData::SetFeatures(const TPtr<TFeatures>& features)
{
    Features = features;
    RawFeatures.reset(); // the kept features element is replaced too
    MarkUnsaved();
}

void TNEData::CutSpectralData(uint32_t length)
{
    if (!GSData || !GSData->Matrix)
        return;
    // Another holder of the spectral document or of its matrix (a MIDI document, a conversion
    // result) keeps its data: the cut goes to a private copy with the same settings, texts, range
    // and audio source.
    if (GSData.UseCount() > 1 || GSData->Matrix.UseCount() > 1) {
        TPtr<TGSData> copy = TPtr<TGSData>::New(*GSData);
        copy->Window = nullptr;
        copy->Matrix = TPtr<HSpectralMatrix>::New(*GSData->Matrix);
        GSData = copy;
    }
    CutSpectralMatrix(*GSData->Matrix, length);
}

void TNEData::SetTotalLength(uint32_t length, bool clip)
{
    if (length < TotalLength && clip) {
        if (Notes) {
            TNoteArray notes;
            Notes->GetNotesInRange(notes, length, TotalLength);
            const TNEClipArea area{0, int32_t(std::min<uint32_t>(length, std::numeric_limits<int32_t>::max())), 0, 84,
                                   int32_t(std::min<uint32_t>(length, std::numeric_limits<int32_t>::max()))};
            for (TNote* note : notes) {
                ClipNoteToArea(area, *note);
                if (note->HasFlag(TNoteFlags::fDeleted))
                    note->Delete();
            }
            // The bars reaching beyond the new end go; one ending exactly there still fits.
            TBars cut;
            Notes->Bars.GetBarsInRange(length, TotalLength, cut);
            for (const TBar& bar : cut)
                if (int64_t(bar.End) > int64_t(length))
                    Notes->Bars.RemoveBar(bar);
        }
        CutSpectralData(length);
    }
    TotalLength = length;
}

TPtr<TNEData> CreateNEData(const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes, const TPtr<TFeatures>& features,
                           const std::string& name)
{
    TPtr<TNEData> data = TPtr<TNEData>::New();
    data->GSData = gsData;
    data->Notes = notes ? notes : TPtr<TNotes>::New();
    data->Features = features;
    data->Name = name;
    data->FitTotalLength();
    data->Saved = false;
    return data;
}

namespace {

// The binary road of LoadNEData: true when the file held a record that was read. The old record of
// a newer program, a file too large for either road and a lack of memory are refused with their own
// texts; any other failure leaves the XML road to try.
bool ReadNEDataRecord(const std::string& path, TNEData& data)
{
    TFStream stream(path, std::ios::in | std::ios::binary, 0x10000);
    // A pipe, folder or locked file in the document's place is told as such.
    if (const TFileCheck check = stream.GetOpenCheck(); check != TFileCheck::Readable && check != TFileCheck::Missing)
        throw std::runtime_error(FileCheckText(check));
    if (!stream.IsOpen())
        return false;
    // A record is no larger than the document's XML text: a larger file is refused before either
    // road reads it.
    if (std::uintmax_t(stream.GetSize()) > MaxXMLFileSize)
        throw std::runtime_error(FileCheckText(TFileCheck::TooLarge));
    try {
        data.ReadBinary(stream);
    } catch (const TNewerFormatError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw; // no memory to read the record in: the XML road would need more
    } catch (const std::exception&) {
        return false;
    }
    return !stream.Failed();
}

} // namespace

TPtr<TNEData> LoadNEData(const std::string& path, TMidiImportReport* report, const TNEWindowRoom& windowRoom)
{
    if (report)
        *report = {};
    try {
        TPtr<TNEData> data = TPtr<TNEData>::New();
        hFileInfo info;
        info.SetFile(path);
        if (info.Type == hftMIDI) {
            TPtr<TNotes> notes = TPtr<TNotes>::New();
            LoadNotesFromMidiFile(*notes, path, report);
            data->Notes = notes;
        } else {
            data->WindowRoom = windowRoom;
            if (!ReadNEDataRecord(path, *data)) {
                data = TPtr<TNEData>::New(); // nothing of the failed binary road is kept
                data->WindowRoom = windowRoom;
                data->LoadFromXMLFile(path);
            }
            data->WindowRoom = nullptr;
            // Files written before imports kept to the editor's keys may hold notes no view shows.
            TMidiImportReport moved;
            BringKeysIntoModel(*data->Notes, moved);
            if (report)
                *report = moved;
        }
        data->SetFileName(path);
        data->FitTotalLength();
        return data;
    } catch (const std::bad_alloc&) {
        // Memory that runs out is told as on every opening road: the opener names the file on a
        // line of its own.
        throw;
    } catch (const std::exception& e) {
        // Whatever else refuses the file, the message names it.
        throw std::runtime_error(NameFileInText(ExceptionText(e), path));
    }
}

TPtr<TNEData> CreateEmptyNEData(int seconds)
{
    TPtr<TNEData> data = TPtr<TNEData>::New();
    data->Name = TranslateText("New Composition", 10342);
    CreateNotesFromSettings(*GetAlgData(), data->Notes);
    const int64_t length = int64_t(std::max(seconds, 0)) * 22050;
    data->TotalLength = uint32_t(std::min<int64_t>(length, std::numeric_limits<uint32_t>::max()));
    data->Saved = true;
    return data;
}
