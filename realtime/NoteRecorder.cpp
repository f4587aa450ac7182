/*
 * Takes each detector frame, copies its flags and levels and drives the note outputs from them.
 * Attach binds a detector and builds the message table; from then on OnFrame advances the sample
 * clock, fires an armed auto start, updates the outputs and finally keeps the flags for the next
 * comparison. The setters change the MIDI values behind the table or the program and tell the
 * outputs. They call each other while holding the mutex, which therefore has to be recursive.
 */
#include "realtime/NoteRecorder.h"

#include "realtime/NoteOut.h"

#include <algorithm>

TNoteRecorder::TNoteRecorder()
{
    Outputs.reserve(8);
    FirstNoteListeners.reserve(8);
}

TNoteRecorder::~TNoteRecorder()
{
    Running.store(false);
    BandCount = 0;
    for (TNoteOut* out : Outputs)
        out->Release();
    Outputs.clear();
    // The first-note listeners are also in Outputs and were released there, so this list is only
    // emptied.
    FirstNoteListeners.clear();
}

void TNoteRecorder::Attach(INoteDetectorIface* detector)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // The note-offs must go out while BandCount and the message table still describe the previous
    // detector.
    ResetNotes();
    BandCount = 0;
    NoteFlags = nullptr;
    NoteLevels = nullptr;
    DetectorFlags = nullptr;
    DetectorLevels = nullptr;
    std::fill(std::begin(FrameFlags), std::end(FrameFlags), false);
    std::fill(std::begin(FrameLevels), std::end(FrameLevels), 0.0f);
    Detector = detector;
    if (!detector)
        return;
    const bool* flags = detector->GetNoteFlags();
    if (!flags)
        return;
    const float* levels = detector->GetNoteLevels();
    if (!levels)
        return;
    DetectorFlags = flags;
    DetectorLevels = levels;
    NoteFlags = FrameFlags;
    NoteLevels = FrameLevels;
    A4Band = detector->GetA4Band();
    if (detector->GetBandCount() > 0) {
        FrameLength = detector->GetFrameLength();
        SampleRate = detector->GetSampleRate();
        // The cap keeps every band index within the fixed arrays of MaxBands entries.
        BandCount = std::min(detector->GetBandCount(), MaxBands);
        SampleClock = 0;
        ++ClockEpoch;
        BuildMessageTable();
    }
}

void TNoteRecorder::OnFrame()
{
    if (!Running.load())
        return;
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    SampleClock += FrameLength;
    for (int b = 0; b < BandCount; ++b) {
        FrameFlags[b] = DetectorFlags[b];
        FrameLevels[b] = DetectorLevels[b];
    }
    if (AutoStart && !AutoStartFired) {
        for (int b = 0; b < BandCount; ++b)
            if (NoteFlags[b]) {
                AutoStartFired = true;
                // Listeners start before the updates below, so an output started by the first note
                // already takes part in this frame.
                for (TNoteOut* out : FirstNoteListeners)
                    out->OnFirstNote();
                break;
            }
    }
    for (TNoteOut* out : Outputs)
        out->Update();
    // LastFlags may change only after all outputs have compared it with the new frame.
    std::copy(FrameFlags, FrameFlags + BandCount, LastFlags);
}

int TNoteRecorder::CopyFrame(bool* flags, float* levels)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    std::copy(FrameFlags, FrameFlags + BandCount, flags);
    std::copy(FrameLevels, FrameLevels + BandCount, levels);
    return BandCount;
}

void TNoteRecorder::BuildMessageTable()
{
    for (int i = 0; i < MaxBands; ++i)
        MessageTable[i][0] = MessageTable[i][1] = 0;
    for (int i = 0; i < BandCount; ++i) {
        // Band A4Band becomes note 69. With A4Band 45 and no transposition, band 0 is note 24 and
        // band 103 is note 127; band 104 would be 128, so its messages stay 0, which the outputs
        // take as no note.
        const int note = Transpose + i - A4Band + 69;
        if (note < 0 || note > 127)
            continue;
        MessageTable[i][0] = NoteOnMessage(Channel, note, Velocity);
        MessageTable[i][1] = NoteOffMessage(Channel, note);
    }
}

void TNoteRecorder::ResetNotes()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    for (TNoteOut* out : Outputs)
        out->AllNotesOff();
    // With the flags cleared, a note the detector still holds counts as new in the next frame and
    // is started again.
    std::fill(std::begin(LastFlags), std::end(LastFlags), false);
    std::fill(std::begin(FrameFlags), std::end(FrameFlags), false);
}

void TNoteRecorder::SetTableValue(int& field, int value)
{
    if (value == field)
        return;
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // The sounding notes have to end with the old table: after a change from note 60 to 62, the
    // note-off would name 62 and leave 60 sounding.
    ResetNotes();
    field = value;
    BuildMessageTable();
}

void TNoteRecorder::SetTranspose(int value)
{
    SetTableValue(Transpose, value);
}

void TNoteRecorder::SetChannel(int value)
{
    value &= 0x0F;
    if (value == Channel)
        return;
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    SetTableValue(Channel, value);
    // A MIDI program belongs to a channel, so the new channel has to be told the current one.
    SendToAll(ProgramChangeMessage());
}

void TNoteRecorder::SetVelocity(int value)
{
    SetTableValue(Velocity, value);
}

void TNoteRecorder::SetProgram(int value)
{
    if (value == Program)
        return;
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    Program = value;
    SendToAll(ProgramChangeMessage());
}

void TNoteRecorder::AddOutput(TNoteOut* out)
{
    if (!out)
        return;
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // A second entry would make the destructor release the same output twice.
    if (std::find(Outputs.begin(), Outputs.end(), out) != Outputs.end())
        return;
    out->SetRecorder(this);
    out->SendMessage(ProgramChangeMessage());
    Outputs.push_back(out);
}

void TNoteRecorder::AddFirstNoteListener(TNoteOut* out)
{
    if (!out)
        return;
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    if (std::find(FirstNoteListeners.begin(), FirstNoteListeners.end(), out) == FirstNoteListeners.end())
        FirstNoteListeners.push_back(out);
    AddOutput(out);
}

void TNoteRecorder::SendToAll(uint32_t message)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    for (TNoteOut* out : Outputs)
        out->SendMessage(message);
}

void TNoteRecorder::SetAutoStart(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    AutoStart = on;
    AutoStartFired = false;
}

int64_t TNoteRecorder::GetBandLatency(int band)
{
    if (!Detector || band < 0 || band >= BandCount)
        return 0;
    // The detector's latency is in milliseconds: 50 ms at 44100 Hz gives 2205 samples.
    return static_cast<int64_t>(static_cast<double>(Detector->GetBandLatency(band)) * 0.001 * SampleRate);
}

void TNoteRecorder::ResetClock()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    SampleClock = 0;
    ++ClockEpoch;
}
