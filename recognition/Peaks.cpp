/*
 * Keeps peaks sorted by begin in a multimap and lists each one in a bucket for the seconds it
 * touches. Insert, Erase and Replace change both structures together, and range searches read just
 * the buckets. Bucket entries point at the records inside the multimap, whose nodes stay in place
 * until erased, and they repeat begin and end, so these two must not change while a record is
 * indexed.
 */
#include "recognition/Peaks.h"

#include <algorithm>
#include <limits>

namespace {

} // namespace

void TPeaks::Index(iterator position)
{
    const TPeak& p = position->second.Peak;
    const std::int32_t s0 = p.begin / SecondLength;
    const std::int32_t s1 = p.end / SecondLength;
    if (s1 < 0)
        return;
    if (Buckets.size() <= std::size_t(s1))
        Buckets.resize(std::size_t(s1) + 1);
    // Serials grow with every insertion, so a new record belongs at the back of its buckets.
    const TEntry entry{p.begin, p.end, position->second.Serial, &position->second};
    // A peak from 20000 to 50000 is listed in buckets 0, 1 and 2. Negative seconds are skipped.
    for (std::int32_t s = std::max(s0, 0); s <= s1; ++s)
        Buckets[std::size_t(s)].push_back(entry);
}

void TPeaks::Unindex(iterator position)
{
    const TPeak& p = position->second.Peak;
    const std::uint64_t serial = position->second.Serial;
    const std::int32_t s1 = std::min<std::int32_t>(p.end / SecondLength, std::int32_t(Buckets.size()) - 1);
    for (std::int32_t s = std::max(p.begin / SecondLength, 0); s <= s1; ++s) {
        TBucket& bucket = Buckets[std::size_t(s)];
        // Buckets are sorted by serial, so a binary search finds the entry.
        auto it = std::lower_bound(bucket.begin(), bucket.end(), serial,
                                   [](const TEntry& e, std::uint64_t value) { return e.Serial < value; });
        if (it != bucket.end() && it->Serial == serial)
            bucket.erase(it);
    }
}

TPeaks::iterator TPeaks::Insert(const TPeak& peak)
{
    // A multimap inserts behind the records with an equal key.
    iterator position = Peaks.emplace(peak.begin, TRecord{peak, NextSerial++});
    Index(position);
    return position;
}

TPeaks::iterator TPeaks::Erase(iterator position)
{
    // Has to come first, because it reads the times and serial from the record that is then
    // destroyed.
    Unindex(position);
    return Peaks.erase(position);
}

TPeaks::iterator TPeaks::Replace(iterator position, const TPeak& peak)
{
    TPeak& current = position->second.Peak;
    // The buckets copy just begin and end, so other values can change in place. Otherwise the
    // record gets a new serial and earlier pointers to it become invalid.
    if (current.begin == peak.begin && current.end == peak.end) {
        current = peak;
        return position;
    }
    Erase(position);
    return Insert(peak);
}

void TPeaks::Collect(std::vector<const TRecord*>& out, std::int32_t from, std::int32_t to, bool ordered) const
{
    out.clear();
    if (from >= to || Buckets.empty())
        return;
    const std::int32_t s0 = std::max(from / SecondLength, 0);
    const std::int32_t s1 = std::min(to / SecondLength, std::int32_t(Buckets.size()) - 1);
    for (std::int32_t s = s0; s <= s1; ++s) {
        // A record listed in several of the scanned buckets is taken in the first of them: in a later
        // bucket only records that begin there count.
        const std::int32_t firstBegin = s == s0 ? std::numeric_limits<std::int32_t>::min() : s * SecondLength;
        for (const TEntry& e : Buckets[std::size_t(s)]) {
            // A record beginning after from must begin before to; an earlier one must end after
            // from, so merely touching the range does not count.
            if (e.Begin >= firstBegin && (from < e.Begin ? e.Begin < to : from < e.End))
                out.push_back(e.Record);
        }
    }
    // Buckets are in insertion order, not time order, hence the sort.
    if (ordered)
        std::sort(out.begin(), out.end(), [](const TRecord* a, const TRecord* b) {
            return a->Peak.begin < b->Peak.begin || (a->Peak.begin == b->Peak.begin && a->Serial < b->Serial);
        });
}

void TPeaks::Collect(TPeaks& target, std::int32_t from, std::int32_t to) const
{
    std::vector<const TRecord*> found;
    Collect(found, from, to);
    // The target keeps what it already holds, and its own serials number the copies.
    for (const TRecord* record : found)
        target.Insert(record->Peak);
}

std::int32_t TPeaks::MaxLevel() const
{
    // Also the lower limit of the result: records with lower levels still give -20000.
    std::int32_t best = -20000;
    for (const auto& [begin, record] : Peaks)
        best = std::max(best, record.Peak.level);
    return best;
}

void TPeaks::Clear()
{
    Peaks.clear();
    Buckets.clear();
}
