// The main window's real-time command as the program wires it: the real-time plug-in is the second
// built-in plug-in, and a recording made in the real-time window opens as a MIDI window "RealTime".
#include "app/ui/MIDIChild.h"
#include "tests/support/ModalGuard.h"
#include "app/ui/ProgramWiring.h"
#include "foundation/Plugins.h"
#include "model/MidData.h"
#include "realtime/ui/FormRealTime.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/realtime/TwoNotesWave.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace zarn::test;

// The test backends outlive the main window, which the fixture closes in TearDown.
class RealTimeCommand : public ShellTest {
protected:
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    std::vector<int16_t> samples = ThroughWaveFile(TwoNotes(22050), 44100);
};

TEST_F(RealTimeCommand, ARecordingOpensAsAMidiWindowNamedRealTime)
{
    (*wave).Generator = [this](std::uint64_t frame, unsigned) { return frame < samples.size() ? samples[frame] : 0; };
    (*wave).InputFrameLimit = 0;

    WireProgramWithoutWizard();
    TMainForm& main = Start();
    ASSERT_GE(GetAllPluginData().GetPluginCount(), 3);
    EXPECT_EQ(GetAllPluginData().GetPlugin(1)->GetName(), "Real Time Converter");
    TRealTimePlugin& plugin = GetRealTimePlugin();
    ASSERT_NE(plugin.GetForm(), nullptr);
    plugin.GetRealTimeState() = TRealTimeState{};
    plugin.GetRealTimeState().Algorithm = "Monophonic - Correlators";

    bool recorded = false;
    QTimer::singleShot(0, [&] {
        ProcessEventsUntil([] { return QApplication::activeModalWidget() != nullptr; });
        TFormRealTime& window = *plugin.GetForm();
        window.doRecord->trigger();
        (*wave).InputFrameLimit = samples.size();
        recorded = WaitForRecorderClock(window.GetEngine(), static_cast<int64_t>(samples.size()) - 441);
        window.DoneBtn->click();
    });
    {
        zarn::test::TArrangedModal arranged("FormRealTime");
        GetShellCommands().StartRealTimeRecognition();
    }
    QApplication::processEvents();

    ASSERT_TRUE(recorded);
    auto* window = qobject_cast<TMIDIChild*>(main.GetActiveDocumentWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetMidData()->Name, "RealTime");
    EXPECT_EQ(window->GetMidData()->Notes->GetNoteCount(), 2u);
    EXPECT_TRUE(boxes.Shown.empty());
    plugin.Attach(nullptr);
}

} // namespace
