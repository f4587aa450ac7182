// Recognition settings and their equalizer block: defaults and limits, both record forms, the old
// binary records, equalizer weights and the global-tuning rule.
#include "foundation/AlgData.h"

#include "foundation/Streams.h"

#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using zarn::test::FailureText;
using zarn::test::ReadRecord;

struct TKeySpec {
    const char* Key;
    // Both limits belong to the allowed range: the tests set Minimum and Maximum themselves and
    // expect a refusal only one step outside, so for MIDI.Key -7 and 7 pass while -8 and 8 fail.
    int Default, Minimum, Maximum;
};

// Every item with its default and limits, in ascending key order (the order of the XML attributes).
const TKeySpec Keys[] = {
    {"MIDI.AutoDetermineKey", 1, 0, 1},
    {"MIDI.Key", 0, -7, 7},
    {"MIDI.MetreDown", 2, 0, 4},
    {"MIDI.MetreUp", 4, 1, 32},
    {"MIDI.Minor", 0, 0, 1},
    {"MIDI.Tempo", 120, 30, 250},
    {"Notes.Method", 2, 1, 2},
    {"Notes.MinDuration", 40, 7, 2000},
    {"Notes.MinVelocity", 15, 1, 127},
    {"Notes.MusicPatch", 0, 0, 127},
    {"Notes.Peak.Polyphony", 6, 1, 18},
    {"Notes.SingleTrack", 0, 0, 1},
    {"Notes.UseOnsetDetector", 0, 0, 1},
    {"Notes.VelocityRange", 0, -15, 15},
    {"Pitch.AdvSensors.AutoTune", 1, 0, 1},
    {"Pitch.AdvSensors.BassShift", 0, 0, 100},
    {"Pitch.AdvSensors.HarmFilter", 1, 0, 1},
    {"Pitch.AdvSensors.Monophonic", 0, 0, 1},
    {"Pitch.Correlators.AutoTune", 0, 0, 1},
    {"Pitch.Correlators.BassShift", 0, 0, 100},
    {"Pitch.Drums.DiffInstruments", 1, 0, 1},
    {"Pitch.Drums.DiffVelocity", 1, 0, 1},
    {"Pitch.Drums.High.Boost", 30, -80, 80},
    {"Pitch.Drums.High.Detect", 1, 0, 1},
    {"Pitch.Drums.High.Instrument", 7, 0, 46},
    {"Pitch.Drums.HighMarginKey", 72, 0, 83},
    {"Pitch.Drums.Low.Boost", 0, -80, 80},
    {"Pitch.Drums.Low.Detect", 1, 0, 1},
    {"Pitch.Drums.Low.Instrument", 1, 0, 46},
    {"Pitch.Drums.LowMarginKey", 32, 0, 83},
    {"Pitch.Drums.Medium.Boost", 0, -80, 80},
    {"Pitch.Drums.Medium.Detect", 1, 0, 1},
    {"Pitch.Drums.Medium.Instrument", 3, 0, 46},
    {"Pitch.Drums.Sensitivity", 50, 0, 100},
    {"Pitch.Euclid.HarmonicsFiltering", 60, 0, 100},
    {"Pitch.Euclid.Sensitivity", 50, 0, 100},
    {"Pitch.Euclid.VibratoSuppression", 60, 0, 100},
    {"Pitch.FFT.BassShift", 60, 0, 100},
    {"Pitch.Method", 10, 1, 10},
    {"Pitch.Onsets.Sensitivity", 800, 1, 1000},
    {"Pitch.Sensors.BassShift", 0, 0, 100},
    {"Pitch.TimeTick", 10, 7, 200},
    {"Tuning.DetectGlobal", 1, 0, 1},
    {"Tuning.DetectGlobalIfLocalUsed", 0, 0, 1},
    {"Tuning.ManualTuning", 0, -50, 50},
};

// Builds numbered attributes, each with its own leading space, so the result can follow an element
// name directly: prefix N, count 2 and value 1000 give ` N0="1000" N1="1000"`.
std::string Repeat(const char* prefix, int count, int value)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + std::string(prefix) + std::to_string(i) + "=\"" + std::to_string(value) + "\"";
    return text;
}

// Runs the given writer on a stream over a local byte vector and returns what was written. The
// writer is called before this function returns, so callers may pass lambdas that capture their
// locals by reference.
TByteVector Record(const std::function<void(TBaseStream&)>& write)
{
    TByteVector bytes;
    TMemStream stream(bytes);
    write(stream);
    return bytes;
}

