// MIDI recording into the editor with a fake MIDI input (messages sent by the test, or by a thread
// of the fake recorder) and a fake clock.
#include "editor/model/MidiRecording.h"
#include "editor/model/SelectionCommands.h"

#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

class TFakeRecorder : public IMIDIRecorder {
public:
    bool StartResult = true;
    unsigned Device = 99;
    int Starts = 0, Stops = 0;

    void AddListener(IMIDIRecorderListener* l) override
    {
        std::lock_guard<std::mutex> guard(Mutex);
        Listeners.push_back(l);
    }
    void RemoveListener(IMIDIRecorderListener* l) override
    {
        std::lock_guard<std::mutex> guard(Mutex);
        Listeners.erase(std::remove(Listeners.begin(), Listeners.end(), l), Listeners.end());
    }
    bool HasListener(IMIDIRecorderListener* l) const override
    {
        std::lock_guard<std::mutex> guard(Mutex);
        return std::find(Listeners.begin(), Listeners.end(), l) != Listeners.end();
    }
    std::vector<std::string> GetDeviceNames() const override { return {"Default", "Keys A", "Keys B"}; }
    bool SetDevice(unsigned index) override
    {
        Device = index;
        return index < 3;
    }
    bool Start() override
    {
        ++Starts;
        if (StartResult && Stream)
            Thread = std::thread([this] {
                for (uint32_t i = 0; !Quit; ++i)
                    Send(Stream(i), i / 10);
            });
        return StartResult;
    }
    void Stop() override
    {
        ++Stops;
        Quit = true;
        if (Thread.joinable())
            Thread.join();
        Quit = false;
    }
    // Delivers one message as the recorder's thread does.
    void Send(uint32_t message, uint32_t ms)
    {
        std::lock_guard<std::mutex> guard(Mutex);
        for (IMIDIRecorderListener* l : Listeners)
            l->OnMessage({message, ms});
    }
    // With a stream, Start runs a thread that sends stream(i) for i = 0, 1, ... until Stop.
    std::function<uint32_t(uint32_t)> Stream;

private:
    mutable std::mutex Mutex;
    std::vector<IMIDIRecorderListener*> Listeners;
    std::thread Thread;
    std::atomic<bool> Quit{false};
};

class TFakePreview : public INotePreview {
public:
    std::atomic<int> Started{0}, Stopped{0};
    void StartNote(const TSimpleNote&) override { ++Started; }
    void StopNote(const TSimpleNote&) override { ++Stopped; }
};

uint32_t On(int key, int velocity, int channel = 0)
{
    return uint32_t(0x90 | channel) | uint32_t(key) << 8 | uint32_t(velocity) << 16;
}
uint32_t Off(int key, int channel = 0)
{
    return uint32_t(0x80 | channel) | uint32_t(key) << 8;
}

class MidiRecordingTest : public ::testing::Test, public TEditorFixture {
protected:
    TFakeRecorder Recorder;
    TFakePreview Preview;
    uint32_t Now = 5000; // the fake tick count
    TNEMIDIRecordOperation Record{&State(), &Recorder, &Preview, [this] { return Now; }};

