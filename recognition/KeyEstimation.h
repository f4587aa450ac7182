// Key estimation: ranks the 24 major and minor keys by the distance of the piece's pitch-class
// histogram from a trained profile of each mode, and the conversions of a key to and from a key
// signature and its display name.
#pragma once

#include "recognition/Features.h"

#include <array>
#include <string>
#include <vector>

class TNotes;

// A mode's profile: the mean share of each interval above the tonic and a symmetric positive-definite
// weight matrix, both indexed by the interval in semitones.
struct TKeyProfile {
    std::array<double, 12> Mean;
    std::array<std::array<double, 12>, 12> Weights;
};

const TKeyProfile& MajorKeyProfile();
const TKeyProfile& MinorKeyProfile();

// Key signature (sharps positive, flats negative) of the key on each tonic pitch class.
extern const int MajorKeySignatures[12];
extern const int MinorKeySignatures[12];

// The share of the notes (outside the percussion channel 10) in each pitch class; false, with 12
// zeros, when there is no such note. The notes are not changed.
bool GetPitchClassHistogram(const TNotes& notes, std::vector<double>& histogram);

// The distance of the histogram from the profile with each tonic 0..11. A histogram of any length but
// 12 throws runtime_error "Bad input for getKey".
void getKey(const std::vector<double>& histogram, const std::array<double, 12>& mean,
            const std::array<std::array<double, 12>, 12>& weights, std::vector<double>& distances);

// Empties the ranking and fills it with the major keys 0..11, then the minor keys 0..11.
void RankTonalities(const std::vector<double>& histogram, TTonalityMap& ranking);

// Ranks the keys for the notes; leaves the ranking as it is when no note outside channel 10 exists.
void EstimateTonalities(const TNotes& notes, TTonalityMap& ranking);

int TonalityToKeySignature(const TTonality& tonality);
// Brings the signature into -5..6 first, so -6 and 6 give the same key.
TTonality KeySignatureToTonality(int keySignature, bool major);
// The note name and " Maj" or " m", both translated, e.g. "B Maj" for B flat major, "H m" for B
// minor ("B-Dur", "h-Moll" in German).
std::string GetTonalityName(const TTonality& tonality);