// An old binary settings record; values in the record's order, with the fields each version has.
TByteVector OldSettingsRecord(std::uint32_t version, int tempo = 140, std::int16_t bands = 84, int coefficient = 500)
{
    return Record([&](TBaseStream& s) {
        WriteSignature(s, "halgdat");
        WriteVersion(s, version);
        // The values are told apart by position alone. The first, second and last of them come
        // back as Pitch.Method 3, Pitch.TimeTick 20 and Notes.MusicPatch 41 in OldBinaryRecords,
        // so the order here must not change.
        for (int value : {3, 20, 55, 5, 6, 0, 0, 1, 7, 1, 1, 100, 1, 41})
            WriteLong(s, value);
        // Only version 0 has this extra number. A reader that failed to skip it would take 123456
        // for the polyphony, far over its limit of 18.
        if (version == 0)
            WriteLong(s, 123456); // read and ignored
        WriteLong(s, 12);         // Notes.Peak.Polyphony
        // Version 0 lacks these two fields, and a reader must then fall back on the defaults 15
        // and 0.
        if (version >= 1) {
            WriteLong(s, 33); // Notes.MinVelocity
            WriteLong(s, -5); // Notes.VelocityRange
        }
        // The first value is the tempo and the fourth, -2, is read back as MIDI.Key.
        for (int value : {tempo, 3, 3, -2, 1})
            WriteLong(s, value);
        WriteShort(s, 24);
        WriteShort(s, bands);
        // Always 84 coefficients, whatever band count was written above. A record that claims 83
        // bands is therefore refused for the count itself and not because its data runs out.
        for (int i = 0; i < 84; ++i)
            WriteShort(s, i == 10 ? coefficient : 1000);
    });
}

} // namespace

TEST(RecognitionSettings, EveryItemHasItsDefaultAndLimits)
{
    halgdat settings;
    // Fatal on purpose: the loop below advances an iterator over the items in step with the table,
    // and a shorter map would take it past the end.
    ASSERT_EQ(settings.GetItems().size(), std::size(Keys));
    auto item = settings.GetItems().begin();
    for (const TKeySpec& spec : Keys) {
        SCOPED_TRACE(spec.Key);
        // Keys compare byte by byte, so Pitch.Drums.High.Boost comes before
        // Pitch.Drums.HighMarginKey, as the dot sorts before the letter M. A new row in the table
        // has to be placed by the same rule.
        ASSERT_EQ(item->first, spec.Key); // the map walks in the same order
        ++item;
        TDataItem& setting = settings.GetItem(spec.Key);
        EXPECT_EQ(setting.GetValue(), spec.Default);
        // Neither assignment may throw. The second leaves the item at its maximum, which is how
        // the check after the two refused values can tell that they changed nothing.
        setting.SetValue(spec.Minimum);
        setting.SetValue(spec.Maximum);
        const std::string message = std::string("Error in parameter ") + spec.Key;
        EXPECT_EQ(FailureText([&] { setting.SetValue(spec.Minimum - 1); }), message);
        EXPECT_EQ(FailureText([&] { setting.SetValue(spec.Maximum + 1); }), message);
        EXPECT_EQ(setting.GetValue(), spec.Maximum);
    }
    EXPECT_EQ(settings.OnsetSetName, "Layer.mts");
    EXPECT_EQ(settings.NotesKeyless.GetValue(), 0);
    EXPECT_EQ(settings.DrumsHigh.Boost.GetName(), "Pitch.Drums.High.Boost");
    // An unknown key is an error in the calling code, hence logic_error, and not the range_error
    // of a bad value.
    EXPECT_THROW(settings.GetItem("Pitch.Nothing"), std::logic_error);
    // The loop left the tempo at its maximum of 250. Defining the items again brings back the
    // default of 120.
    settings.DefineItems();
    EXPECT_EQ(settings.MIDITempo.GetValue(), 120);

    const TKeySpec equalizerKeys[] = {
        {"Equalizer.Major", 1, 0, 1}, {"Equalizer.Tonality", 0, 0, 11}, {"Equalizer.UseRecognizedKey", 0, 0, 1}};
    // The equalizer keeps its three items in a map of its own; they are not among the keys of the
    // outer settings.
    ASSERT_EQ(settings.Equalizer.GetItems().size(), std::size(equalizerKeys));
    for (const TKeySpec& spec : equalizerKeys) {
        SCOPED_TRACE(spec.Key);
        TDataItem& setting = *settings.Equalizer.GetItems().at(spec.Key);
        EXPECT_EQ(setting.GetValue(), spec.Default);
        setting.SetValue(spec.Minimum);
        setting.SetValue(spec.Maximum);
        EXPECT_EQ(FailureText([&] { setting.SetValue(spec.Minimum - 1); }),
                  std::string("Error in parameter ") + spec.Key);
        EXPECT_EQ(FailureText([&] { setting.SetValue(spec.Maximum + 1); }),
                  std::string("Error in parameter ") + spec.Key);
    }
}

