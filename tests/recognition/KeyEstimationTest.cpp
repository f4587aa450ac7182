/*
 * Checks the estimation of a piece's key, from the profile tables to the printed name. Notes are
 * counted into a histogram of twelve pitch classes, which is measured against a major and a minor
 * profile for the possible tonics. The results go into a map sorted by distance, so its first
 * entry is the best key. Other tests cover key signatures and localised names; the names depend on
 * a message table shared by the whole program, which the last test puts back at its end.
 */
#include "recognition/KeyEstimation.h"

#include "foundation/Msgs.h"
#include "model/Notes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Cholesky factorisation succeeds exactly for a symmetric positive-definite matrix.
bool IsPositiveDefinite(const std::array<std::array<double, 12>, 12>& m)
{
    // The lower triangle of a factor l for which l times its transpose gives m. It is filled row
    // by row, so each entry needs only those already computed. Just the lower half of m is read,
    // which is why the caller checks the symmetry separately.
    double l[12][12] = {};
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = m[i][j];
            for (int k = 0; k < j; ++k)
                sum -= l[i][k] * l[j][k];
            if (i == j) {
                // A remainder of zero or less has no usable square root, and the later division by
                // l[j][j] relies on it being positive. With 1, 2, 2, 1 in the top left corner, the
                // second remainder is 1 - 2 * 2 = -3 and the matrix fails.
                if (sum <= 0)
                    return false;
                l[i][i] = std::sqrt(sum);
            } else {
                l[i][j] = sum / l[j][j];
            }
        }
    }
    return true;
}

TEST(KeyEstimation, WeightMatricesAreSymmetricPositiveDefiniteAndKeepTheGivenEntries)
{
    // The two exact entries catch a changed table, and low and high bound everything off the
    // diagonal.
    struct Mode {
        const TKeyProfile& profile;
        double diagonal1, first3, low, high;
    };
    for (const Mode& mode : {Mode{MajorKeyProfile(), 0.181027, -0.021917, -0.0878, 0.0231},
                             Mode{MinorKeyProfile(), 0.235241, 0.001212, -0.1728, 0.0736}}) {
        const auto& w = mode.profile.Weights;
        EXPECT_TRUE(IsPositiveDefinite(w));
        EXPECT_EQ(w[1][1], mode.diagonal1);
        EXPECT_EQ(w[0][3], mode.first3);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                EXPECT_EQ(w[i][j], w[j][i]);
                if (i != j) {
                    EXPECT_GE(w[i][j], mode.low);
                    EXPECT_LE(w[i][j], mode.high);
                }
            }
        double sum = 0;
        // The mean profile is compared with a histogram of shares, so its twelve values must add
        // up to one as well, within rounding.
        for (double m : mode.profile.Mean)
            sum += m;
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

TEST(KeyEstimation, HistogramCountsNotesOutsideThePercussionChannel)
{
    TNotes notes;
    std::vector<double> histogram;
    // Without countable notes the result is false, yet the vector is still set to twelve zeros.
    EXPECT_FALSE(GetPitchClassHistogram(notes, histogram));
    EXPECT_EQ(histogram, std::vector<double>(12, 0.0));

    notes.AddNote(0, 100, 33, 0, 0, 1, 10);
    EXPECT_FALSE(GetPitchClassHistogram(notes, histogram));

    // The pitch class is the pitch modulo 12: 33 gives 9, 36 and 48 give 0, 40 gives 4. Four notes
    // count, so A and E get 1/4 each and C gets 2/4. The percussion note stays in the notes but
    // adds nothing.
    notes.AddNote(0, 100000, 33, 0, 0, 1, 1); // A, long
    notes.AddNote(0, 10, 36, -3000, 0, 1, 1); // C, short and quiet: counts the same
    notes.AddNote(5, 10, 48, 0, 0, 1, 2);     // C
    notes.AddNote(5, 10, 40, 0, 0, 1, 3);     // E
    ASSERT_TRUE(GetPitchClassHistogram(notes, histogram));
    EXPECT_EQ(histogram[9], 0.25);
    EXPECT_EQ(histogram[0], 0.5);
    EXPECT_EQ(histogram[4], 0.25);
    EXPECT_EQ(notes.GetNoteCount(), 5u);
}

TEST(KeyEstimation, RankingOfTheKeys)
{
    // A marker entry with an impossible distance. It shows that percussion alone adds no keys, and
    // that the next call replaces the old contents: 24 entries are expected there, not 25.
    TTonalityMap ranking{{-1.0, TTonality{5, false}}};
    TNotes percussion;
    percussion.AddNote(0, 10, 0, 0, 0, 1, 10);
    EstimateTonalities(percussion, ranking);
    ASSERT_EQ(ranking.size(), 1u);

    TNotes single;
    single.AddNote(0, 10, 33, 0, 0, 1, 1);
    EstimateTonalities(single, ranking);
    EXPECT_EQ(ranking.size(), 24u);

    // A C major scale with weight on the triad ranks C major first and G major or A minor close by.
    TNotes scale;
    // C and G come three times, E twice and the other four notes once.
    for (int pitch : {36, 38, 40, 41, 43, 45, 47, 36, 40, 43, 36, 43})
        scale.AddNote(0, 10, std::uint8_t(pitch), 0, 0, 1, 1);
    EstimateTonalities(scale, ranking);
    EXPECT_EQ(ranking.begin()->second, (TTonality{0, true}));

    // A flat histogram is the same distance from every tonic of a mode: the first of each stays.
    RankTonalities(std::vector<double>(12, 1.0 / 12), ranking);
    // One entry is left for each mode. This needs the twelve distances of a mode to be equal to
    // the last bit, so a change in the order of the sums could leave more entries here.
    ASSERT_EQ(ranking.size(), 2u);
    for (const auto& [distance, tonality] : ranking)
        EXPECT_EQ(tonality.Key, 0);

    std::vector<double> distances;
    EXPECT_EQ(zarn::test::FailureText([&] {
                  getKey(std::vector<double>(11, 0.0), MajorKeyProfile().Mean, MajorKeyProfile().Weights, distances);
              }),
              "Bad input for getKey");
}

TEST(KeyEstimation, KeySignatureConversions)
{
    struct Case {
        int signature;
        bool major;
        int key;
    };
    // Sharps are positive and flats negative. Each step is a fifth, seven semitones, so major keys
    // are 7 * signature modulo 12: -2 gives -14, which wraps to 10. Minor keys lie nine semitones
    // higher: -1 gives -7 + 9 = 2.
    for (const Case& c :
         {Case{0, true, 0}, Case{0, false, 9}, Case{-6, true, 6}, Case{6, true, 6}, Case{7, true, 1},
          Case{-7, true, 11}, Case{-1, false, 2}, Case{-2, true, 10}, Case{5, false, 8}, Case{-5, false, 10}}) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(KeySignatureToTonality(c.signature, c.major), (TTonality{c.key, c.major}));
    }
    EXPECT_EQ(TonalityToKeySignature({2, false}), -1);
    EXPECT_EQ(TonalityToKeySignature({10, true}), -2);
    // The round trip starts from the key because signatures are not unique: -6 and 6 both mean key
    // 6 in major.
    for (int key = 0; key < 12; ++key)
        for (bool major : {true, false})
            EXPECT_EQ(KeySignatureToTonality(TonalityToKeySignature({key, major}), major), (TTonality{key, major}));
}

