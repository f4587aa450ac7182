#include "recognition/Peaks.h"

#include <algorithm>

namespace {

bool SerialLess(const TPeaks::iterator& a, std::uint64_t serial)
{
    return a->second.Serial < serial;
}

// Whether the record overlaps [from, to): a record beginning after from must begin before to;
// otherwise it must end after from.
bool Overlaps(const TPeak& q, std::int32_t from, std::int32_t to)
{
    return from < q.begin ? q.begin < to : from < q.end;
}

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
    for (std::int32_t s = std::max(s0, 0); s <= s1; ++s)
        Buckets[std::size_t(s)].push_back(position);
}

void TPeaks::Unindex(iterator position)
{
    const TPeak& p = position->second.Peak;
    const std::uint64_t serial = position->second.Serial;
    const std::int32_t s1 = std::min<std::int32_t>(p.end / SecondLength, std::int32_t(Buckets.size()) - 1);
    for (std::int32_t s = std::max(p.begin / SecondLength, 0); s <= s1; ++s) {
        TBucket& bucket = Buckets[std::size_t(s)];
        auto it = std::lower_bound(bucket.begin(), bucket.end(), serial, SerialLess);
        if (it != bucket.end() && (*it)->second.Serial == serial)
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
    Unindex(position);
    return Peaks.erase(position);
}

TPeaks::iterator TPeaks::Replace(iterator position, const TPeak& peak)
{
    TPeak& current = position->second.Peak;
    if (current.begin == peak.begin && current.end == peak.end) {
        current = peak;
        return position;
    }
    Erase(position);
    return Insert(peak);
}

void TPeaks::Collect(std::vector<const TRecord*>& out, std::int32_t from, std::int32_t to) const
{
    out.clear();
    if (from >= to || Buckets.empty())
        return;
    const std::int32_t s0 = std::max(from / SecondLength, 0);
    const std::int32_t s1 = std::min(to / SecondLength, std::int32_t(Buckets.size()) - 1);
    for (std::int32_t s = s0; s <= s1; ++s) {
        for (const iterator& it : Buckets[std::size_t(s)]) {
            const TPeak& q = it->second.Peak;
            // A record listed in several of the scanned buckets is taken in the first of them.
            if (std::max(q.begin / SecondLength, s0) != s)
                continue;
            if (Overlaps(q, from, to))
                out.push_back(&it->second);
        }
    }
    std::sort(out.begin(), out.end(), [](const TRecord* a, const TRecord* b) {
        return a->Peak.begin < b->Peak.begin || (a->Peak.begin == b->Peak.begin && a->Serial < b->Serial);
    });
}

void TPeaks::Collect(TPeaks& target, std::int32_t from, std::int32_t to) const
{
    std::vector<const TRecord*> found;
    Collect(found, from, to);
    for (const TRecord* record : found)
        target.Insert(record->Peak);
}

std::int32_t TPeaks::MaxLevel() const
{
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
