// A fixture with the program's document windows, each opened as the user opens a file of its kind.
#pragma once

#include "app/ui/MIDIChild.h"
#include "audio/WaveFileWriter.h"
#include "editor/model/NEData.h"
#include "model/MidData.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::test {

// Builds on the shell fixture to give tests an open audio, MIDI or note editor window. The audio
// and note editor helpers write a small file to the temporary folder and open it by its path, then
// return whichever document window is active; the MIDI helper hands its data over in memory and
// returns the window it gets back. Each lets the program settle first.
class DocumentWindowsTest : public ShellTest {
public:
    TMDIChild* OpenAudio()
    {
        const std::string path = files.file("take.wav");
        TWaveFileWriter writer;
        EXPECT_TRUE(writer.Open(path.c_str(), 22050, 1, 16));
        std::vector<int16_t> samples = SineSamples(22050, 1, 22050, 440.0);
        // The length is in bytes: one second of mono 16-bit sound is 22050 samples, so 44100
        // bytes.
        writer.Write(samples.data(), static_cast<unsigned>(samples.size() * sizeof(int16_t)));
        // The writer has to finish with the file before the program opens it by path.
        writer.Close();
        OpenDocumentFile(path);
        Settle();
        return form->GetActiveDocumentWindow();
    }
    TMDIChild* OpenMidi()
    {
        auto data = TPtr<TMidData>::New();
        data->Name = "Song";
        data->Notes->AddNote(0, 22050, 40, 0, 3, 1, 1);
        TMIDIChild* window = OpenMidiDocument(data);
        Settle();
        return window;
    }
    TMDIChild* OpenNoteEditor()
    {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
        const std::string path = files.file("take.zne");
        CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take")->SaveToFile(path);
        OpenDocumentFile(path);
        Settle();
        return form->GetActiveDocumentWindow();
    }

protected:
    TVirtualWaveScope wave;
    TempDir files;
};

} // namespace zarn::test
