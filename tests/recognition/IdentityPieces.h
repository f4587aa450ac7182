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
inline std::vector<std::int16_t> IdentityPiece(const std::string& kind, double seconds)
{
    std::vector<double> mix(std::size_t(seconds * Rate), 0.0);
    if (kind == "poly" || kind == "hiss") {
        std::vector<TNoteEvent> events = ChordEvents(seconds);
        for (const TNoteEvent& note : MelodyEvents(seconds)) {
            TNoteEvent louder = note;
            louder.Midi += 12;
            if (kind == "hiss")
                louder.Amplitude = note.Midi % 3 == 0 ? 12000 : 7000;
            events.push_back(louder);
        }
        const std::vector<double> partials =
            kind == "hiss" ? std::vector<double>{1, 0.8, 0.7, 0.5, 0.45, 0.3, 0.25, 0.2, 0.1} : FallingPartials(6);
        for (const TNoteEvent& note : events)
            AddNote(mix, note, partials);
        if (kind == "hiss") {
            std::mt19937 rng(11);
            std::normal_distribution<double> dist(0.0, 300.0);
            for (double& v : mix)
                v += dist(rng);
        }
    } else if (kind == "detuned") {
        std::vector<TNoteEvent> events = ChordEvents(seconds, 6);
        for (const TNoteEvent& note : MelodyEvents(seconds, 5)) {
            TNoteEvent high = note;
            high.Midi += 12;
            events.push_back(high);
        }
        for (TNoteEvent& note : events)
            note.Cents = 27;
        for (const TNoteEvent& note : events)
            AddNote(mix, note, FallingPartials(8));
    } else if (kind == "gaps") {
        std::vector<TNoteEvent> events;
        for (const TNoteEvent& note : MelodyEvents(seconds - 2, 7))
            if (int(note.Start / 1.5) % 3 != 2)
                events.push_back(note);
        for (const TNoteEvent& note : events)
            AddNote(mix, note, FallingPartials(5));
    } else {
        throw std::invalid_argument("unknown piece " + kind);
    }
    return ToPcm(mix);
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