TEST(RecognitionSettings, FreshObjectWritesTheKnownXML)
{
    std::string expected = "<halgdat Version=\"1\"";
    for (const TKeySpec& spec : Keys)
        expected += std::string(" ") + spec.Key + "=\"" + std::to_string(spec.Default) + "\"";
    // The set name is text, so it is not in the integer table, and it is written after all the
    // integer items instead of at its alphabetical place. The computed weights do not appear in
    // the XML at all, only the coefficients and the mask they come from.
    expected += " Pitch.Onsets.SetName=\"Layer.mts\">"
                "<EQ Version=\"1\" Equalizer.Major=\"1\" Equalizer.Tonality=\"0\" Equalizer.UseRecognizedKey=\"0\">"
                "<Pitch" +
        Repeat("N", 84, 1000) + " /><ScaleMask" + Repeat("D", 12, 1000) + " /></EQ></halgdat>";
    EXPECT_EQ(halgdat().GetXMLString(), expected);
}

TEST(RecognitionSettings, BothFormsRoundTripAndCopiesAreIndependent)
{
    halgdat a;
    a.MIDITempo.SetValue(97);
    a.DrumsLow.Boost.SetValue(-80);
    // An ampersand, quotes and a two-byte UTF-8 letter: the name survives only if the XML writer
    // escapes it and the reader undoes that exactly.
    a.OnsetSetName = "Other & \"odd\" \xC3\xA9.mts";
    // The arrays are filled directly, without the range check that SetValue makes for an item, so
    // Validate follows once all the values are in place.
    a.Equalizer.PitchCoefficients[5] = 250;
    a.Equalizer.ScaleMask[11] = 0;
    a.Equalizer.Tonality.SetValue(4);
    a.Equalizer.Validate();

    halgdat b = a;
    b.MIDITempo.SetValue(200);
    EXPECT_EQ(a.MIDITempo.GetValue(), 97);
    // The items are written by way of the map. If the copy's map still pointed into the first
    // object, this would show 97 and not 200.
    EXPECT_NE(b.GetXMLString().find("MIDI.Tempo=\"200\""), std::string::npos);
    EXPECT_EQ(&b.GetItem("MIDI.Tempo"), &b.MIDITempo); // the copy's map lists its own items

    TByteVector bytes;
    TMemStream out(bytes);
    a.WriteBinary(out);
    // The current binary form is this marker followed by the XML text as a string, so both forms
    // share one set of reading rules.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "bXML");
    halgdat c;
    ReadRecord(c, bytes);
    EXPECT_EQ(c.GetXMLString(), a.GetXMLString());
    EXPECT_EQ(c.OnsetSetName, a.OnsetSetName);
    int weights[BandCount], expected[BandCount];
    c.GetEqualizerWeights(weights);
    a.GetEqualizerWeights(expected);
    EXPECT_TRUE(std::equal(weights, weights + BandCount, expected));
    // Weights are not stored in the record, so reading has to compute them again. The array itself
    // is compared here, besides the values GetEqualizerWeights hands out.
    EXPECT_TRUE(std::equal(c.Equalizer.Weights, c.Equalizer.Weights + BandCount, expected));

    // The equalizer block can also be saved and read on its own, without the settings around it.
    halgdat::TEqualizerSettings eq;
    TByteVector eqBytes;
    TMemStream eqOut(eqBytes);
    a.Equalizer.WriteBinary(eqOut);
    ReadRecord(eq, eqBytes);
    EXPECT_EQ(eq.GetXMLString(), a.Equalizer.GetXMLString());
}

