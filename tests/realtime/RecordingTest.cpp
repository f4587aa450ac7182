#include "realtime/NoteRecorder.h"
#include "realtime/RTRecording.h"

#include "model/Notes.h"
#include "tests/realtime/FakeDetector.h"

#include <gtest/gtest.h>

using namespace zarn::test;

namespace {

struct TRecordingRig {
    TFakeDetector Detector{84, 44100, 0};
    TNoteRecorder Recorder;
    TRTRecording* Recording = new TRTRecording();
    TRecordingRig(int64_t minLength = 0, int64_t minGap = 0)
    {
        Recorder.Attach(&Detector);
        Detector.SetNoteHandler(&Recorder);
        Recorder.Running = true;
        Recorder.MinNoteLength = minLength;
        Recorder.MinNoteGap = minGap;
        Recorder.AddFirstNoteListener(Recording);
        Recording->Start();
    }
    // One frame is 441 samples.
    void Frames(int count, std::vector<int> on, float level = 1.0f)
    {
        for (int i = 0; i < count; ++i)
            Detector.Frame(on, level);
    }
    std::vector<std::pair<int64_t, uint32_t>> Messages()
    {
        std::vector<std::pair<int64_t, uint32_t>> out;
        for (const auto& m : Recording->GetMessages())
            out.emplace_back(m.Time, m.Message);
        return out;
    }
};

using TMessages = std::vector<std::pair<int64_t, uint32_t>>;

struct TNoteRow {
    uint32_t Begin, End;
    int Pitch, Level, Track, Channel;
    bool operator==(const TNoteRow&) const = default;
};

std::vector<TNoteRow> Rows(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    std::vector<TNoteRow> rows;
    for (const auto* n : all)
        rows.push_back({n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Level, n->GetTrack(), n->Channel});
    return rows;
}

} // namespace

TEST(RTRecording, GatesShortNotesAndBridgesGaps)
{
    // Minimum length 882 samples (two frames): a note of exactly two frames is dropped, three remain.
    TRecordingRig rig(882, 441);
    rig.Frames(1, {});
    rig.Frames(2, {10});
    rig.Frames(1, {});
    rig.Frames(3, {20});
    rig.Frames(1, {});         // released at 8 * 441
    rig.Frames(2, {20});       // re-onset one frame later: within the gap, bridged
    rig.Frames(3, {});         // released
    rig.Frames(4, {20}, 0.5f); // re-onset 3 frames later: a new note
    rig.Recording->Stop();     // still sounding: ends at the stop, not latency-corrected
    const TMessages expected = {
        {0, 0xC0}, {5 * 441, 0x642C90}, {11 * 441, 0x2C80}, {14 * 441, 0x542C90}, {17 * 441, 0x2C80},
    };
    EXPECT_EQ(rig.Messages(), expected);
}

TEST(RTRecording, ScalesVelocitiesByTheFourthRootOfTheLevel)
{
    TRecordingRig rig;
    rig.Frames(2, {30}, 1.0f);
    rig.Frames(2, {31}, 1.0f / 16);
    rig.Frames(2, {32}, 0.0f);
    rig.Recording->Stop();
    std::vector<int> velocities;
    for (const auto& [t, m] : rig.Messages())
        if ((m & 0xF0) == 0x90)
            velocities.push_back(static_cast<int>(m >> 16));
    ASSERT_EQ(velocities.size(), 3u);
    EXPECT_GE(velocities[0], 99);
    EXPECT_LE(velocities[0], 100);
    EXPECT_NEAR(velocities[1], 50, 1);
    EXPECT_EQ(velocities[2], 0);
}

