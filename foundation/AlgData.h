// halgdat: the recognition settings (method and parameters, note building, tuning, MIDI properties of
// the result) with the equalizer block halgdat::TEqualizerSettings. Stored in the "Settings" store
// value and in presets (zset; the equalizer block alone in zeqp).
#pragma once

#include "foundation/DataItem.h"

#include <string>

constexpr int BandCount = 84; // semitone bands; band i is MIDI note i + 24

// One drum band of the drum detection.
struct TPitchedDrumItem {
    TDataItem Detect;
    TDataItem Instrument;
    TDataItem Boost;
};

class halgdat : public TSerial, public TXMLSerial {
public:
    class TEqualizerSettings : public TSerial, public TXMLSerial {
    public:
        TEqualizerSettings();
        TEqualizerSettings(const TEqualizerSettings& other);
        TEqualizerSettings& operator=(const TEqualizerSettings& other);

        // Defines the three items with their defaults, sets every coefficient, weight and mask value
        // to 1000, then validates.
        void DefineItems();
        // Range check of coefficients and mask (range_error, untranslated texts), then the weights
        // from Equalizer.Tonality and Equalizer.Major.
        void Validate();
        void ComputeWeights(int tonality, bool major);
        // With Equalizer.UseRecognizedKey on, takes the key found by recognition; recomputes the weights.
        void SetRecognizedKey(int tonality, bool major);
        void ResetScaleMask();
        void GetWeights(int weights[BandCount]) const;

        void ReadBinary(TBaseStream& stream) override;
        void WriteBinary(TBaseStream& stream) const override;
        void WriteXML(TiXmlElement* element) const override;
        void ReadXML(const TiXmlElement* element) override;

        const TDataItemMap& GetItems() const { return Items; }

        int PitchCoefficients[BandCount]; // 0..1000 each, 1000 = unchanged
        int ScaleMask[12];                // 0..1000, per scale step from the tonic
        TDataItem UseRecognizedKey;
        TDataItem Tonality; // tonic's pitch class, semitones from the lowest band's note
        TDataItem Major;
        int Weights[BandCount]; // derived by ComputeWeights

    private:
        void AddItem(TDataItem& item, const std::string& key, int defaultValue, int minimum, int maximum);
        void BuildItemMap();
        TDataItemMap Items;
    };

    halgdat();
    halgdat(const halgdat& other);
    halgdat& operator=(const halgdat& other);

    // Resets every item, the onset-set name and the equalizer block to their defaults.
    void DefineItems();
    // Whether global tuning detection runs before recognition.
    bool NeedsGlobalTuning() const;
    void GetEqualizerWeights(int weights[BandCount]) const;

    // The item with the key; logic_error for a key that the settings do not have.
    TDataItem& GetItem(const std::string& key);
    const TDataItem& GetItem(const std::string& key) const;
    const TDataItemMap& GetItems() const { return Items; }

    // Reading replaces the whole content (defaults for whatever the record lacks); a failed read
    // leaves the object as it was.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;

    // Pitch group
    TDataItem PitchMethod;
    TDataItem PitchTimeTick;
    TDataItem PitchEuclidSensitivity;
    TDataItem PitchEuclidHarmonicsFiltering;
    TDataItem PitchEuclidVibratoSuppression;
    TDataItem PitchFFTBassShift;
    TDataItem PitchSensorsBassShift;
    TDataItem PitchAdvSensorsBassShift;
    TDataItem PitchAdvSensorsAutoTune;
    TDataItem PitchAdvSensorsHarmFilter;
    TDataItem PitchAdvSensorsMonophonic;
    TDataItem PitchCorrelatorsBassShift;
    TDataItem PitchCorrelatorsAutoTune;
    std::string OnsetSetName; // onset-detector preset file, "Layer.mts" by default
    TDataItem PitchOnsetsSensitivity;
    TDataItem PitchDrumsDiffInstruments;
    TDataItem PitchDrumsDiffVelocity;
    TDataItem PitchDrumsSensitivity;
    TDataItem PitchDrumsLowMarginKey;
    TDataItem PitchDrumsHighMarginKey;
    TPitchedDrumItem DrumsLow;
    TPitchedDrumItem DrumsMedium;
    TPitchedDrumItem DrumsHigh;
    TEqualizerSettings Equalizer;
    // Notes group
    TDataItem NotesMethod;
    TDataItem NotesMinDuration;
    TDataItem NotesMinVelocity;
    TDataItem NotesSingleTrack;
    TDataItem NotesVelocityRange;
    TDataItem NotesMusicPatch;
    TDataItem NotesKeyless; // never defined, stored nowhere, always 0: note-building method 1 reads it
    TDataItem NotesPeakPolyphony;
    TDataItem NotesUseOnsetDetector;
    // Tuning group
    TDataItem TuningDetectGlobal;
    TDataItem TuningManualTuning;
    TDataItem TuningDetectGlobalIfLocalUsed;
    // MIDI group
    TDataItem MIDITempo;
    TDataItem MIDIMetreUp;
    TDataItem MIDIMetreDown; // exponent: 2 = quarter
    TDataItem MIDIKey;       // flats negative
    TDataItem MIDIMinor;
    TDataItem MIDIAutoDetermineKey;

private:
    void BuildItemMap();
    void ReadOldRecord(TBaseStream& stream);
    TDataItemMap Items;
};

// The program-wide recognition settings, built with their defaults on the first call.
halgdat* GetAlgData();

// What a recognition preset shipped beside the program ("Recognition Settings" in the program folder)
// is for, in one line of the current language; empty for every other name (the user's own presets).
std::string RecognitionPresetInfo(const std::string& name);