TEST(RecognitionSettings, XMLReadingFailuresAndDefaults)
{
    halgdat settings;
    // Any value other than the default 120 will do: it shows whether a missing attribute resets
    // the item or leaves it alone.
    settings.MIDITempo.SetValue(99);
    settings.FromXMLString("<halgdat Version=\"1\" MIDI.Key=\"-3\"/>");
    EXPECT_EQ(settings.MIDIKey.GetValue(), -3);
    EXPECT_EQ(settings.MIDITempo.GetValue(), 120); // missing: the default, not the old value
    EXPECT_EQ(settings.Equalizer.PitchCoefficients[0], 1000);

    // This value must last through the whole loop below, as every failing case checks that it is
    // still there.
    settings.MIDITempo.SetValue(99);
    struct Case {
        const char* xml;
        // Null means that the text must be read without an error. Unknown child elements are
        // passed over, and names are case-sensitive, so `<eq/>` is just another unknown element.
        const char* failure;
    } cases[] = {
        {"<halgdat MIDI.Tempo=\"300\"/>", "Error in parameter MIDI.Tempo"},
        {"<halgdat MIDI.Tempo=\"95abc\"/>", "Error in parameter MIDI.Tempo"},
        {"<halgdat MIDI.Tempo=\"fast\"/>", "Error in parameter MIDI.Tempo"},
        {"<halgdat MIDI.Tempo=\"\"/>", "Error in parameter MIDI.Tempo"},
        {"<halgdat MIDI.Tempo=\"+-95\"/>", "Error in parameter MIDI.Tempo"},
        {"<halgdat><EQ Equalizer.Tonality=\"3.5\"/></halgdat>", "Error in parameter Equalizer.Tonality"},
        {"<halgdat><EQ><Pitch N3=\"95abc\"/></EQ></halgdat>", "EQ Pitch coefficients must be in range 0..1000"},
        {"<halgdat><EQ><ScaleMask D3=\"x\"/></EQ></halgdat>", "EQ Diatonic Mask coefficients must be in range 0..1000"},
        {"<settings/>", "Recognition Settings data is damaged."},
        {"<halgdat><EQ2/><eq/><Other/></halgdat>", nullptr},
        {"<halgdat><EQ><Pitch N3=\"1001\"/></EQ></halgdat>", "EQ Pitch coefficients must be in range 0..1000"},
        {"<halgdat><EQ><ScaleMask D3=\"-1\"/></EQ></halgdat>",
         "EQ Diatonic Mask coefficients must be in range 0..1000"},
        {"<halgdat><EQ Equalizer.Tonality=\"12\"/></halgdat>", "Error in parameter Equalizer.Tonality"},
    };
    for (const Case& c : cases) {
        if (c.failure) {
            EXPECT_EQ(FailureText([&] { settings.FromXMLString(c.xml); }), c.failure) << c.xml;
            // Several cases fail only inside the equalizer and give no tempo. Had the outer items
            // been applied before the equalizer was read, the missing tempo would have become 120.
            EXPECT_EQ(settings.MIDITempo.GetValue(), 99) << "a failed read changes nothing";
        } else {
            // A separate object, because a successful read would set the tempo of the shared one
            // to 120 and spoil the checks of the cases after it.
            halgdat other;
            other.FromXMLString(c.xml);
        }
    }
    halgdat::TEqualizerSettings eq;
    EXPECT_EQ(FailureText([&] { eq.FromXMLString("<halgdat/>"); }), "Equalizer Settings data is damaged.");
    EXPECT_EQ(FailureText([&] { eq.FromXMLString("<EQ><Pitch N0=\"7\" N1=\"x\"/></EQ>"); }),
              "EQ Pitch coefficients must be in range 0..1000");
    // N1 is not given and so becomes 1000, the same rule as for missing items: a read does not
    // merge with what the object held before.
    eq.FromXMLString("<EQ Equalizer.Major=\"0\"><Pitch N0=\"7\"/><ScaleMask D11=\"3\"/></EQ>");
    EXPECT_EQ(eq.PitchCoefficients[0], 7);
    EXPECT_EQ(eq.PitchCoefficients[1], 1000);
    EXPECT_EQ(eq.ScaleMask[11], 3);
    EXPECT_EQ(eq.Major.GetValue(), 0);

    // The marker followed by XML of the wrong element fails with the class's own text.
    TByteVector bytes;
    TMemStream out(bytes);
    WriteSignature(out, "bXML");
    WriteString(out, "<EQ/>");
    EXPECT_EQ(FailureText([&] { ReadRecord(settings, bytes); }), "Recognition Settings data is damaged.");
    // These bytes begin with neither the XML marker nor the signature of the old records.
    EXPECT_EQ(FailureText([&] { ReadRecord(settings, {'x', 'y', 'z', 'w', 0}); }), "Unknown data format signature");
}

