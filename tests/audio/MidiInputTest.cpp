/*
 * Tests the MIDI recorder with a backend that injects messages, so no device is needed. An
 * injected message enters the recorder's ring, and a worker passes it on to the listeners.
 * TCollector stores what arrives and can block that worker inside a call, which makes the cases of
 * a full ring and of stopping with messages pending repeatable. The last test races input against
 * listeners that are removed and destroyed.
 */
#include "audio/MidiInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

namespace {

// Collects what arrives; can hold the worker inside OnMessage until released.
class TCollector : public IMIDIRecorderListener {
public:
    void OnMessage(TMIDIRecorderMessage message) override
    {
        std::unique_lock<std::mutex> guard(Lock);
        Got.push_back(message);
        Changed.notify_all();
        // The wait gives up the lock, so that a test can read the messages or lift the hold while
        // the worker is stuck here.
        Changed.wait(guard, [&] { return !Hold; });
    }
    // Waits until at least n messages arrived.
    void WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [&] { return Got.size() >= n; });
    }
    void SetHold(bool hold)
    {
        std::lock_guard<std::mutex> guard(Lock);
        Hold = hold;
        // Wakes a worker waiting in OnMessage; without it a lifted hold would go unnoticed.
        Changed.notify_all();
    }
    std::vector<TMIDIRecorderMessage> Messages()
    {
        std::lock_guard<std::mutex> guard(Lock);
        // A copy made under the lock, so the caller can go through it while messages still arrive.
        return Got;
    }

private:
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TMIDIRecorderMessage> Got;
    bool Hold = false;
};

class MidiInputTest : public ::testing::Test {
protected:
    MidiInputTest()
    {
        in.DeviceNames = {"Keys", "Pads"};
        SetMidiInBackend(&in);
    }
    ~MidiInputTest() override
    {
        // Stops the recorder while the backend and the listener still exist, and only then takes
        // the backend away.
        recorder.Stop();
        SetMidiInBackend(nullptr);
    }

    // Starts the recorder with the listener and holds the worker inside the first message.
    bool StartHeld(uint32_t first)
    {
        recorder.AddListener(&listener);
        recorder.SetDevice(1);
        if (!recorder.Start())
            return false;
        // The hold is set before the message goes in, so the worker cannot slip through. WaitFor
        // then confirms that it is inside OnMessage.
        listener.SetHold(true);
        in.Inject(first, 0);
        listener.WaitFor(1);
        return true;
    }

    TTestMidiInBackend in;
    TCollector listener;
    TMIDIRecorder recorder;
};

TEST_F(MidiInputTest, InjectedMessagesReachEveryListenerInArrivalOrder)
{
    TCollector first, second;
    {
        TMIDIRecorder recorder;
        recorder.AddListener(&first);
        recorder.AddListener(&second);
        ASSERT_TRUE(recorder.SetDevice(2));
        ASSERT_TRUE(recorder.Start());
        EXPECT_EQ(in.OpenDevice(), 1);
        // 1000 messages fit in the ring of 2000 even if the worker delivers none meanwhile, so no
        // overrun can occur.
        std::thread driver([&] {
            for (uint32_t i = 0; i < 1000; ++i) {
                in.Inject(0x90 | (i << 8), i);
                if (i % 100 == 0)
                    in.Inject(0xF0, i, MIDI_IN_LONGDATA); // never delivered
            }
        });
        driver.join();
        // Stop drops what is still queued, so both listeners must have everything before it is
        // called.
        first.WaitFor(1000);
        second.WaitFor(1000);
        recorder.Stop();
        EXPECT_EQ(recorder.GetOverruns(), 0u);
    } // the recorder does not own its listeners: both are still here
    for (TCollector* listener : {&first, &second}) {
        const auto got = listener->Messages();
        ASSERT_EQ(got.size(), 1000u);
        for (uint32_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Message, 0x90 | (i << 8));
            EXPECT_EQ(got[i].Time, i);
        }
    }
}

TEST_F(MidiInputTest, DeviceIndexesZeroAndOneOpenTheFirstDevice)
{
    TMIDIRecorder recorder;
    // The mapper comes first at index 0, followed by the two devices. A name that is not found
    // also gives 0, and the comparison is case-sensitive.
    EXPECT_EQ(GetMidiInDeviceCount(), 3u);
    EXPECT_EQ(GetMidiInDeviceName(0), "MIDI Mapper");
    EXPECT_EQ(FindMidiInDevice("Pads"), 2u);
    EXPECT_EQ(FindMidiInDevice("pads"), 0u);

    ASSERT_TRUE(recorder.SetDevice(0));
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(in.OpenDevice(), 0);
    EXPECT_TRUE(recorder.SetDevice(1)); // the same device: no restart
    EXPECT_TRUE(recorder.IsRunning());
    EXPECT_TRUE(recorder.SetDevice(2)); // another device: restarted on it
    EXPECT_TRUE(recorder.IsRunning());
    EXPECT_EQ(in.OpenDevice(), 1);
    EXPECT_FALSE(recorder.SetDevice(3));
    EXPECT_EQ(recorder.GetErrorText(), "Device ID out of range.");
    // The refused index changes nothing: the id, counted from 0, is still that of "Pads".
    EXPECT_EQ(recorder.GetDeviceId(), 1);
}

