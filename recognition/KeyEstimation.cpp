/*
 * Turns the notes into shares of the twelve pitch classes and measures how far these lie from a
 * major and a minor profile on each of the twelve tonics. EstimateTonalities drives this:
 * GetPitchClassHistogram counts, then RankTonalities calls getKey once per mode and stores the
 * results by distance, so the smallest comes first. The remaining functions convert between a
 * tonic with its mode, a key signature and a display name. Tonics are pitch classes 0..11 with 0
 * for C, and that number indexes the name and signature tables alike.
 */
#include "recognition/KeyEstimation.h"

#include "foundation/Msgs.h"
#include "model/Notes.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The given parts of a weight matrix: its diagonal and first row. The entries off the diagonal and
// outside the first row and column are zero, which keeps the matrix symmetric and positive definite
// within the bounds of the trained matrices.
TKeyProfile MakeProfile(const std::array<double, 12>& mean, const std::array<double, 12>& diagonal,
                        const std::array<double, 12>& firstRow)
{
    TKeyProfile profile{mean, {}};
    for (int i = 0; i < 12; ++i)
        profile.Weights[i][i] = diagonal[i];
    // Starts at 1 because the corner cell was already set from the diagonal; firstRow[0] is not
    // read.
    for (int j = 1; j < 12; ++j) {
        profile.Weights[0][j] = firstRow[j];
        profile.Weights[j][0] = firstRow[j];
    }
    return profile;
}

const char* const MajorNames[12] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "B", "H"};
const char* const MinorNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "B", "H"};

