/*
 * Runs live audio through one note detector at a time and passes what it finds to the recorder's
 * outputs. SetDetector builds the detector and hooks it between the wave input's Feed and the
 * Recorder, Start and Stop bracket the capture thread, and ProcessBuffer on that thread applies
 * queued setting changes before it feeds each buffer. The two threads share PendingChanges under
 * ChangesMutex. The detector may be swapped or deleted only while capture is stopped. The free
 * functions turn slider positions into detector settings and send them through ChangeDetector.
 */
#include "realtime/RealTimeZarn.h"

#include "audio/MidiOut.h"
#include "foundation/Msgs.h"
#include "platform/BoundedServerAccess.h"
#include "platform/TimerService.h"
#include "realtime/NoteOut.h"
#include "realtime/RealTimeCorr1.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>

TRealTimeZarn::TRealTimeZarn(int rate, int a4Band, int bandCount)
    : WaveRecorder(10), A4Band(a4Band), BandCount(bandCount), EngineRate(rate)
{
    WaveRecorder.SetFormat(static_cast<unsigned>(EngineRate), 1, 16, nullptr);
}

// The order matters: Stop ends the capture thread, which uses the detector and the outputs, and
// the recorder lets go of the detector before it is deleted.
TRealTimeZarn::~TRealTimeZarn()
{
    Stop();
    StopOutputs();
    Recorder.Attach(nullptr);
    DeleteDetector();
}

// Sensors and Correlator are never both set, so one test picks the way to delete: a sensors object
// goes back to the library that made it. With neither set, deleting the null Correlator does
// nothing.
void TRealTimeZarn::DeleteDetector()
{
    if (Sensors)
        deleteAdvancedSensorsObject(Sensors);
    else
        delete Correlator;
    Sensors = nullptr;
    Correlator = nullptr;
    Detector = nullptr;
}

bool TRealTimeZarn::SetDetector(int type)
{
    ErrorText.clear();
    // The same type keeps its detector, so a change between rows 0 and 2 of RealTimeAlgorithms
    // does not interrupt capture.
    if (type == DetectorType)
        return true;
    // Restarting the input and the MIDI output waits for a server that stops answering for one bound, not two.
    TServerWaitBudget restart;
    // What runs, stopped.
    const bool midiWasOn = IsMidiOutStarted();
    if (midiWasOn)
        StopMidiOut();
    const bool windowWasOn = IsWindowOutStarted();
    const TWindowRef windowTarget = GetWindowOutTarget();
    const unsigned windowMessage = GetWindowOutMessage();
    if (windowWasOn)
        StopWindowOut();
    const bool wasRecording = IsRecording();
    // Read before StopRecording, which clears AutoStart and would lose the fact that it was armed.
    const bool autoArmed = Recorder.AutoStart && !wasRecording;
    if (wasRecording || Recorder.AutoStart)
        StopRecording();
    const bool wasCapturing = IsRunning();
    if (wasCapturing)
        Stop();

    WaveRecorder.SetFormat(static_cast<unsigned>(EngineRate), 1, 16, nullptr);
    Recorder.Attach(nullptr);
    DeleteDetector();

    int captureRate = EngineRate;
    try {
        if (type == DetectorSensors) {
            Sensors = getAdvancedSensorsObject(EngineRate, A4Band, BandCount);
            Detector = Sensors;
        } else if (type == DetectorCorrelator) {
            // The correlator gets at least 44100 samples a second: an engine rate of 22050 is
            // raised to 44100, while the sensors run at the engine rate itself. The wave format
            // set below must use the same captureRate as the detector.
            captureRate = std::max(EngineRate, 44100);
            Correlator = new TRealTimeCorr1(captureRate, A4Band, BandCount);
            Detector = Correlator;
        } else {
            DetectorType = DetectorNone;
            return true;
        }
    } catch (const std::bad_alloc&) {
        // When the allocation throws, Sensors and Correlator are still null from DeleteDetector,
        // so the test below covers a thrown and a null result alike.
        Detector = nullptr;
    }
    if (!Detector) {
        ErrorText = TranslateText("No memory.", 10597);
        DetectorType = DetectorNone;
        return false;
    }
    Recorder.Attach(Detector);
    Detector->SetNoteHandler(&Recorder);
    WaveRecorder.SetFormat(static_cast<unsigned>(captureRate), 1, 16, &Feed);
    DetectorType = type;
    ApplyGates();

    // Capture comes back only now that detector, format and DetectorType agree, since the capture
    // thread uses them from its first buffer.
    if (wasCapturing)
        Start();
    if (autoArmed)
        StartRecording(true);
    if (midiWasOn)
        StartMidiOut();
    if (windowWasOn)
        StartWindowOut(windowTarget, windowMessage);
    return true;
}