TEST(RTRecording, KeepsItsTimeLineOverStopsAndAcrossAClockReset)
{
    TRecordingRig rig;
    rig.Frames(2, {40});
    rig.Recording->Stop(); // note 0 .. 882
    rig.Frames(2, {});
    rig.Recording->Start(); // the time line continues: 4 frames in
    EXPECT_EQ(rig.Recording->Elapsed(), 4 * 441);
    rig.Recording->Stop();
    // A detector change sets the clock back and may change the rate: the time line carries over.
    TFakeDetector slower(84, 22050, 0);
    rig.Recorder.Attach(&slower);
    slower.SetNoteHandler(&rig.Recorder);
    rig.Recording->Start();
    EXPECT_EQ(rig.Recording->GetRate(), 22050);
    EXPECT_EQ(rig.Recording->Elapsed(), 2 * 441); // 4 frames of 441 at 44100 = 882 at 22050
    slower.Frame({40});
    slower.Frame({40});
    rig.Recording->Stop();
    for (const auto& [t, m] : rig.Messages())
        EXPECT_GE(t, 0);
    EXPECT_EQ(rig.Messages()[1], (std::pair<int64_t, uint32_t>{220, 0x644090}));
    EXPECT_EQ(rig.Messages()[2], (std::pair<int64_t, uint32_t>{441, 0x4080}));
    EXPECT_EQ(rig.Messages().back(), (std::pair<int64_t, uint32_t>{882 + 2 * 220, 0x4080}));
}

TEST(MessagesToNotes, ConvertsOrdersAndScalesTimes)
{
    // At 44100 Hz: times halve. Equal times: program change, then note-on, then note-off.
    const TMidiMessageArray messages = {
        {200, 0x4580},
        {100, 0x644590},
        {200, 0x7F4590},
        {0, 0x05C0},
        {400, 0x4580},
        {300, 0x503C90}, // never ended: no note
        {50, 0x010C90},
        {60, 0x0C80}, // note 12: below the lowest band, dropped
        {-10, 0x640090 | (24 << 8)},
        {10, 0x1880}, // a negative time counts as 0
    };
    TNotes notes;
    MessagesToNotes(messages, notes, 1, 44100);
    const std::vector<TNoteRow> expected = {
        {0, 5, 0, -624, 1, 1},
        {50, 100, 45, -624, 1, 1},
        {100, 100, 45, 0, 1, 1}, // a note-on comes before a note-off of the same instant
    };
    EXPECT_EQ(Rows(notes), expected);
    TNote* first = nullptr;
    TNoteArray all;
    notes.GetAllNotes(all);
    first = all[1];
    EXPECT_EQ(first->Patch, 5);

    // Beyond the range of note times: dropped, not wrapped.
    TNotes far;
    MessagesToNotes(
        {{0, 0x644590}, {int64_t{1} << 33, 0x4580}, {int64_t{1} << 33, 0x644790}, {(int64_t{1} << 33) + 10, 0x4780}},
        far, 1, 22050);
    EXPECT_EQ(Rows(far), (std::vector<TNoteRow>{}));

    TNotes none;
    MessagesToNotes({{0, 0xC0}, {10, 0x4580}}, none, 1, 22050);
    MessagesToNotes(messages, none, 1, 0);
    EXPECT_EQ(none.GetNoteCount(), 0u);
}

TEST(MessagesToNotes, SpreadsVelocityLayersOverTracks)
{
    TMidiMessageArray messages;
    for (int v : {100, 50, 1})
        messages.push_back({v * 10, 0x90u | (60u << 8) | (static_cast<uint32_t>(v) << 16)}),
            messages.push_back({v * 10 + 5, 0x80u | (60u << 8)});
    TNotes notes;
    MessagesToNoteLayers(messages, notes, 9, 22050);
    std::vector<int> tracks;
    for (const auto& row : Rows(notes))
        tracks.push_back(row.Track);
    EXPECT_EQ(tracks, (std::vector<int>{9, 5, 1})); // velocity 1, 50, 100 by time
    EXPECT_EQ(Rows(notes)[0].Level, -2911);

    TNotes silent;
    MessagesToNoteLayers({{0, 0x3C90}, {5, 0x3C80}}, silent, 9, 22050);
    EXPECT_EQ(Rows(silent).at(0).Track, 1);
}
