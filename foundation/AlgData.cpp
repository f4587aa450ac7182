/*
 * Keeps the recognition settings and their equalizer: defaults, limits, copying, lookup by key,
 * and storage as XML, as binary data or from two older tagged formats. One table, ItemSpecs,
 * drives the definition, the copying and the key map of halgdat, while the equalizer registers its
 * own items. ReadBinary and ReadXML fill a fresh object and assign it to the target as their last
 * step, so a read that throws leaves the target as it was. The equalizer's band weights are
 * derived from its pitch coefficients, scale mask and key, and are recomputed rather than stored
 * in the XML. GetAlgData hands out the one settings object that its callers share.
 */
#include "foundation/AlgData.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"

#include <stdexcept>

namespace {

// Every keyed item of halgdat with its declaration.
struct TItemSpec {
    const char* Key;
    int DefaultValue;
    int Minimum;
    int Maximum;
    // Takes a non-const halgdat, so code that reads from a const object has to cast before it
    // calls this.
    TDataItem& (*Get)(halgdat&);
};

// A lambda without captures converts to the plain function pointer in TItemSpec. Unlike a pointer
// to member, it also reaches nested items such as DrumsLow.Detect.
#define ZARN_ITEM(member) [](halgdat& a) -> TDataItem& { return a.member; }

// The columns are key, default, minimum, maximum and accessor. A row is enough to have an item
// defined, copied and found by key; a member without a row must be handled by hand in operator=
// and in the XML methods.
const TItemSpec ItemSpecs[] = {
    {"Pitch.Method", 10, 1, 10, ZARN_ITEM(PitchMethod)},
    {"Pitch.TimeTick", 10, 7, 200, ZARN_ITEM(PitchTimeTick)},
    {"Pitch.FFT.BassShift", 60, 0, 100, ZARN_ITEM(PitchFFTBassShift)},
    {"Pitch.Sensors.BassShift", 0, 0, 100, ZARN_ITEM(PitchSensorsBassShift)},
    {"Pitch.Euclid.Sensitivity", 50, 0, 100, ZARN_ITEM(PitchEuclidSensitivity)},
    {"Pitch.Euclid.HarmonicsFiltering", 60, 0, 100, ZARN_ITEM(PitchEuclidHarmonicsFiltering)},
    {"Pitch.Euclid.VibratoSuppression", 60, 0, 100, ZARN_ITEM(PitchEuclidVibratoSuppression)},
    {"Pitch.AdvSensors.BassShift", 0, 0, 100, ZARN_ITEM(PitchAdvSensorsBassShift)},
    {"Pitch.AdvSensors.AutoTune", 1, 0, 1, ZARN_ITEM(PitchAdvSensorsAutoTune)},
    {"Pitch.AdvSensors.HarmFilter", 1, 0, 1, ZARN_ITEM(PitchAdvSensorsHarmFilter)},
    {"Pitch.AdvSensors.Monophonic", 0, 0, 1, ZARN_ITEM(PitchAdvSensorsMonophonic)},
    {"Pitch.Correlators.BassShift", 0, 0, 100, ZARN_ITEM(PitchCorrelatorsBassShift)},
    {"Pitch.Correlators.AutoTune", 0, 0, 1, ZARN_ITEM(PitchCorrelatorsAutoTune)},
    {"Pitch.Onsets.Sensitivity", 800, 1, 1000, ZARN_ITEM(PitchOnsetsSensitivity)},
    {"Pitch.Drums.DiffInstruments", 1, 0, 1, ZARN_ITEM(PitchDrumsDiffInstruments)},
    {"Pitch.Drums.DiffVelocity", 1, 0, 1, ZARN_ITEM(PitchDrumsDiffVelocity)},
    {"Pitch.Drums.Sensitivity", 50, 0, 100, ZARN_ITEM(PitchDrumsSensitivity)},
    {"Pitch.Drums.LowMarginKey", 32, 0, 83, ZARN_ITEM(PitchDrumsLowMarginKey)},
    {"Pitch.Drums.HighMarginKey", 72, 0, 83, ZARN_ITEM(PitchDrumsHighMarginKey)},
    {"Pitch.Drums.Low.Detect", 1, 0, 1, ZARN_ITEM(DrumsLow.Detect)},
    {"Pitch.Drums.Low.Instrument", 1, 0, 46, ZARN_ITEM(DrumsLow.Instrument)},
    {"Pitch.Drums.Low.Boost", 0, -80, 80, ZARN_ITEM(DrumsLow.Boost)},
    {"Pitch.Drums.Medium.Detect", 1, 0, 1, ZARN_ITEM(DrumsMedium.Detect)},
    {"Pitch.Drums.Medium.Instrument", 3, 0, 46, ZARN_ITEM(DrumsMedium.Instrument)},
    {"Pitch.Drums.Medium.Boost", 0, -80, 80, ZARN_ITEM(DrumsMedium.Boost)},
    {"Pitch.Drums.High.Detect", 1, 0, 1, ZARN_ITEM(DrumsHigh.Detect)},
    {"Pitch.Drums.High.Instrument", 7, 0, 46, ZARN_ITEM(DrumsHigh.Instrument)},
    {"Pitch.Drums.High.Boost", 30, -80, 80, ZARN_ITEM(DrumsHigh.Boost)},
    {"Notes.Method", 2, 1, 2, ZARN_ITEM(NotesMethod)},
    {"Notes.MinDuration", 40, 7, 2000, ZARN_ITEM(NotesMinDuration)},
    {"Notes.MinVelocity", 15, 1, 127, ZARN_ITEM(NotesMinVelocity)},
    {"Notes.SingleTrack", 0, 0, 1, ZARN_ITEM(NotesSingleTrack)},
    {"Notes.VelocityRange", 0, -15, 15, ZARN_ITEM(NotesVelocityRange)},
    {"Notes.MusicPatch", 0, 0, 127, ZARN_ITEM(NotesMusicPatch)},
    {"Notes.Peak.Polyphony", 6, 1, 18, ZARN_ITEM(NotesPeakPolyphony)},
    {"Notes.UseOnsetDetector", 0, 0, 1, ZARN_ITEM(NotesUseOnsetDetector)},
    {"Tuning.DetectGlobal", 1, 0, 1, ZARN_ITEM(TuningDetectGlobal)},
    {"Tuning.ManualTuning", 0, -50, 50, ZARN_ITEM(TuningManualTuning)},
    {"Tuning.DetectGlobalIfLocalUsed", 0, 0, 1, ZARN_ITEM(TuningDetectGlobalIfLocalUsed)},
    {"MIDI.Tempo", 120, 30, 250, ZARN_ITEM(MIDITempo)},
    {"MIDI.MetreUp", 4, 1, 32, ZARN_ITEM(MIDIMetreUp)},
    {"MIDI.MetreDown", 2, 0, 4, ZARN_ITEM(MIDIMetreDown)},
    {"MIDI.Key", 0, -7, 7, ZARN_ITEM(MIDIKey)},
    {"MIDI.Minor", 0, 0, 1, ZARN_ITEM(MIDIMinor)},
    {"MIDI.AutoDetermineKey", 1, 0, 1, ZARN_ITEM(MIDIAutoDetermineKey)},
};

#undef ZARN_ITEM

// The two old tags are what ReadBinary looks for at the start of a stream to choose the old layout
// over XML.
const char* const OldSettingsTag = "halgdat";
const char* const OldEqualizerTag = "ZARN Equalizer Settings 1.0";
const char* const DefaultOnsetSetName = "Layer.mts";

// Index into the scale mask for a band, counted from the tonic. Minor keys share the major mask,
// shifted by 9: in minor the tonic itself (band equal to tonality) gives entry 9, in major entry
// 0.
int ScaleStep(int band, int tonality, bool major)
{
    // The remainder of a negative number is negative in C++, hence the second step: band 0 with
    // tonality 2 in major gives -2, then 10.
    return (((major ? 0 : 9) + band - tonality) % 12 + 12) % 12;
}

// "N0", "N1", ...: built by appending, which GCC 12 does not mistake for an overlapping copy in
// optimised builds as it does with operator+.
std::string NumberedName(const char* prefix, int i)
{
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

// A stored value that is no whole number is damaged, the same as one out of range (`damaged`).
void ReadEqualizerValues(const TiXmlElement* child, const char* prefix, int* values, int count, const char* damaged)
{
    // A missing element leaves the values as the caller set them, and so does a single missing
    // attribute below.
    if (!child)
        return;
    for (int i = 0; i < count; ++i) {
        // Only the number format is checked here. The range is left to Validate, which the caller
        // must run afterwards.
        const char* text = child->Attribute(NumberedName(prefix, i).c_str());
        if (text && !ParseWholeInt(text, values[i]))
            throw std::range_error(damaged);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// halgdat::TEqualizerSettings

halgdat::TEqualizerSettings::TEqualizerSettings()
{
    DefineItems();
}

// Items holds pointers to members, so the copy builds its own map instead of taking over pointers
// into the other object.
halgdat::TEqualizerSettings::TEqualizerSettings(const TEqualizerSettings& other) : TSerial(other), TXMLSerial(other)
{
    BuildItemMap();
    *this = other;
}

// Items is left out on purpose: its pointers already refer to this object's members and stay valid
// when the values change.
halgdat::TEqualizerSettings& halgdat::TEqualizerSettings::operator=(const TEqualizerSettings& other)
{
    std::copy(std::begin(other.PitchCoefficients), std::end(other.PitchCoefficients), PitchCoefficients);
    std::copy(std::begin(other.ScaleMask), std::end(other.ScaleMask), ScaleMask);
    std::copy(std::begin(other.Weights), std::end(other.Weights), Weights);
    UseRecognizedKey = other.UseRecognizedKey;
    Tonality = other.Tonality;
    Major = other.Major;
    return *this;
}

// Defines the item and registers its address under the same key, so the item has to live as long
// as the map.
void halgdat::TEqualizerSettings::AddItem(TDataItem& item, const std::string& key, int defaultValue, int minimum,
                                          int maximum)
{
    TDataItem::Define(item, key, defaultValue, minimum, maximum);
    Items[key] = &item;
}

// Registers the items without defining them, for the copy constructor. The keys must match those
// in DefineItems.
void halgdat::TEqualizerSettings::BuildItemMap()
{
    Items = {{"Equalizer.UseRecognizedKey", &UseRecognizedKey},
             {"Equalizer.Tonality", &Tonality},
             {"Equalizer.Major", &Major}};
}

// Also serves as a reset to the defaults. The items come first because Validate reads Tonality and
// Major to compute the weights.
void halgdat::TEqualizerSettings::DefineItems()
{
    AddItem(UseRecognizedKey, "Equalizer.UseRecognizedKey", 0, 0, 1);
    AddItem(Tonality, "Equalizer.Tonality", 0, 0, 11);
    AddItem(Major, "Equalizer.Major", 1, 0, 1);
    std::fill(std::begin(PitchCoefficients), std::end(PitchCoefficients), 1000);
    std::fill(std::begin(Weights), std::end(Weights), 1000);
    std::fill(std::begin(ScaleMask), std::end(ScaleMask), 1000);
    Validate();
}

// Checks the coefficients and then refreshes Weights, so it has to run after any direct change to
// the arrays. When it throws, Weights keeps its earlier values.
void halgdat::TEqualizerSettings::Validate()
{
    for (int value : PitchCoefficients) {
        if (value < 0 || value > 1000)
            throw std::range_error("EQ Pitch coefficients must be in range 0..1000");
    }
    for (int value : ScaleMask) {
        if (value < 0 || value > 1000)
            throw std::range_error("EQ Diatonic Mask coefficients must be in range 0..1000");
    }
    ComputeWeights(Tonality.GetValue(), Major.GetValue() != 0);
}

// Coefficients are in thousandths. The product is taken before the division to keep precision: a
// mask of 500 and a pitch coefficient of 800 give 400000 / 1000 = 400.
void halgdat::TEqualizerSettings::ComputeWeights(int tonality, bool major)
{
    for (int i = 0; i < BandCount; ++i)
        Weights[i] = ScaleMask[ScaleStep(i, tonality, major)] * PitchCoefficients[i] / 1000;
}

// Computes from the current key and coefficients instead of copying Weights, so the result is
// right even if an item was changed without a call to Validate.
void halgdat::TEqualizerSettings::GetWeights(int weights[BandCount]) const
{
    const int tonality = Tonality.GetValue();
    const bool major = Major.GetValue() != 0;
    for (int i = 0; i < BandCount; ++i)
        weights[i] = ScaleMask[ScaleStep(i, tonality, major)] * PitchCoefficients[i] / 1000;
}

// The recognized key replaces the set one only while UseRecognizedKey is on; the weights are
// recomputed either way.
void halgdat::TEqualizerSettings::SetRecognizedKey(int tonality, bool major)
{
    if (UseRecognizedKey.GetValue() != 0) {
        Tonality.SetValue(tonality);
        Major.SetValue(major ? 1 : 0);
    }
    ComputeWeights(Tonality.GetValue(), Major.GetValue() != 0);
}

// With 1000 in all twelve entries the mask has no effect: each weight equals its pitch
// coefficient, whatever the key.
void halgdat::TEqualizerSettings::ResetScaleMask()
{
    std::fill(std::begin(ScaleMask), std::end(ScaleMask), 1000);
    Validate();
}

void halgdat::TEqualizerSettings::ReadBinary(TBaseStream& stream)
{
    TEqualizerSettings read;
    if (CheckSignature(stream, OldEqualizerTag)) {
        ReadSignature(stream, OldEqualizerTag);
        ReadVersion(stream, 0);
        // The old format holds the pitch coefficients alone; the key items and the scale mask keep
        // the defaults of the fresh object.
        for (int& coefficient : read.PitchCoefficients) {
            std::int32_t value;
            ReadLong(stream, value);
            coefficient = value;
        }
        // Rejects stored values out of range and brings the weights in line with the coefficients
        // just read.
        read.Validate();
    } else {
        ReadBinaryXML(stream, read);
    }
    *this = read;
}

void halgdat::TEqualizerSettings::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

// Weights is not written, since ReadXML derives it again through Validate.
void halgdat::TEqualizerSettings::WriteXML(TiXmlElement* element) const
{
    element->SetValue("EQ");
    element->SetAttribute("Version", 1);
    WriteItemsXML(Items, element);
    TiXmlElement pitch("Pitch");
    for (int i = 0; i < BandCount; ++i)
        pitch.SetAttribute(NumberedName("N", i), PitchCoefficients[i]);
    // TinyXML inserts a copy of the element, so its attributes must be set before this call.
    element->InsertEndChild(pitch);
    TiXmlElement mask("ScaleMask");
    for (int i = 0; i < 12; ++i)
        mask.SetAttribute(NumberedName("D", i), ScaleMask[i]);
    element->InsertEndChild(mask);
}

void halgdat::TEqualizerSettings::ReadXML(const TiXmlElement* element)
{
    if (element->ValueStr() != "EQ")
        throw std::runtime_error(TranslateText("Equalizer Settings data is damaged.", 10000));
    TEqualizerSettings read;
    // Reads through the map of the fresh object, whose pointers lead to its own items and not to
    // those of this one.
    ReadItemsXML(read.Items, element);
    ReadEqualizerValues(element->FirstChildElement("Pitch"), "N", read.PitchCoefficients, BandCount,
                        "EQ Pitch coefficients must be in range 0..1000");
    ReadEqualizerValues(element->FirstChildElement("ScaleMask"), "D", read.ScaleMask, 12,
                        "EQ Diatonic Mask coefficients must be in range 0..1000");
    // Must follow both arrays: it checks their ranges and computes the weights from them.
    read.Validate();
    *this = read;
}

// ---------------------------------------------------------------------------------------------
// halgdat

halgdat::halgdat()
{
    DefineItems();
}

// As in the equalizer, the map has to point at this object's own items, so it is rebuilt before
// the values are copied.
halgdat::halgdat(const halgdat& other) : TSerial(other), TXMLSerial(other), Equalizer(other.Equalizer)
{
    BuildItemMap();
    *this = other;
}

halgdat& halgdat::operator=(const halgdat& other)
{
    if (this == &other)
        return *this;
    // The cast is needed only because Get takes a non-const object; the other object is just read.
    for (const TItemSpec& spec : ItemSpecs)
        spec.Get(*this) = spec.Get(const_cast<halgdat&>(other));
    // These members have no row in ItemSpecs, so they are copied one by one. A new member without
    // a row needs its own line here.
    OnsetSetName = other.OnsetSetName;
    NotesKeyless = other.NotesKeyless;
    Equalizer = other.Equalizer;
    return *this;
}

void halgdat::BuildItemMap()
{
    Items.clear();
    for (const TItemSpec& spec : ItemSpecs)
        Items[spec.Key] = &spec.Get(*this);
}

// Sets the keyed items, the onset set name and the equalizer to their defaults, and enters the
// items in the map as it goes.
void halgdat::DefineItems()
{
    for (const TItemSpec& spec : ItemSpecs) {
        TDataItem& item = spec.Get(*this);
        TDataItem::Define(item, spec.Key, spec.DefaultValue, spec.Minimum, spec.Maximum);
        Items[spec.Key] = &item;
    }
    OnsetSetName = DefaultOnsetSetName;
    Equalizer.DefineItems();
}

// An unknown key counts as a programming error and throws; no item is created for it.
TDataItem& halgdat::GetItem(const std::string& key)
{
    auto it = Items.find(key);
    if (it == Items.end())
        throw std::logic_error("No recognition setting \"" + key + "\"");
    return *it->second;
}

// Shares the lookup of the other overload, which changes nothing; the result is const again for
// the caller.
const TDataItem& halgdat::GetItem(const std::string& key) const
{
    return const_cast<halgdat*>(this)->GetItem(key);
}

// Decides in order: detection switched off means no, detection wanted despite local tuning means
// yes, and otherwise the answer depends on whether the pitch method tunes itself. With the
// defaults (method 10, detection on) the result is true.
bool halgdat::NeedsGlobalTuning() const
{
    if (TuningDetectGlobal.GetValue() == 0)
        return false;
    if (TuningDetectGlobalIfLocalUsed.GetValue() != 0)
        return true;
    const int method = PitchMethod.GetValue();
    // Methods 3 and 5 count as tuning locally only with their own AutoTune on, method 9 in any
    // case.
    if ((method == 3 && PitchAdvSensorsAutoTune.GetValue() != 0) ||
        (method == 5 && PitchCorrelatorsAutoTune.GetValue() != 0) || method == 9)
        return false;
    return true;
}

void halgdat::GetEqualizerWeights(int weights[BandCount]) const
{
    Equalizer.GetWeights(weights);
}

// Reads straight into this object, so a throw can leave it half filled; ReadBinary therefore calls
// it on a temporary. The order of the reads is the layout of the file and must not change.
void halgdat::ReadOldRecord(TBaseStream& stream)
{
    ReadSignature(stream, OldSettingsTag);
    const std::uint32_t version = ReadLongValue(stream);
    // The version is unsigned, so a negative stored number also ends up above 5 and is refused.
    if (version > 5)
        throw std::runtime_error(TranslateText("Cannot read file: newer or incompatible file format.", 10001));
    for (TDataItem* item :
         {&PitchMethod, &PitchTimeTick, &PitchFFTBassShift, &PitchSensorsBassShift, &PitchAdvSensorsBassShift,
          &PitchAdvSensorsAutoTune, &PitchAdvSensorsHarmFilter, &PitchAdvSensorsMonophonic, &PitchCorrelatorsBassShift,
          &PitchCorrelatorsAutoTune, &NotesMethod, &NotesMinDuration, &NotesSingleTrack, &NotesMusicPatch})
        item->ReadBinary(stream);
    // Version 0 has one more value here. It is read and dropped so that the following reads start
    // at the right place.
    if (version == 0)
        ReadLongValue(stream);
    NotesPeakPolyphony.ReadBinary(stream);
    // A version 0 record lacks these two, which then keep their defaults.
    if (version >= 1) {
        NotesMinVelocity.ReadBinary(stream);
        NotesVelocityRange.ReadBinary(stream);
    }
    for (TDataItem* item : {&MIDITempo, &MIDIMetreUp, &MIDIMetreDown, &MIDIKey, &MIDIMinor})
        item->ReadBinary(stream);
    std::int16_t firstNote, bands;
    ReadShort(stream, firstNote);
    ReadShort(stream, bands);
    // The coefficients carry no positions of their own, so a record with another first note or
    // band count cannot be matched to the array.
    if (firstNote != 24 || bands != BandCount)
        throw std::runtime_error(TranslateText("Invalid recognition settings data", 10002));
    // These are 16-bit values, unlike the 32-bit ones in the equalizer's own old format.
    for (int& coefficient : Equalizer.PitchCoefficients) {
        std::int16_t value;
        ReadShort(stream, value);
        coefficient = value;
    }
    Equalizer.Validate();
}

void halgdat::ReadBinary(TBaseStream& stream)
{
    halgdat read;
    if (CheckSignature(stream, OldSettingsTag))
        read.ReadOldRecord(stream);
    else
        ReadBinaryXML(stream, read);
    *this = read;
}

void halgdat::WriteBinary(TBaseStream& stream) const
{
    WriteBinaryXML(stream, *this);
}

void halgdat::WriteXML(TiXmlElement* element) const
{
    element->SetValue("halgdat");
    element->SetAttribute("Version", 1);
    WriteItemsXML(Items, element);
    // The set name is a string and not a TDataItem, so WriteItemsXML does not cover it.
    element->SetAttribute("Pitch.Onsets.SetName", OnsetSetName);
    TiXmlElement equalizer("EQ");
    Equalizer.WriteXML(&equalizer);
    element->InsertEndChild(equalizer);
}

// Accepts partial data: without the set name or the EQ element, the defaults of the fresh object
// remain. A damaged EQ element throws and so rejects the settings as a whole.
void halgdat::ReadXML(const TiXmlElement* element)
{
    if (element->ValueStr() != "halgdat")
        throw std::runtime_error(TranslateText("Recognition Settings data is damaged.", 10003));
    halgdat read;
    ReadItemsXML(read.Items, element);
    if (const char* name = element->Attribute("Pitch.Onsets.SetName"))
        read.OnsetSetName = name;
    if (const TiXmlElement* equalizer = element->FirstChildElement("EQ"))
        read.Equalizer.ReadXML(equalizer);
    *this = read;
}

// Created on the first call and kept until the program ends. Callers get the same object, see each
// other's changes and must not delete it.
halgdat* GetAlgData()
{
    static halgdat settings;
    return &settings;
}

// Names are matched exactly, including case; any other name gives an empty string.
std::string RecognitionPresetInfo(const std::string& name)
{
    if (name == "Melody")
        return TranslateText("One voice or instrument at a time: singing, flute, violin, a solo line.", 12100);
    if (name == "Piano")
        return TranslateText("Piano and other keyboards: chords and several notes at once.", 12101);
    if (name == "Band")
        return TranslateText("Several instruments together, with drums: finds the pitched parts.", 12102);
    if (name == "Drums")
        return TranslateText("Drums and percussion alone: kick, snare and cymbals as drum notes.", 12103);
    if (name == "Guitar")
        return TranslateText("Guitar, plucked strings and harp: single notes and chords.", 12104);
    return {};
}