bool TRealTimeZarn::Start()
{
    if (IsRunning())
        return true;
    if (Detector)
        Detector->Reset();
    if (!WaveRecorder.Start()) {
        ErrorText = WaveRecorder.GetErrorText();
        return false;
    }
    Recorder.StartTick = GetTimerService().GetTime();
    Recorder.Running.store(true);
    ErrorText.clear();
    return true;
}

void TRealTimeZarn::Stop()
{
    if (!IsRunning())
        return;
    const bool failed = WaveRecorder.HasFailed();
    Recorder.Running.store(false);
    WaveRecorder.Stop();
    // The capture thread has ended: what it did not apply is applied here.
    ApplyPendingChanges();
    Recorder.ResetNotes();
    if (Detector)
        Detector->Reset();
    // A device that did not stop in time was let go (it failed during the stop): the error says why.
    if (failed || WaveRecorder.HasFailed())
        ErrorText = WaveRecorder.GetErrorText();
}

bool TRealTimeZarn::TakeCaptureFailure()
{
    if (!HasCaptureFailed())
        return false;
    Stop();
    return true;
}

void TRealTimeZarn::ChangeDetector(TDetectorChange change)
{
    if (!change)
        return;
    // Without capture no other thread uses the detector, so the change runs here, before this call
    // returns. Otherwise it waits in the queue, and changes take effect in the order they were
    // made.
    if (!IsRunning()) {
        change(*this);
        return;
    }
    std::lock_guard lock(ChangesMutex);
    PendingChanges.push_back(std::move(change));
}

void TRealTimeZarn::ApplyPendingChanges()
{
    {
        std::lock_guard lock(ChangesMutex);
        if (PendingChanges.empty())
            return;
        // The swap empties the queue in a moment, so the interface thread does not wait for the
        // changes themselves to run. DrainedChanges is empty here, and both vectors keep their
        // memory for later rounds.
        DrainedChanges.swap(PendingChanges);
    }
    for (auto& change : DrainedChanges)
        change(*this);
    DrainedChanges.clear();
}

void TRealTimeZarn::TDetectorFeed::ProcessBuffer(const void* data, unsigned byteCount)
{
    Engine.ApplyPendingChanges();
    if (Engine.Detector)
        Engine.Detector->ProcessBuffer(data, byteCount);
}

bool TRealTimeZarn::SetWaveInDevice(unsigned index)
{
    const bool ran = IsRunning();
    bool result = WaveRecorder.SetDevice(index);
    ErrorText = WaveRecorder.GetErrorText();
    // Stop would return at once here because IsRunning is already false, so its clean-up is done
    // in this block instead.
    if (ran && !IsRunning()) {
        // The device changed but capture could not start again on it: recognition has stopped and
        // the device's error says why.
        ApplyPendingChanges();
        Recorder.Running.store(false);
        Recorder.ResetNotes();
        if (Detector)
            Detector->Reset();
        result = false;
    }
    return result;
}

bool TRealTimeZarn::SetWaveInDeviceByName(const std::string& name)
{
    return SetWaveInDevice(FindWaveInDevice(name));
}

bool TRealTimeZarn::SetMidiOutDevice(unsigned index)
{
    ErrorText.clear();
    if (index >= GetMidiOutDeviceCount())
        return false;
    if (index == MidiOutDevice)
        return true;
    const bool wasOn = IsMidiOutStarted();
    if (wasOn)
        StopMidiOut();
    MidiOutDevice = index;
    if (wasOn)
        return StartMidiOut();
    return true;
}

bool TRealTimeZarn::SetMidiOutDeviceByName(const std::string& name)
{
    return SetMidiOutDevice(FindMidiOutDevice(name));
}

// Converts both limits from milliseconds to samples. The milliseconds are kept because a new
// detector can change the capture rate, and SetDetector then calls this again after SetFormat.
void TRealTimeZarn::ApplyGates()
{
    const int64_t rate = WaveRecorder.GetSampleRate();
    Recorder.Lock();
    // The product is taken in 64 bits and the division rounds down: 50 ms at 22050 samples a
    // second is 1102 samples, at 44100 it is 2205.
    Recorder.MinNoteLength = static_cast<int64_t>(MinNoteLengthMs) * rate / 1000;
    Recorder.MinNoteGap = static_cast<int64_t>(MinNoteGapMs) * rate / 1000;
    Recorder.Unlock();
}

void TRealTimeZarn::SetMinNoteLength(int ms)
{
    MinNoteLengthMs = ms;
    ApplyGates();
}

void TRealTimeZarn::SetMinNoteGap(int ms)
{
    MinNoteGapMs = ms;
    ApplyGates();
}

