// The binary boundary between the program and the note-detector library Ambrel (libAmbrel.so).
//
// Both deliverables include this header, so the virtual tables agree by construction: every
// interface lists its operations in a fixed order, and a derived interface appends its own after
// those of its base. Do not reorder, insert or remove operations; append only at the end of the
// most derived interface.
//
// The library's objects are created and destroyed only through the four exported functions below.
// Their destructors are protected here so that the program cannot free a library object itself:
// memory the library allocates is released by the library.
//
// On x86-64 Linux there is a single calling convention, so the operations carry no convention
// attribute: the object is the first argument and floats travel as 32-bit singles.
#pragma once

#include <cstddef>

class INoteDetectorIface;

// The program's receiver of blocks of signed 16-bit mono PCM samples (native byte order). The wave
// recorder feeds every filled capture buffer to it; the library's advanced detector is one.
class IWaveProcessor {
public:
    // Processes byteCount / 2 samples; an odd last byte is ignored.
    virtual void ProcessBuffer(const void* data, unsigned byteCount) = 0;
    virtual ~IWaveProcessor() = default;
};

// The program's callback for the detector. The library calls only OnFrame: once after every
// detector frame, on the thread feeding samples, from inside ProcessSample / ProcessBuffer. The
// handler reads the results through the detector's pointers and getters during the call.
class INoteHandler {
public:
    virtual void Attach(INoteDetectorIface* detector) = 0;
    virtual void OnFrame() = 0;
    virtual ~INoteHandler() = default;
};

// A note detector: semitone bands, frames, a note flag and a level per band.
class INoteDetectorIface : public IWaveProcessor {
public:
    virtual int GetBandCount() = 0;
    // Band i stands for MIDI note i - GetA4Band() + 69.
    virtual int GetA4Band() = 0;
    virtual int GetSampleRate() = 0;
    // Samples per analysis frame.
    virtual int GetFrameLength() = 0;
    // The handler may be null; the detector never owns it.
    virtual void SetNoteHandler(INoteHandler* handler) = 0;
    virtual INoteHandler* GetNoteHandler() = 0;
    // Band-count entries, true while a note sounds in the band. The pointer stays valid and
    // unchanged for the object's lifetime.
    virtual const bool* GetNoteFlags() = 0;
    // Band-count levels of the last frame; same lifetime as the flags.
    virtual const float* GetNoteLevels() = 0;
    // Full reset of the analysis state.
    virtual void Reset() = 0;
    // Detection delay of a band in milliseconds. The band is not checked: keep it in 0..count-1.
    virtual float GetBandLatency(int band) = 0;

protected:
    ~INoteDetectorIface() override = default;
};

// The advanced per-sample note detector.
class TAdvancedSensorsIface : public INoteDetectorIface {
public:
    virtual void SetSampleRate(int rate) = 0;
    virtual void SetAutoTune(bool on) = 0;
    virtual bool GetAutoTune() = 0;
    virtual void SetHarmonicFilter(bool on) = 0;
    virtual bool GetHarmonicFilter() = 0;
    virtual void SetBandGainsEnabled(bool on) = 0;
    virtual bool GetBandGainsEnabled() = 0;
    virtual void SetMonophonic(bool on) = 0;
    virtual bool GetMonophonic() = 0;
    virtual void SetReattackCheck(bool on) = 0;
    virtual bool GetReattackCheck() = 0;
    virtual void SetOvertoneWeights(int fundamental, int octave, int twelfth, int doubleOctave) = 0;
    virtual int GetFundamentalWeight() = 0;
    virtual int GetOctaveWeight() = 0;
    virtual int GetTwelfthWeight() = 0;
    virtual int GetDoubleOctaveWeight() = 0;
    virtual float GetBandWidth() = 0;
    // Semitones.
    virtual float GetTuning() = 0;
    virtual void SetBandWidth(float width) = 0;
    virtual void SetTuning(float semitones) = 0;
    virtual void SetBandWidthAndTuning(float width, float semitones) = 0;
    virtual void SetPeakSelectivity(float selectivity) = 0;
    virtual float GetPeakSelectivity() = 0;
    // Decibels of energy.
    virtual float GetLevelFloor() = 0;
    virtual void SetLevelFloor(float floor) = 0;
    virtual float GetThreshold() = 0;
    virtual void SetThreshold(float threshold) = 0;
    // The band is not checked: keep it in 0..count-1.
    virtual void SetBandGain(int band, float gain) = 0;
    virtual void ClearState() = 0;
    virtual void ResetTuningTracker() = 0;
    // Frames.
    virtual int GetTuningCountdown() = 0;
    virtual void SetTuningCountdown(int frames) = 0;
    // Milliseconds.
    virtual float GetLatency() = 0;
    virtual const float* GetBandEnergies() = 0;
    virtual const float* GetBandAmplitudes() = 0;
    virtual const float* GetBandGains() = 0;
    virtual const float* GetWeightedAmplitudes() = 0;
    virtual float GetFrameMaximum() = 0;
    // One signed 16-bit sample.
    virtual void ProcessSample(int sample) = 0;

protected:
    ~TAdvancedSensorsIface() override = default;
};

// The plain resonator bank: a smoothed energy per semitone band, no frames, no handler.
class TSensorsIface {
public:
    virtual float GetBandWidth() = 0;
    // Semitones.
    virtual float GetTuning() = 0;
    virtual void SetBandWidth(float width) = 0;
    virtual void SetTuning(float semitones) = 0;
    virtual void Reset() = 0;
    // Band-count energies; the pointer stays valid for the object's lifetime.
    virtual const float* GetEnergies() = 0;
    virtual void ProcessSample(int sample) = 0;

protected:
    virtual ~TSensorsIface() = default;
};

#if defined(__GNUC__)
#define AMBREL_API __attribute__((visibility("default")))
#else
#define AMBREL_API
#endif

extern "C" {
// A new resonator bank, or null when it cannot be made. bandCount is used unchanged.
AMBREL_API TSensorsIface* getSensorsObject(int sampleRate, int a4Band, int bandCount);
// Destroys a bank made by getSensorsObject; null is ignored.
AMBREL_API void deleteSensorsObject(TSensorsIface* sensors);
// A new advanced detector, or null when it cannot be made. A band count below 49 becomes 49.
AMBREL_API TAdvancedSensorsIface* getAdvancedSensorsObject(int sampleRate, int a4Band, int bandCount);
// Destroys a detector made by getAdvancedSensorsObject; null is ignored.
AMBREL_API void deleteAdvancedSensorsObject(TAdvancedSensorsIface* sensors);
}

// Signatures of the exports, for a loader that resolves them by name.
using TGetSensorsObjectFn = TSensorsIface* (*)(int, int, int);
using TDeleteSensorsObjectFn = void (*)(TSensorsIface*);
using TGetAdvancedSensorsObjectFn = TAdvancedSensorsIface* (*)(int, int, int);
using TDeleteAdvancedSensorsObjectFn = void (*)(TAdvancedSensorsIface*);
