// Synthetic recordings for the recognition tests and benchmarks: harmonic notes, melodies, chords,
// noise, drum-like bursts and silence at 22050 Hz (notes also at other rates), made in code and
// written as 16-bit WAV files.
// Header-only and free of the test framework, so the benchmarks use the same fixtures.
#pragma once

#include "audio/Hwav.h"
#include "audio/WaveFileWriter.h"
#include "foundation/Ptr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarn::synth {

constexpr int Rate = 22050;

struct TNoteEvent {
    int Midi;      // MIDI note number
    double Start;  // seconds
    double Length; // seconds
    double Amplitude = 8000;
    double Cents = 0; // detune
};

inline double MidiFrequency(double midi, double cents = 0)
{
    return 440.0 * std::pow(2.0, (midi - 69 + cents / 100.0) / 12.0);
}

// Amplitudes A / h of harmonics h = 1..count.
inline std::vector<double> FallingPartials(int count)
{
    std::vector<double> out;
    for (int h = 1; h <= count; ++h)
        out.push_back(1.0 / h);
    return out;
}

// Adds a note with the given harmonic amplitudes (relative to the note's amplitude), a 5 ms attack and
// a 20 ms release, to a mix of `rate` samples per second.
inline void AddNote(std::vector<double>& mix, const TNoteEvent& note, const std::vector<double>& partials,
                    int rate = Rate)
{
    const int harmonics = int(partials.size());
    const double f = MidiFrequency(note.Midi, note.Cents);
    const std::size_t first = std::size_t(note.Start * rate);
    const std::size_t count = std::size_t(note.Length * rate);
    const double attack = 0.005 * rate;
    const double release = 0.020 * rate;
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
        const double t = double(i);
        double envelope = std::min(1.0, t / attack);
        envelope = std::min(envelope, (double(count) - t) / release);
        double v = 0;
        for (int h = 1; h <= harmonics; ++h) {
            if (f * h >= rate / 2.0)
                break;
            v += std::sin(2 * std::numbers::pi * f * h * t / rate) * partials[std::size_t(h - 1)];
        }
        mix[first + i] += note.Amplitude * envelope * v;
    }
}

inline std::vector<std::int16_t> ToPcm(const std::vector<double>& mix)
{
    std::vector<std::int16_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i)
        out[i] = std::int16_t(std::lround(std::clamp(mix[i], -32768.0, 32767.0)));
    return out;
}

inline std::vector<std::int16_t> Render(const std::vector<TNoteEvent>& notes, double seconds,
                                        const std::vector<double>& partials)
{
    std::vector<double> mix(std::size_t(seconds * Rate), 0.0);
    for (const TNoteEvent& note : notes)
        AddNote(mix, note, partials);
    return ToPcm(mix);
}

inline std::vector<std::int16_t> Render(const std::vector<TNoteEvent>& notes, double seconds, int harmonics = 6)
{
    return Render(notes, seconds, FallingPartials(harmonics));
}

// A melody of notes of 0.25..0.6 s over two octaves from MIDI 48, one after another, for `seconds`.
inline std::vector<TNoteEvent> MelodyEvents(double seconds, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::vector<TNoteEvent> notes;
    const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    for (double t = 0.05; t < seconds - 0.7;) {
        const int step = int(rng() % 14);
        const double length = 0.25 + 0.05 * double(rng() % 8);
        notes.push_back({48 + 12 * (step / 7) + scale[step % 7], t, length});
        t += length + 0.05;
    }
    return notes;
}

// Three-note chords of 0.5..1 s.
inline std::vector<TNoteEvent> ChordEvents(double seconds, unsigned seed = 2)
{
    std::mt19937 rng(seed);
    std::vector<TNoteEvent> notes;
    for (double t = 0.05; t < seconds - 1.1;) {
        const int root = 45 + int(rng() % 12);
        const double length = 0.5 + 0.1 * double(rng() % 6);
        const bool minor = rng() % 2;
        for (int interval : {0, minor ? 3 : 4, 7})
            notes.push_back({root + interval, t, length, 6000});
        t += length + 0.05;
    }
    return notes;
}

inline std::vector<std::int16_t> Noise(double seconds, double amplitude = 4000, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, amplitude);
    std::vector<double> mix(std::size_t(seconds * Rate));
    for (double& v : mix)
        v = dist(rng);
    return ToPcm(mix);
}

// Drum-like hits every `interval` seconds. Low hits are kicks: a 3 ms click over a decaying 60 Hz body.
// High hits are decaying bursts of differentiated (bright) noise.
inline std::vector<std::int16_t> DrumBursts(double seconds, double interval, bool low, unsigned seed = 4)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, 1.0);
    std::vector<double> mix(std::size_t(seconds * Rate), 0.0);
    for (double t = 0.1; t < seconds - 0.2; t += interval) {
        const std::size_t first = std::size_t(t * Rate);
        double previous = 0;
        for (std::size_t i = 0; i < std::size_t(0.15 * Rate) && first + i < mix.size(); ++i) {
            const double x = dist(rng);
            double y;
            if (low) {
                y = 20000 * std::exp(-double(i) / (0.06 * Rate)) *
                    std::sin(2 * std::numbers::pi * 60.0 * double(i) / Rate);
                if (i < std::size_t(0.003 * Rate))
                    y += 6000 * x;
            } else {
                y = 8000 * std::exp(-double(i) / (0.03 * Rate)) * (x - previous);
                previous = x;
            }
            mix[first + i] += y;
        }
    }
    return ToPcm(mix);
}

inline std::vector<std::int16_t> Silence(double seconds)
{
    return std::vector<std::int16_t>(std::size_t(seconds * Rate), 0);
}

// `samples` holds `channels` interleaved channels at `rate` frames per second.
inline void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate = Rate,
                     int channels = 1)
{
    TWaveFileWriter writer;
    if (!writer.Open(path.c_str(), unsigned(rate), static_cast<unsigned short>(channels), 16))
        throw std::runtime_error("cannot write " + path);
    const std::size_t chunk = 1 << 16;
    for (std::size_t i = 0; i < samples.size(); i += chunk) {
        const std::size_t n = std::min(chunk, samples.size() - i);
        if (!writer.Write(samples.data() + i, unsigned(n * sizeof(std::int16_t))))
            throw std::runtime_error("cannot write " + path);
    }
    writer.Close();
}

// An audio source over the samples, written to `path` first; the whole file is selected.
inline TPtr<hwav> OpenSamples(const std::string& path, const std::vector<std::int16_t>& samples)
{
    WriteWav(path, samples);
    auto source = TPtr<hwav>::New(Rate);
    if (source->Open(path) != hwav::OpenOk)
        throw std::runtime_error("cannot open " + path);
    return source;
}

} // namespace zarn::synth