bool TRealTimeZarn::StartMidiOut()
{
    ErrorText.clear();
    try {
        if (!MidiOut) {
            auto* out = new TRTMidiOut(MidiOutDevice);
            MidiOut = out;
            Recorder.AddOutput(out);
        } else if (MidiOut->GetDevice() != MidiOutDevice || !MidiOut->HasDevice() || MidiOut->IsLost()) {
            // A device that went away is given back and opened anew, as one of another index is.
            MidiOut->Stop();
            Recorder.Lock();
            // Unlocks on the way out even if the move throws; a lock left behind would block the
            // capture thread for good.
            struct TUnlock {
                TNoteRecorder& r;
                ~TUnlock() { r.Unlock(); }
            } unlock{Recorder};
            MidiOut->MoveToDevice(MidiOutDevice);
            // The newly opened device has not been told the instrument yet, so the program change
            // goes out before the output starts.
            MidiOut->SendMessage(Recorder.ProgramChangeMessage());
        }
        MidiOut->Start();
        return true;
    } catch (const std::exception& e) {
        ErrorText = e.what();
        return false;
    }
}

void TRealTimeZarn::StopMidiOut()
{
    if (MidiOut)
        MidiOut->Stop();
}

void TRealTimeZarn::ReleaseMidiOut()
{
    if (!MidiOut)
        return;
    MidiOut->Stop();
    Recorder.Lock();
    // The slot is taken under the lock, so that the capture thread does not send through it
    // meanwhile, and closed outside the lock, so that a slow close does not hold up capture. A
    // negative slot means there is nothing to close.
    const int slot = MidiOut->TakeSlot();
    Recorder.Unlock();
    if (slot >= 0)
        CloseMidiOut(slot);
}

bool TRealTimeZarn::IsMidiOutStarted() const
{
    return MidiOut && MidiOut->IsActive();
}

bool TRealTimeZarn::TakeMidiOutLoss()
{
    if (!IsMidiOutStarted() || !MidiOut->IsLost())
        return false;
    StopMidiOut();
    ErrorText = GetMidiOutErrorText(MIDI_LOST);
    return true;
}

void TRealTimeZarn::StartWindowOut(TWindowRef window, unsigned message)
{
    if (WindowOut) {
        WindowOut->Retarget(window, message);
    } else {
        WindowOut = new TRTWindowOut(window, message);
        Recorder.AddOutput(WindowOut);
    }
    WindowOut->Start();
}

void TRealTimeZarn::StopWindowOut()
{
    if (WindowOut)
        WindowOut->Stop();
}

bool TRealTimeZarn::IsWindowOutStarted() const
{
    return WindowOut && WindowOut->IsActive();
}

QObject* TRealTimeZarn::GetWindowOutTarget() const
{
    return WindowOut ? WindowOut->GetWindow() : nullptr;
}

unsigned TRealTimeZarn::GetWindowOutMessage() const
{
    return WindowOut ? WindowOut->GetMessage() : 0;
}

void TRealTimeZarn::SetAutoStartTarget(TWindowRef window, unsigned message)
{
    if (AutoStartOut) {
        AutoStartOut->Retarget(window, message);
    } else {
        AutoStartOut = new TRTAutoStart(window, message);
        Recorder.AddFirstNoteListener(AutoStartOut);
    }
}

void TRealTimeZarn::StartRecording(bool autoStart)
{
    if (!Recording) {
        Recording = new TRTRecording();
        Recorder.AddFirstNoteListener(Recording);
    }
    // Every armed auto start announces itself again.
    if (autoStart && AutoStartOut)
        AutoStartOut->Stop();
    // With autoStart the recording is only armed: Recording is registered as a first note listener
    // and waits for that note. Without it, any armed auto start is cleared and recording starts at
    // once.
    Recorder.SetAutoStart(autoStart);
    if (!autoStart)
        Recording->Start();
}

void TRealTimeZarn::StopRecording()
{
    // Disarmed first, so that a note arriving between the two steps cannot start the recording
    // again.
    Recorder.SetAutoStart(false);
    if (Recording)
        Recording->Stop();
}

bool TRealTimeZarn::IsRecording() const
{
    return Recording && Recording->IsActive();
}

int64_t TRealTimeZarn::GetRecordingTime()
{
    if (!Recording)
        return 0;
    Recorder.Lock();
    const int64_t t = Recording->Elapsed();
    Recorder.Unlock();
    return t;
}

void TRealTimeZarn::ClearRecording()
{
    if (Recording)
        Recording->Clear();
}

const TMidiMessageArray& TRealTimeZarn::GetRecording() const
{
    static const TMidiMessageArray none;
    return Recording ? Recording->GetMessages() : none;
}

void TRealTimeZarn::StopOutputs()
{
    StopRecording();
    StopMidiOut();
    StopWindowOut();
}

int TRealTimeZarn::RecordingRate()
{
    // The rate the recording was made at; the capture rate before it ever started.
    return Recording && Recording->GetRate() > 0 ? Recording->GetRate()
                                                 : static_cast<int>(WaveRecorder.GetSampleRate());
}

