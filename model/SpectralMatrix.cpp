/*
 * Holds a matrix of signed 16-bit levels and converts it to and from its stored forms. ReadBinary
 * looks at the signature: a stream that starts with "hfguess" goes to ReadOldBinary, which takes
 * version 3 itself and leaves other versions to hfguess through ReadGuessRecord; anything else
 * goes to the XML reader. Each path fills a local matrix, calls UpdateMaxLevel on it and only then
 * moves it into the object, so a record that fails halfway leaves the old content in place.
 */
#include "model/SpectralMatrix.h"

#include "foundation/Base64.h"
#include "foundation/Msgs.h"
#include "foundation/Serial.h"
#include "foundation/Streams.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void ThrowInvalidData()
{
    throw std::runtime_error(TranslateText("Invalid data format", 10152));
}

// A frame covers at least one sample; 0 is the length a new, empty matrix has.
bool FrameLengthAcceptable(double barLength)
{
    // NaN fails all of these comparisons and is refused; so is 0.5, being neither 0 nor at least
    // 1.
    return barLength == 0 || (barLength >= 1 && barLength <= HSpectralMatrix::MaxBarLength);
}

// Sizes from a file must stay within the bounds before anything is allocated.
bool SizesAcceptable(int startNote, int noteCount, int resolution, int barCount, double barLength)
{
    if (noteCount < 0 || noteCount > HSpectralMatrix::MaxNoteCount)
        return false;
    // noteCount is already within 0 to 256 here, so the subtraction cannot overflow as startNote +
    // noteCount could. With 84 bands the first may be at most 256 - 84 = 172.
    if (startNote < 0 || startNote > HSpectralMatrix::MaxNoteCount - noteCount)
        return false;
    if (resolution < 0 || resolution > HSpectralMatrix::MaxResolution)
        return false;
    // Bands without a level per band cannot hold values.
    if (noteCount > 0 && resolution == 0)
        return false;
    if (barCount < 0 || barCount > HSpectralMatrix::MaxBarCount)
        return false;
    if (!FrameLengthAcceptable(barLength))
        return false;
    // The product needs 64 bits: sizes that pass one by one can reach 256 * 16 * 2^20 = 2^32
    // levels, more than an int holds. This test caps the total at 2^26.
    return int64_t(noteCount) * resolution * barCount <= HSpectralMatrix::MaxLevels;
}

// True when the stream still holds at least the given number of bytes.
bool HasBytes(TBaseStream& stream, int64_t bytes)
{
    return int64_t(stream.GetSize()) - stream.GetPosition() >= bytes;
}

int32_t ReadInt(TBaseStream& stream)
{
    int32_t v = 0;
    ReadLong(stream, v);
    return v;
}

int16_t ReadInt16(TBaseStream& stream)
{
    int16_t v = 0;
    ReadShort(stream, v);
    return v;
}

double ReadReal(TBaseStream& stream)
{
    double v = 0;
    ReadDouble(stream, v);
    return v;
}

} // namespace

int HSpectralMatrix::GetFrameSize() const
{
    // Negative counts are taken as 0, and the 64-bit product is capped at INT32_MAX before it is
    // narrowed to int.
    const int64_t size = int64_t(std::max(NoteCount, 0)) * std::max(Resolution, 0);
    return int(std::min<int64_t>(size, INT32_MAX));
}

void HSpectralMatrix::Resize(int startNote, int noteCount, double barLength, int barCount, int resolution)
{
    StartNote = startNote;
    NoteCount = noteCount;
    BarLength = barLength;
    Resolution = resolution;
    // The sizes above must be stored before SetBarCount, which derives the length of new frames
    // from them. Without the clearing it would keep old frames at their former length.
    Bars.clear();
    BarCount = 0;
    SetBarCount(barCount);
}

void HSpectralMatrix::SetBarCount(int count)
{
    count = std::max(count, 0);
    const unsigned frameSize = unsigned(GetFrameSize());
    if (size_t(count) < Bars.size())
        Bars.resize(size_t(count));
    else
        Bars.resize(size_t(count), HSpectralBar(frameSize));
    BarCount = count;
}

int16_t HSpectralMatrix::UpdateMaxLevel()
{
    int16_t best = NoValue;
    // The loops stop at the smaller of the stated and the real size, so a public field that
    // disagrees with Bars cannot lead past a vector's end.
    const size_t frames = std::min(Bars.size(), size_t(std::max(BarCount, 0)));
    const size_t bands = size_t(std::max(NoteCount, 0));
    for (size_t i = 0; i < frames; ++i) {
        const HSpectralBar& bar = Bars[i];
        const size_t n = std::min(bands, bar.size());
        for (size_t j = 0; j < n; ++j)
            best = std::max(best, bar[j]);
    }
    MaxLevel = best;
    return best;
}

