// rtreplay WAV [OUT.mid] [ROW]
//
// Developer tool: feeds any audio file through the real-time engine as if it came from the wave
// input (the virtual capture backend), prints the note-on and note-off messages that reach the MIDI
// output (the recording test backend), and writes the recording, converted to notes, as a MIDI file.
// ROW is the algorithm: 0 "Polyphonic - Sensors", 1 "Monophonic - Correlators" (default),
// 2 "Monophonic - Sensors".
#include "audio/MidiOut.h"
#include "audio/WaveReader.h"
#include "foundation/Streams.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"
#include "platform/MidiDevices.h"
#include "platform/Paths.h"
#include "platform/VirtualWaveDevices.h"
#include "realtime/RealTimeZarn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

int Replay(int argc, char** argv, TVirtualWaveBackend* backend, TTestMidiOutBackend& midi)
{
    const int row = argc >= 4 ? std::clamp(std::atoi(argv[3]), 0, 2) : 1;
    TRealTimeZarn engine;
    int weights[84];
    std::fill(std::begin(weights), std::end(weights), 1000);
    if (!SetupRealTimeAlgorithm(engine, row, TRealTimeSliders{}, weights)) {
        std::fprintf(stderr, "%s\n", engine.GetErrorText().c_str());
        return 1;
    }
    const unsigned rate = engine.GetWaveRecorder().GetSampleRate();

    TWaveReader reader;
    if (!reader.Open(argv[1]) || !reader.SetFormat(rate, 1, 16)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reader.GetErrorText().c_str());
        return 1;
    }
    std::vector<int16_t> samples(reader.GetLength());
    samples.resize(reader.Read(samples.data(), static_cast<unsigned>(samples.size())));
    // A little silence after the end lets the last notes fall.
    samples.insert(samples.end(), rate / 10, 0);
    backend->Generator = [&](uint64_t frame, unsigned) { return frame < samples.size() ? samples[frame] : 0; };
    backend->InputFrameLimit = samples.size();

    if (!engine.StartMidiOut() || !engine.Start()) {
        std::fprintf(stderr, "%s\n", engine.GetErrorText().c_str());
        return 1;
    }
    engine.ClearRecording();
    engine.ResetClock();
    engine.StartRecording(false);
    const int64_t last = static_cast<int64_t>(samples.size()) - rate / 100;
    for (;;) {
        engine.GetRecorder().Lock();
        const bool done = engine.GetRecorder().SampleClock >= last;
        engine.GetRecorder().Unlock();
        if (done)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine.StopRecording();
    engine.Stop();
    engine.StopOutputs();

    for (uint32_t m : midi.Messages())
        if ((m & 0xE0) == 0x80)
            std::printf("%s %3u\n", (m & 0xF0) == 0x90 ? "on " : "off", (m >> 8) & 0x7F);

    TNotes notes;
    engine.RecordingToNotes(notes);
    std::printf("%zu notes, %.2f s recorded at %u Hz\n", notes.GetNoteCount(),
                static_cast<double>(engine.GetRecordingTime()) / rate, rate);
    if (argc >= 3) {
        TByteVector bytes;
        TMemStream stream(bytes);
        WriteNotesAsMidi(notes, stream);
        std::string error;
        if (!SaveFileAtomically(argv[2], bytes.data(), bytes.size(), &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        std::printf("wrote %s\n", argv[2]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WAV [OUT.mid] [ROW]\n", argv[0]);
        return 2;
    }
    auto backend = std::make_shared<TVirtualWaveBackend>();
    SetWaveBackend(backend);
    TTestMidiOutBackend midi;
    SetMidiOutBackend(&midi);
    // The engine (and its MIDI output) is gone before the backends are.
    const int result = Replay(argc, argv, backend.get(), midi);
    GetMidiOutManager().Shutdown();
    SetMidiOutBackend(nullptr);
    return result;
}