TEST(RecognitionSettings, OldBinaryRecords)
{
    // The first version, the one that gained two fields, and the newest that is accepted; version
    // 6 is refused below.
    for (std::uint32_t version : {0u, 1u, 5u}) {
        SCOPED_TRACE(version);
        halgdat settings;
        // Neither the default 15 nor the recorded 33, so a value left over from before the read
        // would be noticed.
        settings.NotesMinVelocity.SetValue(50);
        settings.PitchEuclidSensitivity.SetValue(1);
        ReadRecord(settings, OldSettingsRecord(version));
        EXPECT_EQ(settings.PitchMethod.GetValue(), 3);
        EXPECT_EQ(settings.PitchTimeTick.GetValue(), 20);
        EXPECT_EQ(settings.NotesMusicPatch.GetValue(), 41);
        EXPECT_EQ(settings.NotesPeakPolyphony.GetValue(), 12);
        EXPECT_EQ(settings.NotesMinVelocity.GetValue(), version == 0 ? 15 : 33);
        EXPECT_EQ(settings.NotesVelocityRange.GetValue(), version == 0 ? 0 : -5);
        EXPECT_EQ(settings.MIDITempo.GetValue(), 140);
        EXPECT_EQ(settings.MIDIKey.GetValue(), -2);
        EXPECT_EQ(settings.PitchEuclidSensitivity.GetValue(), 50); // not in the record: its default
        EXPECT_EQ(settings.Equalizer.PitchCoefficients[10], 500);
        // The old record has no scale mask. With the default mask of 1000 throughout, a band's
        // weight equals its coefficient, here 500.
        EXPECT_EQ(settings.Equalizer.Weights[10], 500);
        EXPECT_EQ(settings.OnsetSetName, "Layer.mts");
    }
    // Only the very last byte is missing, so the read fails after the tempo of 140 has gone by.
    // The object must still hold 99, which means that nothing may be stored before the whole
    // record has been read.
    TByteVector truncated = OldSettingsRecord(2);
    truncated.pop_back();
    struct Case {
        TByteVector record;
        const char* failure;
    } cases[] = {
        {OldSettingsRecord(6), "Cannot read file: newer or incompatible file format."},
        {OldSettingsRecord(2, 140, 83), "Invalid recognition settings data"},
        {OldSettingsRecord(2, 251), "Error in parameter MIDI.Tempo"},
        {OldSettingsRecord(2, 140, 84, 1001), "EQ Pitch coefficients must be in range 0..1000"},
        {truncated, "Can't read byte from stream."},
    };
    for (const Case& c : cases) {
        halgdat settings;
        settings.MIDITempo.SetValue(99);
        EXPECT_EQ(FailureText([&] { ReadRecord(settings, c.record); }), c.failure);
        EXPECT_EQ(settings.MIDITempo.GetValue(), 99);
    }
}

TEST(EqualizerSettings, OldBinaryRecord)
{
    auto record = [](std::uint32_t version, int value) {
        return Record([&](TBaseStream& s) {
            WriteSignature(s, "ZARN Equalizer Settings 1.0");
            WriteVersion(s, version);
            // Each band holds its own number except the last, which takes the given value. A
            // shifted or swapped band would show, and a bad value is met only at the end.
            for (int i = 0; i < 84; ++i)
                WriteLong(s, i == 83 ? value : i);
        });
    };
    halgdat::TEqualizerSettings eq;
    ReadRecord(eq, record(0, 1000));
    EXPECT_EQ(eq.PitchCoefficients[0], 0);
    EXPECT_EQ(eq.PitchCoefficients[42], 42);
    // This record has coefficients only; the mask stays at its default.
    EXPECT_EQ(eq.ScaleMask[0], 1000);
    // Unlike the settings record, this one has the single version 0, and even version 1 is
    // refused.
    EXPECT_EQ(FailureText([&] { ReadRecord(eq, record(1, 5)); }), "Unknown data format version");
    EXPECT_EQ(FailureText([&] { ReadRecord(eq, record(0, 1001)); }), "EQ Pitch coefficients must be in range 0..1000");
    // Left from the first, good read: neither 5 nor 1001 got through.
    EXPECT_EQ(eq.PitchCoefficients[83], 1000);
}