// The name of the key'th note from a translated list of the twelve names, separated by commas
// (languages differ in their note names and in writing minor keys in small letters); the built-in
// name when the list does not hold twelve names.
std::string NoteName(std::string_view list, const char* const (&builtIn)[12], int key)
{
    std::vector<std::string_view> names;
    for (std::size_t from = 0;;) {
        const std::size_t comma = list.find(',', from);
        names.push_back(list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    // One empty name rejects the whole list, so translated and built-in names are not mixed within
    // a mode.
    const bool whole =
        names.size() == 12 && std::none_of(names.begin(), names.end(), [](std::string_view n) { return n.empty(); });
    return std::string(whole ? names[key] : std::string_view(builtIn[key]));
}

} // namespace

// A step of 7 semitones adds one sharp, wrapped into -5..6: G (7) has 1, D (2) has 2, and Db (1)
// has -5 instead of 7. A minor key has the signature of the major key 3 semitones higher, so entry
// 9 of the minor table equals entry 0 of the major one.
const int MajorKeySignatures[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
const int MinorKeySignatures[12] = {-3, 4, -1, 6, 1, -4, 3, -2, 5, 0, -5, 2};

const TKeyProfile& MajorKeyProfile()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The means add up to 1, as the histogram's shares do.
    static const TKeyProfile profile =
        MakeProfile({0.204752991, 0.009897196, 0.111099749, 0.021551179, 0.120874242, 0.098908238, 0.018394365,
                     0.196160191, 0.016477793, 0.102693133, 0.029487781, 0.069703142},
                    {0.013175, 0.181027, 0.044075, 0.163193, 0.025261, 0.045437, 0.118050, 0.025207, 0.228287, 0.029345,
                     0.079124, 0.047817},
                    {0.013175, -0.003965, 0.002845, -0.021917, 0.002164, 0.000693, -0.000489, -0.006222, 0.005403,
                     -0.000688, 0.010447, -0.001445});
    return profile;
}

const TKeyProfile& MinorKeyProfile()
{
    // The third separates the modes: here interval 3 has a mean of 0.136 and interval 4 one of
    // 0.022, while the major profile has 0.022 and 0.121.
    static const TKeyProfile profile =
        MakeProfile({0.209396596452893, 0.015649762141382, 0.098910962387108, 0.13621623730223, 0.021775165178392,
                     0.108309435780415, 0.019503093150022, 0.165968426032803, 0.070300079222261, 0.034648068353757,
                     0.080873555082557, 0.038448618916179},
                    {0.008149, 0.235241, 0.021294, 0.047918, 0.209308, 0.048302, 0.136722, 0.029270, 0.048329, 0.087695,
                     0.037477, 0.090295},
                    {0.008149, -0.002061, 0.004325, 0.001212, -0.001734, -0.005889, -0.011354, -0.001631, 0.001534,
                     -0.006561, 0.000657, 0.013353});
    return profile;
}

bool GetPitchClassHistogram(const TNotes& notes, std::vector<double>& histogram)
{
    histogram.assign(12, 0.0);
    TNoteArray all;
    notes.GetAllNotes(all);
    std::size_t counted = 0;
    for (const TNote* note : all) {
        if (note->Channel == 10)
            continue;
        // A note counts once, whatever its length or loudness. Pitches 60, 64, 67 and 72 end up as
        // 0.5 for C and 0.25 each for E and G.
        histogram[note->GetPitch() % 12] += 1;
        ++counted;
    }
    // Leaving here also avoids dividing by zero below.
    if (counted == 0)
        return false;
    for (double& entry : histogram)
        entry /= double(counted);
    return true;
}

void getKey(const std::vector<double>& histogram, const std::array<double, 12>& mean,
            const std::array<std::array<double, 12>, 12>& weights, std::vector<double>& distances)
{
    if (histogram.size() != 12)
        throw std::runtime_error("Bad input for getKey");
    distances.assign(12, 0.0);
    for (int r = 0; r < 12; ++r) {
        double e[12];
        // Turns the histogram so that the assumed tonic r lands on index 0 of the profile. For r =
        // 9 and j = 3 it reads entry 12 % 12 = 0, the C that lies a minor third above A.
        for (int j = 0; j < 12; ++j)
            e[j] = histogram[(r + j) % 12] - mean[j];
        double distance = 0;
        // Computes the quadratic form e * Weights * e, a weighted squared distance. It is 0 when
        // the histogram equals the mean, and the off-diagonal weights let deviations of two
        // intervals strengthen or offset each other.
        for (int j = 0; j < 12; ++j) {
            double column = 0;
            for (int k = 0; k < 12; ++k)
                column += weights[k][j] * e[k];
            distance += e[j] * column;
        }
        distances[r] = distance;
    }
}

void RankTonalities(const std::vector<double>& histogram, TTonalityMap& ranking)
{
    ranking.clear();
    std::vector<double> distances;
    for (bool major : {true, false}) {
        const TKeyProfile& profile = major ? MajorKeyProfile() : MinorKeyProfile();
        getKey(histogram, profile.Mean, profile.Weights, distances);
        for (int r = 0; r < 12; ++r)
            ranking.emplace(distances[r], TTonality{r, major});
    }
}

void EstimateTonalities(const TNotes& notes, TTonalityMap& ranking)
{
    std::vector<double> histogram;
    // RankTonalities empties the ranking first, so it must not run when nothing was counted; this
    // is how the previous ranking survives.
    if (GetPitchClassHistogram(notes, histogram))
        RankTonalities(histogram, ranking);
}

int TonalityToKeySignature(const TTonality& tonality)
{
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // remainder: -1 becomes 11, which is a valid table index.
    const int key = ((tonality.Key % 12) + 12) % 12;
    return tonality.Major ? MajorKeySignatures[key] : MinorKeySignatures[key];
}

TTonality KeySignatureToTonality(int keySignature, bool major)
{
    // Moves the range to start at 0, wraps it and moves it back. 7 sharps become -5, so C sharp
    // major comes out as Db, and -6 becomes 6.
    const int a = ((keySignature + 5) % 12 + 12) % 12 - 5;
    const int* table = major ? MajorKeySignatures : MinorKeySignatures;
    for (int i = 0; i < 12; ++i)
        if (table[i] == a)
            return TTonality{i, major};
    return TTonality{0, major}; // every value of -5..6 is in both tables
}

std::string GetTonalityName(const TTonality& tonality)
{
    const int key = ((tonality.Key % 12) + 12) % 12;
    if (tonality.Major)
        return NoteName(TranslateText("C,Db,D,Eb,E,F,F#,G,Ab,A,B,H", 12962), MajorNames, key) +
            TranslateText(" Maj", 10137);
    return NoteName(TranslateText("C,C#,D,D#,E,F,F#,G,G#,A,B,H", 12963), MinorNames, key) + TranslateText(" m", 10138);
}