    // Every document note as (begin, end, key index, patch, channel).
    std::vector<std::tuple<uint32_t, uint32_t, int, int, int>> Recorded()
    {
        TNoteArray notes;
        Notes().GetAllNotes(notes);
        std::vector<std::tuple<uint32_t, uint32_t, int, int, int>> out;
        for (const TNote* n : notes)
            out.emplace_back(n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Patch, n->Channel);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Advances the clock and runs the timer tick.
    void Tick(uint32_t ms)
    {
        Now += ms;
        Record.Apply();
    }
};

TEST_F(MidiRecordingTest, NotesStartAtTheViewStartPlusTheirTimeStamp)
{
    State().ViewStart = 220500;
    Record.DeviceName = "Keys B";
    ASSERT_TRUE(Record.Start());
    EXPECT_EQ(Recorder.Device, 2u);
    EXPECT_EQ(TNEMIDIRecordOperation::GetCurrentRecording(), &Record);
    Recorder.Send(On(60, 100), 1000);
    Tick(1100);
    ASSERT_EQ(Selection().GetCount(), 1u);
    EXPECT_EQ(Selection().FirstNote()->GetBegin(), 242550u);
    EXPECT_EQ(Selection().FirstNote()->GetEnd(), 220500u + 1100 * 2205 / 100); // held: grows to now
    Tick(500);
    EXPECT_EQ(Selection().FirstNote()->GetEnd(), 220500u + 1600 * 2205 / 100);
    Recorder.Send(Off(60), 1700);
    Tick(100);
    Record.Finish();
    EXPECT_EQ(
        Recorded(),
        (std::vector<std::tuple<uint32_t, uint32_t, int, int, int>>{{242550, 220500 + 1700 * 2205 / 100, 36, 0, 1}}));
    EXPECT_EQ(Preview.Started, 1);
    EXPECT_EQ(Preview.Stopped, 1);
    EXPECT_FALSE(Recorder.HasListener(&Record));
    EXPECT_EQ(TNEMIDIRecordOperation::GetCurrentRecording(), nullptr);
    // One undo step takes the whole recording back.
    Undo().Undo();
    EXPECT_TRUE(Recorded().empty());
    EXPECT_FALSE(Undo().CanUndo());
}

TEST_F(MidiRecordingTest, RepeatedNoteOnsZeroVelocityProgramsAndStopping)
{
    ASSERT_TRUE(Record.Start());
    Recorder.Send(On(50, 90), 0);
    Recorder.Send(On(50, 90), 100); // ends the first note
    Recorder.Send(On(50, 0), 200);  // velocity 0: a note-off
    Recorder.Send(0xC3 | 40 << 8, 250);
    Recorder.Send(On(55, 90, 3), 300);
    Recorder.Send(On(20, 90), 300); // below the keys: dropped at the commit
    Recorder.Send(On(62, 90), 400); // still held at the stop
    Now += 1000;
    Record.Finish();
    EXPECT_EQ(Recorded(),
              (std::vector<std::tuple<uint32_t, uint32_t, int, int, int>>{
                  {0, 2205, 26, 0, 1}, {2205, 4410, 26, 0, 1}, {6615, 22050, 31, 40, 4}, {8820, 22050, 38, 0, 1}}));
    // Messages after the stop are ignored, and the operation can record again.
    Recorder.Send(On(60, 90), 500);
    EXPECT_FALSE(Record.IsRecording());
    ASSERT_TRUE(Record.Start());
    Recorder.Send(On(60, 90), 0);
    Record.Finish();
    EXPECT_EQ(Recorded().size(), 5u);
}

TEST_F(MidiRecordingTest, StartingInASecondWindowCommitsTheFirstAndFailuresRecordNothing)
{
    TEditorFixture second;
    TNEMIDIRecordOperation other(&second.State(), &Recorder, &Preview, [this] { return Now; });
    ASSERT_TRUE(Record.Start());
    Recorder.Send(On(60, 90), 0);
    ASSERT_TRUE(other.Start());
    EXPECT_FALSE(Record.IsRecording());
    EXPECT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(TNEMIDIRecordOperation::GetCurrentRecording(), &other);
    Recorder.Send(On(61, 90), 0);
    other.Finish();
    EXPECT_EQ(second.Notes().GetNoteCount(), 1u);
    EXPECT_EQ(Notes().GetNoteCount(), 1u);

    Recorder.StartResult = false;
    EXPECT_FALSE(Record.Start());
    EXPECT_FALSE(Record.IsRecording());
    EXPECT_FALSE(Recorder.HasListener(&Record));
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
}

TEST_F(MidiRecordingTest, SelectNoneOrSelectAllWhileRecordingLosesNoNote)
{
    // Both commands stay enabled while recording. The recording keeps its notes until Finish and
    // hands them to the selection again when a command has dropped them.
    for (const bool selectAll : {false, true}) {
        SCOPED_TRACE(selectAll ? "Select All" : "Select None");
        TEditorFixture window;
        window.Notes().AddNote(100000, 110000, 30, 0, 0, 1, 1);
        TFakeDialogs dialogs;
        TNESelectionCommands commands(&window.State(), &dialogs);
        TNEMIDIRecordOperation record(&window.State(), &Recorder, &Preview, [this] { return Now; });
        ASSERT_TRUE(record.Start());
        Recorder.Send(On(60, 90), 0);
        Now += 100, record.Apply();
        Recorder.Send(Off(60), 200); // closed and handed over at the next tick
        Recorder.Send(On(62, 90), 300);
        Now += 300, record.Apply();
        ASSERT_EQ(window.Selection().GetCount(), 2u);
        selectAll ? commands.SelectAll() : commands.ResetSelection();
        Now += 100, record.Apply(); // the held note grows on
        EXPECT_EQ(window.Selection().GetCount(), selectAll ? 3u : 2u);
        Recorder.Send(Off(62), 600);
        Now += 100;
        selectAll ? commands.SelectAll() : commands.ResetSelection();
        record.Finish();

        TNoteArray notes;
        window.Notes().GetAllNotes(notes);
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (const TNote* n : notes)
            spans.emplace_back(n->GetBegin(), n->GetEnd());
        std::sort(spans.begin(), spans.end());
        EXPECT_EQ(spans, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4410}, {6615, 13230}, {100000, 110000}}));
        ASSERT_TRUE(window.Undo().CanUndo());
        window.Undo().Undo();
        EXPECT_EQ(window.Notes().GetNoteCount(), 1u);
        EXPECT_FALSE(window.Undo().CanUndo());
    }
}

TEST_F(MidiRecordingTest, MessagesRacingFinishLoseNothingAndCorruptNothing)
{
    // The recorder's thread plays notes on 8 keys without pause while the window starts, ticks and
    // finishes recordings.
    Recorder.Stream = [](uint32_t i) {
        const int key = 40 + int(i % 8);
        return (i / 8) % 2 ? Off(key) : On(key, 80);
    };
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(Record.Start());
        for (int tick = 0; tick < round % 4; ++tick)
            Tick(50);
        Now += 10;
        Record.Finish();
        EXPECT_FALSE(Record.IsRecording());
        for (const auto& [begin, end, key, patch, channel] : Recorded()) {
            EXPECT_LT(begin, end);
            EXPECT_GE(key, 16);
            EXPECT_LT(key, 24);
        }
    }
    EXPECT_EQ(Recorder.Starts, 50);
    EXPECT_FALSE(Recorder.HasListener(&Record));
}

} // namespace
