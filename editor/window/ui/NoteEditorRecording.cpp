// MIDI recording into the note editor: the window's part of Record MIDI. The record operation of
// the model does the work; the window gives it the program's MIDI input and the preview output,
// enters play state 6 for it and feeds it from the play-position timer.
#include "editor/model/MidiRecording.h"
#include "editor/window/ui/NEMidiInput.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

namespace {

// The program's MIDI input recorder for the record operation.
class TProgramMidiInput final : public IMIDIRecorder {
public:
    void AddListener(IMIDIRecorderListener* listener) override
    {
        NEMidiInput::AddListener(listener, [listener](uint32_t message, uint32_t timeMs) {
            listener->OnMessage(TMIDIRecorderMessage{message, timeMs});
        });
    }
    void RemoveListener(IMIDIRecorderListener* listener) override { NEMidiInput::RemoveListener(listener); }
    bool HasListener(IMIDIRecorderListener* listener) const override { return NEMidiInput::HasListener(listener); }
    std::vector<std::string> GetDeviceNames() const override { return NEMidiInput::GetDeviceNames(); }
    bool SetDevice(unsigned index) override { return NEMidiInput::SetDevice(index); }
    bool Start() override { return NEMidiInput::Start(); }
    void Stop() override { NEMidiInput::Stop(); }
};

// Incoming notes sound through the editor's preview stream.
class TStreamPreview final : public INotePreview {
public:
    explicit TStreamPreview(INEPreviewStream*& stream) : Stream(stream) {}
    // Called on the recorder's thread: nothing may escape it.
    void StartNote(const TSimpleNote& note) override
    {
        try {
            if (Stream)
                Stream->StartNote(note);
        } catch (...) {
        }
    }
    void StopNote(const TSimpleNote& note) override
    {
        try {
            if (Stream)
                Stream->StopNote(note);
        } catch (...) {
        }
    }

private:
    INEPreviewStream*& Stream;
};

} // namespace

void TNoteEditor::StartMidiRecording()
{
    if (Playback->GetPlayState() == 6)
        return;
    if (!MidiRecording) {
        MidiInput = std::make_unique<TProgramMidiInput>();
        RecordPreview = std::make_unique<TStreamPreview>(PreviewStream);
        MidiRecording = std::make_unique<TNEMIDIRecordOperation>(&Model.State, MidiInput.get(), RecordPreview.get());
    }
    if (!MidiRecording->Start())
        ShowErrorBox(TranslateText("Error", 10315), TranslateText("Error starting MIDI recording.", 10288));
    RequestInvalidate();
}

bool TNoteEditor::StartRecordTimer()
{
    return SetPlayState(6);
}

bool TNoteEditor::IsRecording()
{
    return MidiRecording && MidiRecording->IsRecording();
}

int32_t TNoteEditor::GetRecordTime()
{
    return MidiRecording ? MidiRecording->GetRecordTime() : 0;
}

void TNoteEditor::ApplyRecording()
{
    if (!MidiRecording)
        return;
    MidiRecording->Apply();
    RequestInvalidate();
}

void TNoteEditor::FinishRecording()
{
    if (!MidiRecording)
        return;
    MidiRecording->Finish();
    SyncTrackFrames();
    SelectionDisplayChanged();
    RedrawPositionBar();
    RequestInvalidate();
}
