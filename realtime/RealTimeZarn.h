// The real-time engine: live audio from a wave input device through one note detector (the Ambrel
// library's advanced sensors, type 1, or the program's correlator TRealTimeCorr1, type 2) into the
// per-frame note handler TNoteRecorder and its outputs: MIDI output, window messages, auto start
// and a recording that becomes notes.
//
// Every operation belongs to the interface thread. The capture thread runs the detector, the frame
// handler and the outputs under the recorder's lock. A detector belongs to one thread at a time: its
// settings change through ChangeDetector, which hands the change to the capture thread while capture
// runs (applied before the next buffer) and applies it at once otherwise. Failing operations return
// false and leave a text in GetErrorText. The engine shows nothing itself.
#pragma once

#include "audio/WaveRecorder.h"
#include "platform/WindowMessages.h"
#include "realtime/NoteRecorder.h"
#include "realtime/RTRecording.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TNotes;
class TRealTimeCorr1;
class TRTMidiOut;
class TRTWindowOut;
class TRTAutoStart;

class TRealTimeZarn {
public:
    enum : int { DetectorNone = 0, DetectorSensors = 1, DetectorCorrelator = 2 };

    TRealTimeZarn(int rate = 22050, int a4Band = 45, int bandCount = 84);
    virtual ~TRealTimeZarn();
    TRealTimeZarn(const TRealTimeZarn&) = delete;
    TRealTimeZarn& operator=(const TRealTimeZarn&) = delete;

    // Replaces the detector, restarting what ran. A recording that runs is ended first and not
    // resumed (its times belong to the old detector's clock and rate); an armed auto start is armed again.
    bool SetDetector(int type);
    void DeleteDetector();

    bool Start();
    void Stop();
    bool IsRunning() const { return WaveRecorder.IsRunning(); }
    // True when the wave device failed during capture and recognition has not been stopped since:
    // the capture thread has ended and recognition must be stopped (Stop keeps the device's error in
    // GetErrorText). Stopping handles the failure; the next Start captures afresh.
    bool HasCaptureFailed() const { return IsRunning() && WaveRecorder.HasFailed(); }
    // Takes a capture failure: once per failure it stops recognition and returns true, so that the
    // failure is reported once however often the caller asks.
    bool TakeCaptureFailure();

    // A change of the detector's settings. The function receives the engine and reaches the
    // detector through GetSensors/GetCorrelator; it runs on the thread that owns the detector.
    using TDetectorChange = std::function<void(TRealTimeZarn&)>;
    void ChangeDetector(TDetectorChange change);

    bool SetWaveInDevice(unsigned index);
    bool SetWaveInDeviceByName(const std::string& name);
    bool SetMidiOutDevice(unsigned index);
    bool SetMidiOutDeviceByName(const std::string& name);
    unsigned GetMidiOutDevice() const { return MidiOutDevice; }

    void SetMinNoteLength(int ms);
    void SetMinNoteGap(int ms);

    bool StartMidiOut();
    void StopMidiOut();
    // Stops the MIDI output and gives its device back, so that the device (the built-in synthesizer's sound output)
    // does not run while nothing plays; the next StartMidiOut opens it again.
    void ReleaseMidiOut();
    bool IsMidiOutStarted() const;
    // Takes a loss of the MIDI output's device (its sound server stopped): once per loss it stops the MIDI output,
    // leaves the device's text in GetErrorText and returns true. The next StartMidiOut opens the device anew.
    bool TakeMidiOutLoss();

    void StartWindowOut(TWindowRef window, unsigned message);
    void StopWindowOut();
    bool IsWindowOutStarted() const;
    QObject* GetWindowOutTarget() const;
    unsigned GetWindowOutMessage() const;

    void SetAutoStartTarget(TWindowRef window, unsigned message);

    void StartRecording(bool autoStart);
    void StopRecording();
    bool IsRecording() const;
    bool IsAutoRecording() const { return Recorder.AutoStart; }
    // Samples of the recording (at its rate); read under the recorder lock, also while recognition runs.
    int64_t GetRecordingTime();
    void ClearRecording();
    const TMidiMessageArray& GetRecording() const;
    void ResetClock() { Recorder.ResetClock(); }

    void StopOutputs();

    void RecordingToNotes(TNotes& notes);
    void RecordingToNoteLayers(TNotes& notes, int layers);

    const std::string& GetErrorText() const { return ErrorText; }
    INoteDetectorIface* GetDetector() const { return Detector; }
    int GetDetectorType() const { return DetectorType; }
    // The typed detector of type 1 or 2 (null for another type).
    TAdvancedSensorsIface* GetSensors() const { return DetectorType == DetectorSensors ? Sensors : nullptr; }
    TRealTimeCorr1* GetCorrelator() const { return DetectorType == DetectorCorrelator ? Correlator : nullptr; }
    TWaveRecorder& GetWaveRecorder() { return WaveRecorder; }
    TNoteRecorder& GetRecorder() { return Recorder; }
    int GetEngineRate() const { return EngineRate; }

private:
    // The capture thread's consumer: applies the queued changes, then feeds the detector.
    class TDetectorFeed : public IWaveProcessor {
    public:
        explicit TDetectorFeed(TRealTimeZarn& engine) : Engine(engine) {}
        void ProcessBuffer(const void* data, unsigned byteCount) override;

    private:
        TRealTimeZarn& Engine;
    };

    int RecordingRate();
    void ApplyGates();
    void ApplyPendingChanges();

    std::string ErrorText;
    std::mutex ChangesMutex;
    std::vector<TDetectorChange> PendingChanges; // under ChangesMutex
    std::vector<TDetectorChange> DrainedChanges; // capture thread only
    TDetectorFeed Feed{*this};
    TWaveRecorder WaveRecorder;
    TNoteRecorder Recorder; // destroyed before the wave recorder
    int DetectorType = DetectorNone;
    INoteDetectorIface* Detector = nullptr;
    TAdvancedSensorsIface* Sensors = nullptr;
    TRealTimeCorr1* Correlator = nullptr;
    const int A4Band;
    const int BandCount;
    const int EngineRate;
    int MinNoteLengthMs = 0;
    int MinNoteGapMs = 0;
    unsigned MidiOutDevice = 0;
    TRTRecording* Recording = nullptr;
    TRTMidiOut* MidiOut = nullptr;
    TRTWindowOut* WindowOut = nullptr;
    TRTAutoStart* AutoStartOut = nullptr;
};

// The three algorithms of the real-time window, in the order of its list.
struct TRealTimeAlgorithm {
    const char* Name; // English text of the list entry
    int TextId;
    int DetectorType;
};
extern const TRealTimeAlgorithm RealTimeAlgorithms[3];

// Slider positions 0..240 of the real-time window.
struct TRealTimeSliders {
    int Gate = 240;
    int Polyphony = 60;
    int HarmFilter = 192;
};

// Sets the engine up for a row of the algorithm list: the detector type, the row's detector
// settings, then the noise gate and the 84 band gains (weights 0..1000). Returns SetDetector's result.
// The settings reach the detector through ChangeDetector.
bool SetupRealTimeAlgorithm(TRealTimeZarn& engine, int row, const TRealTimeSliders& sliders, const int* weights);
// The single changes of the window's controls, through ChangeDetector.
void SetRealTimeGate(TRealTimeZarn& engine, int gatePosition);
void SetRealTimeThreshold(TRealTimeZarn& engine, float threshold); // sensors only
void SetRealTimeBandGain(TRealTimeZarn& engine, int band, int weight);
