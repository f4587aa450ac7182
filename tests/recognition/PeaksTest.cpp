/*
 * Checks the container of peak records: which one-second buckets list a record, what a search over
 * a time range returns, and how order behaves when records are inserted, replaced or erased. The
 * band number serves as each record's label, so an expected list such as 5, 1, 4 names records in
 * sequence. CollectBands gathers a range into a second container and reads the labels from there.
 */
#include "recognition/Peaks.h"

#include "tests/recognition/RecognitionRun.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using zarn::test::MakePeak;

std::vector<int> Bands(const TPeaks& peaks)
{
    std::vector<int> out;
    for (const auto& [key, record] : peaks)
        out.push_back(record.Peak.band);
    return out;
}

std::vector<int> CollectBands(const TPeaks& peaks, int from, int to)
{
    TPeaks target;
    peaks.Collect(target, from, to);
    return Bands(target);
}

TEST(Peaks, BucketsListEveryRecordInTheSecondsItSpans)
{
    TPeaks peaks;
    // A bucket covers 22050 samples. The end counts as touched, 22050 / 22050 = 1, so this
    // 50-sample record is listed in buckets 0 and 1.
    peaks.Insert(MakePeak(22000, 22050));
    ASSERT_EQ(peaks.BucketCount(), 2u);
    EXPECT_EQ(peaks.BucketSize(0), 1u);
    EXPECT_EQ(peaks.BucketSize(1), 1u);
    auto it = peaks.Insert(MakePeak(50000, 70000));
    EXPECT_EQ(peaks.BucketCount(), 4u);
    peaks.Erase(it);
    EXPECT_EQ(peaks.BucketCount(), 4u); // buckets are never removed, only emptied
    EXPECT_EQ(peaks.BucketSize(2), 0u);
    EXPECT_EQ(peaks.BucketSize(3), 0u);
    peaks.Clear();
    EXPECT_EQ(peaks.BucketCount(), 0u);
    EXPECT_EQ(peaks.MaxLevel(), -20000);
}

TEST(Peaks, CollectFindsExactlyTheOverlappingRecords)
{
    TPeaks empty;
    EXPECT_TRUE(CollectBands(empty, 0, 100).empty());

    TPeaks peaks;
    peaks.Insert(MakePeak(100, 200, 1));     // Q.begin <= from < Q.end for from 150
    peaks.Insert(MakePeak(300, 400, 2));     // begins at `to` 300: not collected
    peaks.Insert(MakePeak(50, 150, 3));      // ends at from 150: not collected
    peaks.Insert(MakePeak(200, 250, 4));     // inside
    peaks.Insert(MakePeak(0, 70000, 5));     // spans three seconds
    peaks.Insert(MakePeak(60000, 61000, 6)); // far away
    // A record is found when its end is above `from` and its begin below `to`. The result runs by
    // begin: 0, 100, 200.
    EXPECT_EQ(CollectBands(peaks, 150, 300), (std::vector<int>{5, 1, 4}));
    EXPECT_TRUE(CollectBands(peaks, 150, 150).empty());
    // A range over the three seconds of record 5 lists it once; the end beyond the last bucket is clamped.
    EXPECT_EQ(CollectBands(peaks, 1000, 1000000), (std::vector<int>{5, 6}));
    EXPECT_EQ(CollectBands(peaks, 0, 1000000), (std::vector<int>{5, 3, 1, 4, 2, 6}));
}

TEST(Peaks, ReplaceMovesARecordOnlyWhenItsTimesChange)
{
    TPeaks peaks;
    auto first = peaks.Insert(MakePeak(100, 200, 1));
    peaks.Insert(MakePeak(100, 300, 2));
    TPeak louder = first->second.Peak;
    louder.voice = 3;
    louder.noteLevel = -5;
    auto same = peaks.Replace(first, louder);
    EXPECT_EQ(same, first);
    EXPECT_EQ(Bands(peaks), (std::vector<int>{1, 2}));
    EXPECT_EQ(same->second.Peak.voice, 3);

    TPeak shorter = same->second.Peak;
    shorter.end = 150;
    // Both records begin at 100. A changed end puts the record in again behind its equal, even
    // though 150 is earlier than 300.
    auto moved = peaks.Replace(same, shorter);
    EXPECT_EQ(Bands(peaks), (std::vector<int>{2, 1}));
    EXPECT_EQ(moved->second.Peak.end, 150);
    EXPECT_EQ(CollectBands(peaks, 160, 170), (std::vector<int>{2}));
}

TEST(Peaks, EqualBeginsKeepTheirInsertionOrderInSearches)
{
    TPeaks peaks;
    std::mt19937 rng(5);
    // Five possible begins for fifty records force ties, and lengths up to 50000 samples spread
    // records over several buckets, so the search must neither repeat a record nor disturb the
    // order.
    for (int band = 1; band <= 50; ++band) {
        const int begin = int(rng() % 5) * 22050 + 100;
        peaks.Insert(MakePeak(begin, begin + int(rng() % 50000) + 1, band));
    }
    std::vector<const TPeaks::TRecord*> found;
    peaks.Collect(found, 0, 1 << 30);
    std::vector<int> bands;
    for (const auto* record : found)
        bands.push_back(record->Peak.band);
    EXPECT_EQ(bands, Bands(peaks));
}

TEST(Peaks, MaxLevel)
{
    TPeaks peaks;
    peaks.Insert(MakePeak(0, 10, 1, -30000));
    // The maximum starts from a floor of -20000, which a record at -30000 does not lower.
    EXPECT_EQ(peaks.MaxLevel(), -20000);
    peaks.Insert(MakePeak(0, 10, 1, 12));
    EXPECT_EQ(peaks.MaxLevel(), 12);
}

} // namespace