void HSpectralMatrix::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void HSpectralMatrix::ReadBinary(TBaseStream& stream)
{
    // ReadOldBinary reads the signature again, so this test has to leave the stream where it was.
    if (CheckSignature(stream, "hfguess"))
        ReadOldBinary(stream);
    else
        ReadBinaryXML(stream, *this);
}

void HSpectralMatrix::WriteXML(TiXmlElement* element) const
{
    element->SetValue("hfguess");
    element->SetAttribute("Version", 1);
    element->SetAttribute("StartNote", StartNote);
    element->SetAttribute("NoteCount", NoteCount);
    SetXMLDoubleAttribute(element, "BarLength", BarLength);
    element->SetAttribute("BarCount", BarCount);
    element->SetAttribute("Resolution", Resolution);
    element->SetAttribute("DefFreq", 22050);
    element->SetAttribute("Midnote", 24);

    TiXmlElement* bars = AddXMLChild(element, "Bars");
    const size_t frameSize = size_t(GetFrameSize());
    for (const HSpectralBar& frame : Bars) {
        Hbase64IOStream data;
        data.Reserve(frameSize * 2);
        // A frame shorter than NoteCount * Resolution is padded with NoValue and a longer one is
        // cut, so each Bar element carries the same number of levels.
        for (size_t j = 0; j < frameSize; ++j)
            data.WriteShort(j < frame.size() ? frame[j] : NoValue);
        AddXMLChild(bars, "Bar")->SetAttribute("Content", data.EncodeToString(0));
    }
}

void HSpectralMatrix::ReadXML(const TiXmlElement* element)
{
    // A record of another kind is damaged data, not an empty matrix.
    if (!element || element->ValueStr() != "hfguess")
        ThrowInvalidData();
    int version = 0, startNote = 0, noteCount = 0, barCount = 0, resolution = 0;
    double barLength = 0;
    ReadXMLIntAttribute(element, "Version", version);
    ReadXMLIntAttribute(element, "StartNote", startNote);
    ReadXMLIntAttribute(element, "NoteCount", noteCount);
    ReadXMLDoubleAttribute(element, "BarLength", barLength);
    ReadXMLIntAttribute(element, "BarCount", barCount);
    ReadXMLIntAttribute(element, "Resolution", resolution);
    if (!SizesAcceptable(startNote, noteCount, resolution, barCount, barLength))
        ThrowIncorrectData();
    const TiXmlElement* bars = element->FirstChildElement("Bars");
    if (!bars)
        throw std::runtime_error("Bar data not found.");

    // The stated count is a limit: only the frames whose "Bar" elements are present are made, so
    // that a short text cannot claim a million frames.
    int present = 0;
    for (const TiXmlElement* bar = bars->FirstChildElement("Bar"); bar && present < barCount;
         bar = bar->NextSiblingElement("Bar"))
        ++present;
    barCount = present;

    HSpectralMatrix m;
    m.Resize(startNote, noteCount, barLength, barCount, resolution);
    const size_t frameSize = size_t(m.GetFrameSize());
    int i = 0;
    for (const TiXmlElement* bar = bars->FirstChildElement("Bar"); bar && i < barCount;
         bar = bar->NextSiblingElement("Bar"), ++i) {
        // A Bar without Content leaves its frame at NoValue; i still advances, so later frames
        // keep their places.
        const char* content = bar->Attribute("Content");
        if (!content)
            continue;
        Hbase64IOStream data;
        data.DecodeFromString(content);
        // Two bytes make a level, rounded up: 5 bytes count as 3. Surplus levels are ignored, and
        // where there are too few the rest of the frame stays at NoValue.
        const size_t values = std::min(frameSize, (data.GetBytes().size() + 1) / 2);
        HSpectralBar& frame = m.Bars[size_t(i)];
        for (size_t j = 0; j < values; ++j) {
            short v = 0;
            data.ReadShort(v);
            frame[j] = v;
        }
    }
    m.UpdateMaxLevel();
    *this = std::move(m);
}

void HSpectralMatrix::ReadOldBinary(TBaseStream& stream)
{
    // Kept because hfguess::ReadBinary expects the signature too: for versions other than 3 the
    // stream returns here and the record is read from its beginning.
    const int start = stream.GetPosition();
    ReadSignature(stream, "hfguess");
    const int32_t version = ReadInt(stream);
    if (version != 3) {
        stream.SetPosition(start);
        ReadGuessRecord(stream);
        return;
    }
    const int startNote = ReadInt(stream);
    const int noteCount = ReadInt(stream);
    const double barLength = ReadReal(stream);
    const int barCount = ReadInt(stream);
    const int resolution = ReadInt(stream);
    ReadInt(stream);
    ReadInt(stream);
    if (!SizesAcceptable(startNote, noteCount, resolution, barCount, barLength))
        ThrowInvalidData();
    // This form stores one level per band whatever the resolution: 10 frames of 84 bands take 840
    // values, 1680 bytes. They must be present before the frames are allocated, so a short stream
    // cannot claim a large matrix.
    const int64_t values = int64_t(barCount) * noteCount;
    if (!HasBytes(stream, values * 2))
        throw std::runtime_error(TranslateText("Can't read byte from stream.", 10198));

    HSpectralMatrix m;
    m.StartNote = startNote;
    m.NoteCount = noteCount;
    m.BarLength = barLength;
    m.Resolution = resolution;
    m.SetBarCount(barCount);
    // With 84 bands and a resolution of 2 a frame has 168 levels; the first 84 are filled here and
    // the others stay at NoValue.
    for (HSpectralBar& frame : m.Bars)
        for (int j = 0; j < noteCount; ++j)
            frame[size_t(j)] = ReadInt16(stream);
    m.UpdateMaxLevel();
    *this = std::move(m);
}

