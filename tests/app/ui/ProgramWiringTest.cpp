// The document windows as the program wires them together: Sync Play between a real MIDI window
// and the real audio window, and the associated audio opened through the one-audio-window question.
#include "app/ui/ProgramWiring.h"
#include "app/WizardHooks.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "audio/WaveFileWriter.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "recognition/Conversion.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include <map>

namespace {

using namespace zarn::test;

class ProgramWiring : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        InstallAudioFileProbe();
        WireProgram();
        Start();
        GetGenData()->AskSaveWave = false;
        GetGenData()->AskSaveMIDI = false;
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        UnwireProgram();
    }

    std::string MakeWav(const std::string& name, unsigned frames)
    {
        const std::string path = files.file(name);
        TWaveFileWriter writer;
        EXPECT_TRUE(writer.Open(path.c_str(), 22050, 1, 16));
        std::vector<int16_t> samples = SineSamples(22050, 1, frames, 440.0);
        writer.Write(samples.data(), static_cast<unsigned>(samples.size() * sizeof(int16_t)));
        writer.Close();
        return path;
    }

    // Notes over the first second whose spectral data came from the audio file.
    static TPtr<TMidData> MidiOn(const std::string& audioPath)
    {
        auto data = TPtr<TMidData>::New();
        data->Name = "Song";
        data->Notes->AddNote(0, 11025, 40, 0, 3, 1, 1);
        data->Notes->AddNote(11025, 22050, 45, 0, 3, 1, 1);
        TPtr<TWavData> audio;
        TWavData::Open(audioPath, audio, false);
        TGSData::Create(MakeHSpectralMatrix(), audio, "", 0, 22050, data->GSData);
        return data;
    }

    int AudioWindowCount() const
    {
        int count = 0;
        for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
            count += qobject_cast<TWaveChild*>(sub->widget()) != nullptr;
        return count;
    }

    TVirtualWaveScope wave;
    TMidiTestEnvironment midi;
    TempDir files;
};

TEST_F(ProgramWiring, AMidiWindowThatGoesAfterSyncPlayLeavesNoListenerBehind)
{
    const std::string path = MakeWav("take.wav", 44100);
    OpenDocumentFile(path);
    Settle();
    TWaveChild* audio = GetWaveWindow();
    ASSERT_NE(audio, nullptr);
    TMIDIChild* window = OpenMidiDocument(MidiOn(path));
    Settle();

    window->PlaySyncSafe();
    ASSERT_TRUE(window->IsSync());
    window->Stop();
    QPointer<TMIDIChild> gone = window;
    window->parentWidget()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
    EXPECT_EQ(audio->GetListener(), nullptr);
    // Play All tells the listener the audio window had; there must be none of a window gone.
    audio->PlayAll();
    audio->Stop();
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Caption << ": " << boxes.Shown.front().Text;
}

TEST_F(ProgramWiring, OpeningTheAssociatedAudioAsksBeforeClosingTheAudioWindow)
{
    GetGenData()->AskClosePreviousWave = true;
    const std::string first = MakeWav("first.wav", 44100);
    const std::string second = MakeWav("second.wav", 44100);
    OpenDocumentFile(first);
    Settle();
    TMIDIChild* window = OpenMidiDocument(MidiOn(second));
    Settle();

    boxes.Answer(mrNo);
    window->doOpenSource->trigger();
    Settle();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("Only one Audio file may be opened at a time."), std::string::npos);
    EXPECT_EQ(AudioWindowCount(), 1);
    EXPECT_EQ(GetWaveWindow()->GetWavData()->FilePath, first);

    boxes.Answer(mrYes);
    window->doOpenSource->trigger();
    Settle();
    EXPECT_EQ(AudioWindowCount(), 1);
    ASSERT_NE(GetWaveWindow(), nullptr);
    EXPECT_EQ(GetWaveWindow()->GetWavData()->FilePath, second);
}

} // namespace