TEST_F(MidiInputTest, FailuresToOpenOrStartAreReportedByCode)
{
    TMIDIRecorder recorder;
    recorder.SetDevice(1);
    in.OpenResult = MIDI_ALLOCATED;
    EXPECT_FALSE(recorder.Start());
    EXPECT_FALSE(recorder.IsRunning());
    EXPECT_EQ(recorder.GetError(), unsigned(MIDI_ALLOCATED));
    EXPECT_EQ(recorder.GetErrorText(), GetMidiDeviceErrorText(MIDI_ALLOCATED));
    in.OpenResult = MIDI_NOERROR;
    // Now opening works and starting fails, so the recorder has to close the device again, which
    // -1 confirms.
    in.StartResult = MIDI_NOMEM;
    EXPECT_FALSE(recorder.Start());
    EXPECT_FALSE(recorder.IsRunning());
    EXPECT_EQ(recorder.GetError(), unsigned(MIDI_NOMEM));
    EXPECT_EQ(in.OpenDevice(), -1);
}

TEST_F(MidiInputTest, ListenersAreListedOnceAndRemovedEntirely)
{
    TMIDIRecorder recorder;
    TCollector listener;
    recorder.AddListener(&listener);
    recorder.AddListener(&listener);
    EXPECT_EQ(recorder.ListenerCount(), 1u);
    recorder.RemoveListener(&listener);
    EXPECT_EQ(recorder.ListenerCount(), 0u);
}

TEST_F(MidiInputTest, StopDropsWhatWasNotDelivered)
{
    ASSERT_TRUE(StartHeld(1));
    // These five wait in the ring behind the held message.
    for (uint32_t i = 2; i < 7; ++i)
        in.Inject(i, 0);
    // Stop runs in its own thread because the worker is still held inside the listener.
    std::thread stopper([&] { recorder.Stop(); });
    while (in.OpenDevice() != -1) // Stop has closed the device: the stop flag is set
        std::this_thread::yield();
    // Lifted only after the stop flag is set; any earlier, the worker could deliver the five
    // waiting messages.
    listener.SetHold(false);
    stopper.join();
    EXPECT_EQ(listener.Messages().size(), 1u);

    ASSERT_TRUE(recorder.Start());
    in.Inject(9, 0);
    // Two in total: the held one and the 9. The dropped messages must not turn up after the
    // restart.
    listener.WaitFor(2);
    EXPECT_EQ(listener.Messages().back().Message, 9u);
}

TEST_F(MidiInputTest, AFullRingDropsTheNewestMessagesAndCountsThem)
{
    ASSERT_TRUE(StartHeld(0));
    for (uint32_t i = 1; i <= 2500; ++i)
        in.Inject(i, i);
    // The held message still occupies its entry, so 1998 more fit in the ring of 2000.
    EXPECT_EQ(recorder.GetOverruns(), 502u);
    listener.SetHold(false);
    // 1 held and 1998 queued messages make 1999, numbered 0 to 1998; the other 2500 - 1998 = 502
    // are the overruns.
    listener.WaitFor(1999);
    recorder.Stop();
    const auto got = listener.Messages();
    ASSERT_EQ(got.size(), 1999u);
    for (uint32_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].Message, i);
}

// The note editor's recording stops the recorder, removes itself and is destroyed while a keyboard
// keeps playing; nothing may reach a listener that is gone.
TEST_F(MidiInputTest, InputRacingTheEndOfARecordingReachesNoListenerThatIsGone)
{
    TMIDIRecorder recorder;
    recorder.SetDevice(1);
    // Atomic, as the keyboard thread reads it while this thread clears it.
    std::atomic<bool> playing{true};
    std::thread keyboard([&] {
        for (uint32_t i = 0; playing.load(); ++i)
            in.Inject(0x90 | ((i & 0x7F) << 8), i);
    });
    for (int round = 0; round < 200; ++round) {
        auto listener = std::make_unique<TCollector>();
        recorder.AddListener(listener.get());
        ASSERT_TRUE(recorder.Start());
        // Yields 0 to 6 times, so that the recording ends at varying points of the input.
        for (int spin = 0; spin < round % 7; ++spin)
            std::this_thread::yield();
        if (round % 2) {
            recorder.Stop();
            recorder.RemoveListener(listener.get());
        } else {
            // Removed while the recorder still runs: no call reaches it after the removal.
            recorder.RemoveListener(listener.get());
            // Destroyed while input still flows: RemoveListener must not return while a call into
            // this listener is running.
            listener.reset();
            recorder.Stop();
        }
        listener.reset();
    }
    // Must be cleared before the join, or the keyboard thread would not end.
    playing = false;
    keyboard.join();
    EXPECT_EQ(recorder.ListenerCount(), 0u);
}

} // namespace
