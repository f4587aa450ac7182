// The transcriptions of a few generated pieces and of the example recordings, pinned byte for byte:
// whatever is done to make the road faster, the MIDI files it writes must stay the same. The expected
// hashes were taken from the transcribe tool before the road was optimised; a change that moves one
// of them changes a result and needs a reason of its own.
#include "foundation/AlgData.h"
#include "recognition/Conversion.h"
#include "recognition/Transcribe.h"
#include "tests/recognition/IdentityPieces.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace zarn::test;

namespace {

struct TPinned {
    // "KIND-SECONDS" of a generated 22050 Hz mono piece, "KIND-SECONDS-RATE-CHANNELS" of one at another
    // rate or in two channels, or a file below data/Samples
    const char* Input;
    int Method;        // 0: the default settings (tuning detection, Euclid, key), else Pitch.Method
    std::size_t Size;
    std::uint64_t Hash;
};

const TPinned Pinned[] = {
    {"poly-8", 0, 625, 0x9edc58b3857107beull},           {"poly-8", 3, 815, 0xf7553aa7dc7ecdb9ull},
    {"detuned-8", 0, 628, 0x1e1783dde359a66full},        {"detuned-8", 3, 830, 0xf412da3445ff2af9ull},
    {"hiss-8", 0, 766, 0x4f076750c6d9110full},           {"hiss-8", 3, 1146, 0xadcd5eedfbbf6ee7ull},
    {"gaps-8", 0, 181, 0x6f3c7ab089a62783ull},           {"gaps-8", 3, 252, 0x72e234574560e6ceull},
    {"poly-8-44100-2", 0, 625, 0x567fcdd05448ab0dull},   {"poly-8-44100-2", 3, 791, 0xce18d4cbf9304034ull},
    {"hiss-8-48000-2", 0, 764, 0xa262c11f16b1f26cull},   {"hiss-8-48000-2", 3, 1106, 0x594030cfe5f7ff82ull},
    {"Piano Scale.wav", 0, 261, 0x79bf3cbf7f4f90e5ull},  {"Piano Scale.wav", 3, 491, 0x8e4011bb930b5dd4ull},
    {"Flute Melody.wav", 0, 165, 0x603991d8ed89c543ull}, {"Flute Melody.wav", 3, 175, 0xc2b89364eabc824cull},
    {"Piano Chords.wav", 0, 384, 0xc543592c4788bb0full}, {"Piano Chords.wav", 3, 407, 0x48d9f82f1101079dull},
};

class TranscriptionIdentityTest : public TempDirTest {
protected:
    TranscriptionIdentityTest() : Saved(*GetAlgData()) {}
    ~TranscriptionIdentityTest() override
    {
        *GetAlgData() = Saved;
        ReleaseConversionState();
    }

    std::string Input(const std::string& name)
    {
        if (name.find(".wav") != std::string::npos)
            return std::string(ZARN_SOURCE_DIR) + "/data/Samples/" + name;
        std::vector<std::string> fields;
        std::stringstream parts(name);
        for (std::string field; std::getline(parts, field, '-');)
            fields.push_back(field);
        const int rate = fields.size() == 4 ? std::stoi(fields[2]) : zarn::synth::Rate;
        const int channels = fields.size() == 4 ? std::stoi(fields[3]) : 1;
        const std::string path = tmp.file(name + ".wav");
        zarn::synth::WriteWav(path, zarn::synth::IdentityRecording(fields[0], std::stoi(fields[1]), rate, channels), rate,
                              channels);
        return path;
    }

    halgdat Saved;
};

TEST_F(TranscriptionIdentityTest, MidiFilesStayByteIdentical)
{
    for (const TPinned& pinned : Pinned) {
        SCOPED_TRACE(std::string(pinned.Input) + " method " + std::to_string(pinned.Method));
        *GetAlgData() = Saved;
        const std::string out = tmp.file("out.mid");
        TranscribeToMidi({Input(pinned.Input), out, pinned.Method, ""});
        const std::vector<unsigned char> bytes = ReadFileBytes(out);
        EXPECT_EQ(bytes.size(), pinned.Size);
        EXPECT_EQ(zarn::synth::ContentHash(std::string(bytes.begin(), bytes.end())), pinned.Hash);
    }
}

} // namespace
