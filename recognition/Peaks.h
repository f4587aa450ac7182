// The peak records of the Euclid recognizer, in order of their begin time, with a per-second index
// that answers "which peaks overlap this time range" by visiting only the seconds of the range.
//
// Records with equal begin keep the order in which they were inserted. Each record carries an
// insertion serial; the per-second buckets are ordered by it, so searches and their results come out
// in the same order on every run and every build.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct TPeak {
    std::int32_t begin = 0;     // first sample of the run (offset from the selection begin)
    std::int32_t end = 0;       // sample at which the run ends
    std::int32_t band = 0;      // detector band 1..96 (MIDI note 23 + band)
    std::int32_t noteLevel = 0; // level of the note to make
    std::int32_t level = 0;     // highest spectral level of the run
    std::int32_t voice = 0;     // 1..167
    double overtone = 0;
    double support = 0;
};

class TPeaks {
public:
    static constexpr std::int32_t SecondLength = 22050;

    struct TRecord {
        TPeak Peak;
        std::uint64_t Serial;
    };
    using TMap = std::multimap<std::int32_t, TRecord>;
    using iterator = TMap::iterator;
    using const_iterator = TMap::const_iterator;

    TPeaks() = default;
    // The index points into the records, so a container is moved, never copied.
    TPeaks(const TPeaks&) = delete;
    TPeaks& operator=(const TPeaks&) = delete;
    TPeaks(TPeaks&&) = default;
    TPeaks& operator=(TPeaks&&) = default;

    // Inserts a copy behind every record with the same begin.
    iterator Insert(const TPeak& peak);
    // Removes the record; returns the position after it.
    iterator Erase(iterator position);
    // Gives the record new values: in place when begin and end stay, else by erasing and inserting
    // again (behind the other records with the same begin). Returns the record's position.
    iterator Replace(iterator position, const TPeak& peak);
    // Inserts into target every record that overlaps [from, to), once each, in begin order.
    void Collect(TPeaks& target, std::int32_t from, std::int32_t to) const;
    // The same into a list of the records themselves, ordered by begin, then by insertion (or in no
    // particular order when `ordered` is false). The pointers stay valid until their records are erased.
    void Collect(std::vector<const TRecord*>& out, std::int32_t from, std::int32_t to, bool ordered = true) const;
    // The highest level of all records; -20000 when there is none.
    std::int32_t MaxLevel() const;
    void Clear();

    iterator begin() { return Peaks.begin(); }
    iterator end() { return Peaks.end(); }
    const_iterator begin() const { return Peaks.begin(); }
    const_iterator end() const { return Peaks.end(); }
    std::size_t size() const { return Peaks.size(); }
    bool empty() const { return Peaks.empty(); }
    std::size_t BucketCount() const { return Buckets.size(); }
    // The number of records listed in bucket s (for tests).
    std::size_t BucketSize(std::size_t s) const { return Buckets[s].size(); }

private:
    // A bucket lists its records' times beside them, so that a search reads one block of memory.
    struct TEntry {
        std::int32_t Begin;
        std::int32_t End;
        std::uint64_t Serial;
        const TRecord* Record;
    };
    using TBucket = std::vector<TEntry>; // ordered by serial
    void Index(iterator position);
    void Unindex(iterator position);

    TMap Peaks;
    std::vector<TBucket> Buckets;
    std::uint64_t NextSerial = 0;
};