void HSpectralMatrix::ReadGuessRecord(TBaseStream& stream)
{
    hfguess old;
    old.ReadBinary(stream);
    HSpectralMatrix m;
    m.Resize(0, 84, old.FrameLength, int(old.Frames.size()), 1);
    for (size_t i = 0; i < old.Frames.size(); ++i)
        std::copy(std::begin(old.Frames[i].Levels), std::end(old.Frames[i].Levels), m.Bars[i].begin());
    m.UpdateMaxLevel();
    *this = std::move(m);
}

TPtr<HSpectralMatrix> MakeHSpectralMatrix()
{
    return TPtr<HSpectralMatrix>::New();
}

namespace {

// The "TSelSpec" block after the frames of a version 0 record: read and dropped.
void SkipSelSpec(TBaseStream& stream)
{
    ReadSignature(stream, "TSelSpec");
    ReadVersion(stream, 0);
    const int32_t rate = ReadInt(stream);
    const double length = ReadReal(stream);
    const int32_t count = ReadInt(stream);
    // The form !(length > 0) refuses NaN as well.
    if (rate == 0 || !(length > 0) || count < 0)
        ThrowInvalidData();
    unsigned char byte = 0;
    // The entries are read through so that the stream ends up behind the record.
    for (int32_t i = 0; i < count; ++i) {
        ReadInt(stream);
        ReadByte(stream, byte);
        ReadInt16(stream);
    }
}

} // namespace

void hfguess::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "hfguess");
    const int32_t version = ReadInt(stream);
    ReadInt(stream);
    const int32_t rate = ReadInt(stream);
    const int16_t firstBand = ReadInt16(stream);
    const int16_t valuesPerFrame = ReadInt16(stream);
    const double frameLength = ReadReal(stream);
    const int32_t frameCount = ReadInt(stream);
    // A negative rate would give a negative frame length: refused like a rate of 0.
    if (rate <= 0 || firstBand < 0 || valuesPerFrame <= 0 || !(frameLength > 0) || !std::isfinite(frameLength) ||
        frameCount < 0)
        ThrowInvalidData();
    if (frameCount > HSpectralMatrix::MaxBarCount)
        ThrowInvalidData();
    // Converted to samples at 22050 Hz: 4410 samples at 44100 Hz become 2205. The range test comes
    // afterwards because its bounds are meant at that rate.
    const double length = frameLength * 22050 / rate;
    if (!FrameLengthAcceptable(length))
        ThrowInvalidData();
    if (!HasBytes(stream, int64_t(frameCount) * valuesPerFrame * 2))
        throw std::runtime_error(TranslateText("Can't read byte from stream.", 10198));

    // New frames hold 0 in each level, so bands the record does not cover end up as 0 in the
    // matrix, not as NoValue.
    std::vector<hguess> frames(static_cast<size_t>(frameCount));
    for (hguess& frame : frames) {
        for (int i = 0; i < valuesPerFrame; ++i) {
            const int16_t v = ReadInt16(stream);
            // A stored band of 24 lands in level 0. With firstBand 20 the first four values give
            // -4 to -1 and are dropped, as are values beyond level 83; they are still read to keep
            // the stream in step.
            const int band = firstBand - 24 + i;
            if (band >= 0 && band < 84)
                frame.Levels[band] = v;
        }
    }
    if (version == 0)
        SkipSelSpec(stream);
    Frames = std::move(frames);
    FrameLength = length;
}

void hfguess::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "hfguess");
    // ReadBinary expects a "TSelSpec" block after the frames for version 0 alone, so version 1
    // lets the record end with the levels.
    WriteLong(stream, 1);
    WriteLong(stream, 0);
    WriteLong(stream, 22050);
    WriteShort(stream, 24);
    WriteShort(stream, 84);
    WriteDouble(stream, FrameLength);
    WriteLong(stream, int32_t(Frames.size()));
    for (const hguess& frame : Frames)
        for (int16_t v : frame.Levels)
            WriteShort(stream, v);
}