// The names in the shipped languages: the built-in names without a table.
TEST(KeyEstimation, TonalityNames)
{
    zarn::test::TempDir folder;
    const struct {
        const char* File;
        std::vector<std::string> Names;
    } cases[] = {
        {"", {"B Maj", "H m", "Eb Maj", "D# m", "A m", "C Maj", "F# m"}},
        {"English.txt", {"B Maj", "H m", "Eb Maj", "D# m", "A m", "C Maj", "F# m"}},
        {"Deutsch.txt", {"B-Dur", "h-Moll", "Es-Dur", "dis-Moll", "a-Moll", "C-Dur", "fis-Moll"}},
    };
    // Keys outside 0 to 11 wrap around, so 12 is named C and -6 is named as 6, F#. Key 3 is listed
    // in both modes because its name differs: Eb in major, D# in minor.
    const TTonality tonalities[] = {{10, true}, {11, false}, {3, true},  {3, false},
                                    {9, false}, {12, true},  {-6, false}};
    for (const auto& c : cases) {
        if (*c.File) {
            // The table is looked up as translate.txt in the given folder. Each language reuses
            // that name, so the copy has to overwrite the one before.
            std::filesystem::copy_file(std::string(ZARN_SOURCE_DIR "/data/Localizations/") + c.File,
                                       folder.file("translate.txt"), std::filesystem::copy_options::overwrite_existing);
            ASSERT_TRUE(LoadMessageTable(folder.path().string(), folder.file("none")));
        } else
            LoadMessageTable(folder.file("none"), folder.file("none"));
        std::vector<std::string> names;
        for (const TTonality& tonality : tonalities)
            names.push_back(GetTonalityName(tonality));
        EXPECT_EQ(names, c.Names) << c.File;
    }
    // A list of note names that is not twelve names leaves the built-in ones.
    for (const char* list : {"C,D", "C,Db,D,Eb,E,F,F#,G,Ab,A,B,H,X", "C,Db,D,,E,F,F#,G,Ab,A,B,H", ""}) {
        // Entry 12962 holds the note names, separated by commas. The lists tried include one of
        // two names, one of thirteen, and one of twelve whose fourth name, the one for key 3 asked
        // for below, is blank.
        zarn::test::WriteFileText(folder.file("translate.txt"), std::string("12962=") + list + "\r\n");
        LoadMessageTable(folder.path().string(), folder.file("none"));
        EXPECT_EQ(GetTonalityName({3, true}), "Eb Maj") << list;
    }
    // Drops the last table, so that tests running later in the same process see the built-in
    // names.
    LoadMessageTable(folder.file("none"), folder.file("none"));
}

} // namespace
