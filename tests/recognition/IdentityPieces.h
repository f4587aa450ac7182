// Generated pieces whose transcriptions are pinned: the identity test and the whole-road benchmark run
// the conversion on them and compare the MIDI files written with the bytes recorded when they were
// made, so that a change meant to make the road faster cannot change a result unnoticed.
// Header-only and free of the test framework, like SyntheticMusic.h.
#pragma once

#include "tests/recognition/SyntheticMusic.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarn::synth {

// The kinds of piece:
// "poly"    three-note chords with a melody an octave above (the conversion benchmark's recording);
// "detuned" a melody over chords, all 27 cents sharp, with eight partials (tuning detection finds it);
// "hiss"    the poly piece over quiet noise, with bright partials and louder accents;
// "gaps"    a melody with rests between phrases that ends in two seconds of silence.
//
// Rendered at `rate` frames per second in one or two channels (interleaved). In two channels the notes
// below middle C lean left and the others right, and the hiss is drawn for each channel in turn.
inline std::vector<std::int16_t> IdentityRecording(const std::string& kind, double seconds, int rate, int channels)
{
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("pieces have one or two channels");
    std::vector<TNoteEvent> events;
    std::vector<double> partials;
    bool hiss = false;
    if (kind == "poly" || kind == "hiss") {
        events = ChordEvents(seconds);
        for (const TNoteEvent& note : MelodyEvents(seconds)) {
            TNoteEvent louder = note;
            louder.Midi += 12;
            if (kind == "hiss")
                louder.Amplitude = note.Midi % 3 == 0 ? 12000 : 7000;
            events.push_back(louder);
        }
        hiss = kind == "hiss";
        partials = hiss ? std::vector<double>{1, 0.8, 0.7, 0.5, 0.45, 0.3, 0.25, 0.2, 0.1} : FallingPartials(6);
    } else if (kind == "detuned") {
        events = ChordEvents(seconds, 6);
        for (const TNoteEvent& note : MelodyEvents(seconds, 5)) {
            TNoteEvent high = note;
            high.Midi += 12;
            events.push_back(high);
        }
        for (TNoteEvent& note : events)
            note.Cents = 27;
        partials = FallingPartials(8);
    } else if (kind == "gaps") {
        for (const TNoteEvent& note : MelodyEvents(seconds - 2, 7))
            if (int(note.Start / 1.5) % 3 != 2)
                events.push_back(note);
        partials = FallingPartials(5);
    } else {
        throw std::invalid_argument("unknown piece " + kind);
    }

    const std::size_t frames = std::size_t(seconds * rate);
    std::vector<std::vector<double>> mixes(std::size_t(channels), std::vector<double>(frames, 0.0));
    for (const TNoteEvent& note : events) {
        if (channels == 1) {
            AddNote(mixes[0], note, partials, rate);
            continue;
        }
        const bool low = note.Midi < 60;
        for (int c = 0; c < 2; ++c) {
            TNoteEvent panned = note;
            panned.Amplitude *= (c == 0) == low ? 1.0 : 0.6;
            AddNote(mixes[std::size_t(c)], panned, partials, rate);
        }
    }
    if (hiss) {
        std::mt19937 rng(11);
        std::normal_distribution<double> dist(0.0, 300.0);
        for (std::vector<double>& mix : mixes)
            for (double& v : mix)
                v += dist(rng);
    }
    if (channels == 1)
        return ToPcm(mixes[0]);
    std::vector<double> interleaved(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = mixes[0][i];
        interleaved[2 * i + 1] = mixes[1][i];
    }
    return ToPcm(interleaved);
}

// The piece as the tests use it most: 22050 Hz mono.
inline std::vector<std::int16_t> IdentityPiece(const std::string& kind, double seconds)
{
    return IdentityRecording(kind, seconds, Rate, 1);
}

// FNV-1a over the bytes of a file's contents: the transcriptions are pinned by this hash and length.
inline std::uint64_t ContentHash(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace zarn::synth
