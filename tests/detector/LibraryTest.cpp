// The library's boundary: the exports, object creation and deletion, buffers and the handler.
#include "tests/detector/AmbrelLibrary.h"

#include <cstdio>
#include <set>
#include <string>

using namespace zarn::test;

namespace {

// Checks the built library from the caller's side: its symbol table and object creation first,
// then detectors fed with silence or tones. The detector tests push 16-bit samples in and read
// back the frames this handler counted or the detector's result arrays. Each of them makes its own
// detector, so no analysis state passes between tests.
class CountingHandler : public INoteHandler {
public:
    void Attach(INoteDetectorIface*) override {}
    void OnFrame() override { ++Frames; }
    int Frames = 0;
};

} // namespace

TEST(AmbrelExports, TheLibraryExportsExactlyTheFourFunctions)
{
    AmbrelLibrary& lib = AmbrelLibrary::Get();
    EXPECT_NE(lib.GetSensors, nullptr);
    EXPECT_NE(lib.DeleteSensors, nullptr);
    EXPECT_NE(lib.GetAdvanced, nullptr);
    EXPECT_NE(lib.DeleteAdvanced, nullptr);

    // Everything else stays inside the library.
    std::FILE* nm = popen("nm -D --defined-only " AMBREL_LIBRARY_PATH, "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::string s(line);
        s.erase(s.find_last_not_of("\r\n") + 1);
        // nm ends each line with the name, as in "0000000000001139 T getSensorsObject". Without a
        // space npos + 1 is 0 and the whole line is taken.
        const auto space = s.rfind(' ');
        symbols.insert(s.substr(space + 1));
    }
    // A failed nm would leave the set empty or partial; its exit status tells that apart from a
    // wrong export list.
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(symbols,
              (std::set<std::string>{"getSensorsObject", "deleteSensorsObject", "getAdvancedSensorsObject",
                                     "deleteAdvancedSensorsObject"}));
}

TEST(AmbrelExports, BandCountsAndNullDeletion)
{
    AmbrelLibrary& lib = AmbrelLibrary::Get();
    auto advanced = lib.MakeAdvanced(22050, 45, 10);
    ASSERT_TRUE(advanced);
    // Ten bands were asked for and 49 are reported, so loops over the result arrays need
    // GetBandCount() as their bound.
    EXPECT_EQ(advanced->GetBandCount(), 49);
    EXPECT_EQ(advanced->GetA4Band(), 45);
    EXPECT_EQ(advanced->GetSampleRate(), 22050);

    auto sensors = lib.MakeSensors(22050, 45, 10);
    ASSERT_TRUE(sensors);
    EXPECT_FLOAT_EQ(sensors->GetBandWidth(), 3.0f);
    EXPECT_FLOAT_EQ(sensors->GetTuning(), 0.0f);

    // An empty bank is allowed; a negative count makes nothing.
    EXPECT_TRUE(lib.MakeSensors(22050, 45, 0));
    EXPECT_EQ(lib.GetSensors(22050, 45, -1), nullptr);

    lib.DeleteSensors(nullptr);
    lib.DeleteAdvanced(nullptr);
}

TEST(AmbrelDetector, ProcessBufferTakesWholeSamplesOnly)
{
    AmbrelLibrary& lib = AmbrelLibrary::Get();
    auto det = lib.MakeAdvanced();
    CountingHandler handler;
    det->SetNoteHandler(&handler);
    EXPECT_EQ(det->GetNoteHandler(), &handler);

    const std::vector<std::int16_t> silence(1000, 0);
    // 0 and 1 bytes are no sample; 439 bytes are 219 samples: no frame yet.
    det->ProcessBuffer(silence.data(), 0);
    det->ProcessBuffer(silence.data(), 1);
    // The calls add up to 0 + 0 + 219 samples. Were the single byte carried over, 1 + 439 bytes
    // would make 220 samples and end a frame here.
    det->ProcessBuffer(silence.data(), 439);
    EXPECT_EQ(handler.Frames, 0);
    // The 220th sample ends the first frame; the odd byte before it was not taken as a sample.
    det->ProcessBuffer(silence.data(), 2);
    EXPECT_EQ(handler.Frames, 1);
}

TEST(AmbrelDetector, BuffersAndSamplesGiveTheSameAnalysis)
{
    AmbrelLibrary& lib = AmbrelLibrary::Get();
    auto a = lib.MakeAdvanced();
    auto b = lib.MakeAdvanced();
    const auto tone = Tone({{440.0, 8000.0}, {660.0, 3000.0}}, 0.3);
    a->ProcessBuffer(tone.data(), static_cast<unsigned>(tone.size() * 2));
    for (std::int16_t s : tone)
        b->ProcessSample(s);
    for (int j = 0; j < a->GetBandCount(); ++j) {
        // Compared exactly: both roads must do the same float arithmetic in the same order.
        EXPECT_EQ(a->GetBandEnergies()[j], b->GetBandEnergies()[j]) << j;
        EXPECT_EQ(a->GetNoteLevels()[j], b->GetNoteLevels()[j]) << j;
        EXPECT_EQ(a->GetNoteFlags()[j], b->GetNoteFlags()[j]) << j;
    }
}

TEST(AmbrelDetector, ResultArraysKeepTheirAddressAndChangeWithoutAHandler)
{
    AmbrelLibrary& lib = AmbrelLibrary::Get();
    auto det = lib.MakeAdvanced();
    // Fetched once, before any sample; the last checks read through these same pointers.
    const bool* flags = det->GetNoteFlags();
    const float* levels = det->GetNoteLevels();
    const float* energies = det->GetBandEnergies();

    const auto tone = Tone({{440.0, 8000.0}}, 0.2);
    det->ProcessBuffer(tone.data(), static_cast<unsigned>(tone.size() * 2));
    det->SetSampleRate(44100);
    det->ProcessBuffer(tone.data(), static_cast<unsigned>(tone.size() * 2));
    EXPECT_EQ(det->GetNoteFlags(), flags);
    EXPECT_EQ(det->GetNoteLevels(), levels);
    EXPECT_EQ(det->GetBandEnergies(), energies);

    // At 44100 Hz the tone's samples count as 880 Hz, 12 bands up, so band 45 is checked at 22050.
    det->SetSampleRate(22050);
    det->ProcessBuffer(tone.data(), static_cast<unsigned>(tone.size() * 2));
    EXPECT_TRUE(flags[45]);
    EXPECT_GT(levels[45], 0.0f);
}