void TRealTimeZarn::RecordingToNotes(TNotes& notes)
{
    // The recording counts time in samples, so the conversion needs the rate it was made at, even
    // if a new detector has changed the capture rate since.
    MessagesToNotes(GetRecording(), notes, 1, RecordingRate());
}

void TRealTimeZarn::RecordingToNoteLayers(TNotes& notes, int layers)
{
    MessagesToNoteLayers(GetRecording(), notes, layers, RecordingRate());
}

// ---- algorithm set-up ----

const TRealTimeAlgorithm RealTimeAlgorithms[3] = {
    {"Polyphonic - Sensors", 10347, TRealTimeZarn::DetectorSensors},
    {"Monophonic - Correlators", 10348, TRealTimeZarn::DetectorCorrelator},
    {"Monophonic - Sensors", 10349, TRealTimeZarn::DetectorSensors},
};

bool SetupRealTimeAlgorithm(TRealTimeZarn& engine, int row, const TRealTimeSliders& sliders, const int* weights)
{
    if (row < 0 || row > 2)
        row = 0;
    const bool result = engine.SetDetector(RealTimeAlgorithms[row].DetectorType);
    // The change may run after this function has returned, so it carries its own copy of the
    // weights. The caller's array must hold at least 84 values.
    std::array<int, 84> gains{};
    std::copy(weights, weights + gains.size(), gains.begin());
    // The slider's 0..240 becomes 0..-40: position 240 gives -40, position 60 gives -10.
    const float gate = -static_cast<float>(sliders.Gate) / 6.0f;
    engine.ChangeDetector([row, sliders, gains, gate](TRealTimeZarn& e) {
        if (TAdvancedSensorsIface* s = e.GetSensors()) {
            s->SetMonophonic(row == 2);
            s->SetBandGainsEnabled(true);
            s->SetAutoTune(false);
            if (row == 0) {
                s->SetBandWidth(0.02f);
                s->SetThreshold(static_cast<float>(sliders.Polyphony) / 240.0f);
            } else {
                s->SetBandWidth(0.06f);
                s->SetReattackCheck(false);
                // Only row 2 comes here, since row 1 has a correlator. The slider runs against the
                // threshold: HarmFilter 192 gives 48 / 240 = 0.2, while Polyphony above runs with
                // it, 60 giving 0.25.
                s->SetThreshold(static_cast<float>(240 - sliders.HarmFilter) / 240.0f);
            }
            s->SetLevelFloor(gate);
            // Stops at the shorter of the 84 weights and the detector's bands. Weights are
            // thousandths, so 500 becomes a gain of 0.5.
            for (int b = 0; b < 84 && b < s->GetBandCount(); ++b)
                s->SetBandGain(b, static_cast<float>(gains[b]) * 0.001f);
        } else if (TRealTimeCorr1* c = e.GetCorrelator()) {
            c->SetBandGainsEnabled(true);
            c->SetAutoTune(false);
            c->SetDecayCheck(true);
            c->SetLevelFloor(gate);
            for (int b = 0; b < 84 && b < c->GetBandCount(); ++b)
                c->SetBandGain(b, static_cast<float>(gains[b]) * 0.001f);
        }
    });
    return result;
}

void SetRealTimeGate(TRealTimeZarn& engine, int gatePosition)
{
    // The same mapping as in SetupRealTimeAlgorithm; the two must stay alike, or one slider
    // position would mean two different floors.
    const float floor = -static_cast<float>(gatePosition) / 6.0f;
    engine.ChangeDetector([floor](TRealTimeZarn& e) {
        if (TAdvancedSensorsIface* s = e.GetSensors())
            s->SetLevelFloor(floor);
        else if (TRealTimeCorr1* c = e.GetCorrelator())
            c->SetLevelFloor(floor);
    });
}

void SetRealTimeThreshold(TRealTimeZarn& engine, float threshold)
{
    engine.ChangeDetector([threshold](TRealTimeZarn& e) {
        if (TAdvancedSensorsIface* s = e.GetSensors())
            s->SetThreshold(threshold);
    });
}

void SetRealTimeBandGain(TRealTimeZarn& engine, int band, int weight)
{
    const float gain = static_cast<float>(weight) * 0.001f;
    engine.ChangeDetector([band, gain](TRealTimeZarn& e) {
        if (TAdvancedSensorsIface* s = e.GetSensors()) {
            // The band is checked when the change runs, against the detector that is there then.
            if (band >= 0 && band < s->GetBandCount())
                s->SetBandGain(band, gain);
        } else if (TRealTimeCorr1* c = e.GetCorrelator()) {
            if (band >= 0 && band < c->GetBandCount())
                c->SetBandGain(band, gain);
        }
    });
}
