// Writes the example recordings of the "Samples" folder beside the program: short pieces of our own,
// played offline by the built-in General MIDI synthesizer (no audio output is opened) and stored as
// 22050 Hz mono 16-bit WAV files, the rate the recognition works at.
// Usage: makesamples [folder]   (default: data/Samples)
#include "audio/WaveFileWriter.h"
#include "platform/Synth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned OutputRate = 22050;

struct TNote {
    int StartMs;
    int LengthMs;
    int Key; // MIDI note number
    int Velocity;
};

struct TPiece {
    const char* FileName;
    int Program; // General MIDI programme, 0-based
    int LengthMs;
    std::vector<TNote> Notes;
};

// The pieces: a scale, a little tune and a few chords, each about three seconds.
std::vector<TPiece> Pieces()
{
    std::vector<TPiece> pieces;
    TPiece scale{"Piano Scale.wav", 0, 3000, {}};
    const int steps[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i)
        scale.Notes.push_back({i * 320, 300, steps[i], 100});
    pieces.push_back(scale);

    TPiece tune{"Flute Melody.wav", 73, 3200, {}};
    const int melody[][2] = {{67, 1}, {69, 1}, {71, 2}, {74, 1}, {72, 1}, {71, 2}, {69, 1}, {67, 3}};
    int at = 0;
    for (const auto& [key, beats] : melody) {
        tune.Notes.push_back({at, beats * 250 - 20, key, 96});
        at += beats * 250;
    }
    pieces.push_back(tune);

    TPiece chords{"Piano Chords.wav", 0, 3000, {}};
    const int triads[][3] = {{48, 52, 55}, {53, 57, 60}, {55, 59, 62}, {48, 52, 55}};
    for (int i = 0; i < 4; ++i)
        for (int key : triads[i])
            chords.Notes.push_back({i * 650, 600, key, 90});
    pieces.push_back(chords);
    return pieces;
}

struct TEvent {
    int TimeMs;
    std::uint32_t Message;
};

// Renders the piece at the synthesizer's rate and returns it as mono samples at OutputRate.
std::vector<std::int16_t> Render(TSynth& synth, const TPiece& piece)
{
    std::vector<TEvent> events;
    for (const TNote& note : piece.Notes) {
        events.push_back({note.StartMs, 0x90u | unsigned(note.Key) << 8 | unsigned(note.Velocity) << 16});
        events.push_back({note.StartMs + note.LengthMs, 0x80u | unsigned(note.Key) << 8});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TEvent& a, const TEvent& b) { return a.TimeMs < b.TimeMs; });

    synth.Reset();
    synth.SendShort(0xC0u | unsigned(piece.Program) << 8);
    const int rate = synth.SampleRate();
    const auto frameAt = [rate](int ms) { return static_cast<long>(ms) * rate / 1000; };
    const long total = frameAt(piece.LengthMs);
    std::vector<std::int16_t> stereo(static_cast<std::size_t>(total) * 2);
    long done = 0;
    std::size_t next = 0;
    while (done < total) {
        while (next < events.size() && frameAt(events[next].TimeMs) <= done)
            synth.SendShort(events[next++].Message);
        long until = next < events.size() ? std::min(total, frameAt(events[next].TimeMs)) : total;
        until = std::max(until, done + 1);
        synth.Render(stereo.data() + done * 2, static_cast<int>(until - done));
        done = until;
    }

    // Mono, then the output rate by linear interpolation.
    std::vector<std::int16_t> mono;
    const long outFrames = static_cast<long>(static_cast<long long>(total) * OutputRate / rate);
    mono.reserve(static_cast<std::size_t>(outFrames));
    for (long i = 0; i < outFrames; ++i) {
        const double source = double(i) * rate / OutputRate;
        const long a = std::min(static_cast<long>(source), total - 1);
        const long b = std::min(a + 1, total - 1);
        const double t = source - a;
        const double left = stereo[a * 2] * (1 - t) + stereo[b * 2] * t;
        const double right = stereo[a * 2 + 1] * (1 - t) + stereo[b * 2 + 1] * t;
        mono.push_back(static_cast<std::int16_t>(std::clamp((left + right) / 2, -32768.0, 32767.0)));
    }
    // Bring the loudest sample to about -4 dB, the level of a well-set recording.
    int peak = 1;
    for (std::int16_t sample : mono)
        peak = std::max(peak, std::abs(int(sample)));
    const double gain = 20000.0 / peak;
    for (auto& sample : mono)
        sample = static_cast<std::int16_t>(std::clamp(sample * gain, -32768.0, 32767.0));
    // Fade out the last 50 ms so that the piece does not end with a click.
    const long fade = std::min<long>(OutputRate / 20, static_cast<long>(mono.size()));
    for (long i = 0; i < fade; ++i) {
        auto& sample = mono[mono.size() - 1 - i];
        sample = static_cast<std::int16_t>(sample * double(i) / fade);
    }
    return mono;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "data/Samples";
    setenv("ZARN_SYNTH_AUDIO", "none", 1);
    TSynth synth;
    if (!synth.HasSoundFont()) {
        std::fprintf(stderr, "No SoundFont at %s\n", TSynth::SoundFontPath().c_str());
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const TPiece& piece : Pieces()) {
        const std::vector<std::int16_t> samples = Render(synth, piece);
        const std::string path = (folder / piece.FileName).string();
        TWaveFileWriter writer;
        const bool written = writer.Open(path.c_str(), OutputRate, 1, 16) &&
            writer.Write(samples.data(), static_cast<unsigned>(samples.size() * 2));
        writer.Close();
        if (!written) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(),
                         writer.GetErrorText() ? writer.GetErrorText() : "not written");
            return 1;
        }
        std::printf("%s written (%zu samples)\n", path.c_str(), samples.size());
    }
    return 0;
}
