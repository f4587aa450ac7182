// Bar map of a note collection: tempo, metre and the bars with their beats.
// All times are sample positions at 22050 samples per second.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/Serial.h"

class TBaseStream;
class TBars;

// One entry of a flat list of bar lines and beats.
// Only Time is the ordering key; the other members may be changed in place while the entry sits in
// a TBarBeatList, so they are mutable.
class TBarBeat {
public:
    int32_t Time = 0;
    mutable int32_t BarNumber = 0;
    mutable bool BarLine = false; // a bar line rather than a beat inside a bar
    mutable bool Active = false;  // the bar's active flag
    mutable bool BeatsOn = true;  // the bar's beats-on flag

    TBarBeat() = default;
    TBarBeat(int32_t time, int32_t barNumber, bool barLine, bool active, bool beatsOn)
        : Time(time), BarNumber(barNumber), BarLine(barLine), Active(active), BeatsOn(beatsOn)
    {
    }

    struct TimeComparator {
        using is_transparent = void;
        bool operator()(const TBarBeat& a, const TBarBeat& b) const { return a.Time < b.Time; }
        bool operator()(const TBarBeat& a, int64_t t) const { return a.Time < t; }
        bool operator()(int64_t t, const TBarBeat& b) const { return t < b.Time; }
    };
};

// Bar lines and beats ordered by time, at most one entry per time.
class TBarBeatList : public std::set<TBarBeat, TBarBeat::TimeComparator> {
public:
    // Enters the entries of other; a bar line that meets an existing entry merges its flags and
    // number into it, every other entry at an occupied time is dropped.
    void Merge(const TBarBeatList& other);
};

// One bar. Its start is the key of the set in TBars; everything else may change while the bar sits
// in the set, so those members are mutable and the operations that touch only them are const.
class TBar {
public:
    using TOffbeat = int32_t;
    using TOffbeatList = std::vector<TOffbeat>;

    mutable TOffbeatList Offbeats; // beats after the first one, ascending
    int32_t Start = 0;             // the bar line that opens the bar
    mutable int32_t End = 0;       // the next bar line
    mutable bool Active = false;   // being dragged in the editor; not saved
    mutable bool BeatsOn = true;
    mutable int32_t Number = 0;

    TBar() = default;
    TBar(int32_t start, int32_t end) : Start(start), End(end) {}

    int64_t GetLength() const { return int64_t(End) - Start; }

    void SetBeatCount(int64_t count) const;
    void SetBeatsOn(bool on) const;
    void ResetBeats(const TBars& bars) const;
    void FitBeats(int64_t count, int64_t minLength) const;
    void FitBeatsToBars(const TBars& bars) const;
    void GetBeats(TBarBeatList& out) const;

    struct TimeComparator {
        using is_transparent = void;
        bool operator()(const TBar& a, const TBar& b) const { return a.Start < b.Start; }
        bool operator()(const TBar& a, int64_t t) const { return a.Start < t; }
        bool operator()(int64_t t, const TBar& b) const { return t < b.Start; }
    };
};

// The bar map: an ordered set of bars (one per start time) plus tempo and metre.
class TBars : public std::set<TBar, TBar::TimeComparator>, public TXMLSerial {
public:
    double Tempo = 120.0;   // quarter notes per minute
    uint32_t MetreUp = 4;   // beats per bar
    uint32_t MetreDown = 4; // note value of a beat as a plain denominator (4 = quarter)

    // Limits that readers of stored bar maps enforce.
    static constexpr uint32_t MaxMetreUp = 255;
    static constexpr uint32_t MaxMetreDown = 256;

    TBars() = default;
    TBars(const TBars&) = default;
    TBars& operator=(const TBars&) = default;
    ~TBars() override = default;

    int32_t GetMinBeatLength() const;
    int32_t GetMinBarLengthForBeats() const;
    // The longest bar (10 s) that carries beats and that TBars::Normalize keeps whole: a bar of any
    // length up to it is written with the beats of the metre, so it keeps its tempo in a MIDI file.
    static constexpr int32_t GetMaxBarLength() { return 220500; }
    static constexpr int32_t GetMinBarLength() { return 735; }
    // Splitting long bars stops at this many bars in all; the last piece then keeps the rest, so a
    // bar list from a damaged file spanning days cannot turn into millions of bars.
    static constexpr std::size_t MaxNormalizedBars = 100000;
    int32_t GetDefaultBarLength() const;
    // What a list of `bars` bars of `beats` beats each takes, never below the real need: the bar in
    // its node of the set, and the block of its offbeats.
    static std::uint64_t MemoryNeed(std::uint64_t bars, std::uint32_t beats);

    void RemoveBar(const TBar& bar);
    int32_t GetStartTime() const;
    int32_t GetEndTime() const;
    const_iterator FindBarAfter(int64_t t) const;

    void GetBarsInRange(int64_t from, int64_t to, TBars& out) const;
    void GetBeatsInRange(int64_t from, int64_t to, TBarBeatList& out, bool skipActive) const;
    bool HasBeatNear(int64_t t, int64_t tolerance) const;
    bool FindNearestBeat(int64_t t, int64_t tolerance, TBarBeat& out) const;
    bool FindBeat(int64_t t, int32_t& beatStart, int32_t& beatEnd) const;
    int32_t GetBeatLengthAt(int64_t t) const;
    // before: the bar that the line near t closes; after: the bar that it opens; null when none.
    void FindBarLinesNear(int64_t t, int64_t tolerance, const TBar*& before, const TBar*& after) const;

    void Renumber();
    void MergeShortBars(int64_t minLength);
    void RemoveShortLeadingBars();
    void Normalize();

    // The "Bars" element. ReadXML takes the parent element that holds it and ends with
    // RemoveShortLeadingBars.
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* parent) override;
    // The bar list inside the old binary notes record.
    void ReadOldBinary(TBaseStream& stream);

    // Checks a metre and tempo taken from a stored file; throws "Missing or incorrect data in saved
    // file." unless the numerator is 1..255, the denominator a power of two up to 256 and the tempo
    // a positive finite number.
    static void CheckStoredMetre(int64_t up, int64_t down, double tempo);
    // The tempo as files store it: truncated to an integer.
    int GetStoredTempo() const;
};

// Smallest n >= 0 with 2^n >= v (0 for v <= 1).
int CeilLog2(uint64_t v);