TEST(EqualizerSettings, WeightsFollowTheKey)
{
    halgdat::TEqualizerSettings eq;
    // Gives each step of the scale its own weight, 0, 100 up to 1000, since mask[11] already holds
    // the default 1000. A result then tells which step was used.
    for (int i = 0; i < 11; ++i)
        eq.ScaleMask[i] = 100 * i;
    eq.PitchCoefficients[2] = 500;
    eq.Validate();
    int tonic0Major[BandCount];
    eq.ComputeWeights(0, true);
    std::copy(eq.Weights, eq.Weights + BandCount, tonic0Major);
    // A major key uses mask[(band - tonic) mod 12], and a minor key starts nine steps further on.
    // For tonic 9 the two shifts cancel out, so band b uses mask[b mod 12], as it does in 0 major.
    eq.ComputeWeights(9, false); // the relative minor uses the same steps
    EXPECT_TRUE(std::equal(eq.Weights, eq.Weights + BandCount, tonic0Major));
    // Band 13 is an octave above band 1 and uses the same step: 13 mod 12 = 1, and mask[1] is 100.
    EXPECT_EQ(tonic0Major[13], 100);
    eq.ComputeWeights(2, true);
    EXPECT_EQ(eq.Weights[2], 0); // band 2 is the tonic: mask[0]
    // One band above the tonic, so mask[1].
    EXPECT_EQ(eq.Weights[3], 100);
    eq.ComputeWeights(0, false);
    EXPECT_EQ(eq.Weights[0], 900); // minor tonic: mask[9]

    eq.SetRecognizedKey(5, false); // ignored while UseRecognizedKey is off
    EXPECT_EQ(eq.Tonality.GetValue(), 0);
    // The recognized key is dropped, yet the weights are computed again for the equalizer's own
    // key, 0 major: band 0 goes from 900 back to mask[0] = 0.
    EXPECT_EQ(eq.Weights[0], 0);
    eq.UseRecognizedKey.SetValue(1);
    eq.SetRecognizedKey(5, false);
    EXPECT_EQ(eq.Tonality.GetValue(), 5);
    EXPECT_EQ(eq.Major.GetValue(), 0);
    // Band 5 is the tonic of the new minor key and so takes mask[9].
    EXPECT_EQ(eq.Weights[5], 900);
    EXPECT_THROW(eq.SetRecognizedKey(12, true), std::range_error);
    eq.ResetScaleMask();
    // In 5 minor, band 40 used mask[8], as (40 - 5 + 9) mod 12 = 8, and weighed 800. The reset
    // must refresh the weights as well as the mask.
    EXPECT_EQ(eq.Weights[40], 1000);
}

// With detection off the answer is no. With it on, the answer is yes if the setting for local
// tuning allows it, or if the chosen method does not tune locally. Method 3 depends on the
// AdvSensors switch alone and method 5 on the Correlators switch alone; method 9 counts as local
// with both off, and method 10 as not local with both on.
TEST(RecognitionSettings, NeedsGlobalTuning)
{
    struct Case {
        int detect, ifLocal, method, advAutoTune, corrAutoTune;
        bool expected;
    } cases[] = {
        {0, 1, 10, 0, 0, false}, {1, 0, 10, 1, 1, true}, {1, 0, 9, 0, 0, false}, {1, 1, 9, 0, 0, true},
        {1, 0, 3, 1, 0, false},  {1, 0, 3, 0, 0, true},  {1, 0, 5, 0, 1, false}, {1, 0, 5, 1, 0, true},
    };
    for (const Case& c : cases) {
        halgdat settings;
        settings.TuningDetectGlobal.SetValue(c.detect);
        settings.TuningDetectGlobalIfLocalUsed.SetValue(c.ifLocal);
        settings.PitchMethod.SetValue(c.method);
        settings.PitchAdvSensorsAutoTune.SetValue(c.advAutoTune);
        settings.PitchCorrelatorsAutoTune.SetValue(c.corrAutoTune);
        EXPECT_EQ(settings.NeedsGlobalTuning(), c.expected)
            << c.detect << c.ifLocal << " method " << c.method << " " << c.advAutoTune << c.corrAutoTune;
    }
}

TEST(RecognitionSettings, ProgramWideObject)
{
    // Both calls must give the same object. It is shared by the whole process, so the default
    // checked next holds only while no other test changes it.
    EXPECT_EQ(GetAlgData(), GetAlgData());
    EXPECT_EQ(GetAlgData()->PitchMethod.GetValue(), 10);
}
