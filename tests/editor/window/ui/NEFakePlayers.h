// Players for the note editor's playback in tests: they start whatever they are given, count loads
// and stops, and stand at a time in ms the test sets. No audio window.
#pragma once

#include "editor/window/NEPlayback.h"

namespace zarn::test {

class TFakePlayers : public INEPlaybackBackend {
public:
    int64_t Ms = 0;
    int Loads = 0, Stops = 0;
    void LoadNotes(const TNotes&, int, int64_t, int64_t) override { ++Loads; }
    void ResumeMidi(ITimeManager*) override {}
    void StopMidi() override { ++Stops; }
    int64_t GetMidiPositionMs() override { return Ms; }
    bool FindAudioWindow(bool) override { return false; }
    void SelectAudioRangeAndPause(int32_t, int32_t) override {}
    void PlayAudio() override {}
    void StopAudio() override {}
    bool IsAudioPlaying() override { return false; }
    int32_t GetAudioPosition() override { return 0; }
};

} // namespace zarn::test
