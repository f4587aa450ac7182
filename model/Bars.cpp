/*
 * Keeps bars and the beats inside them as sample positions, and searches, repairs, splits and
 * stores them. A bar holds its two ends and, in Offbeats, the beats between them; GetBeats adds
 * the bar lines when a full list is needed. MetreUp, MetreDown and Tempo belong to the whole TBars
 * and yield the minimal and default lengths, so they must be set before bars are fitted. Range
 * searches step back a single bar, which relies on bars that follow one another without overlap.
 * Both readers insert bars as stored and leave closing gaps, fitting beats and numbering to
 * RemoveShortLeadingBars.
 */
#include "model/Bars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "foundation/Msgs.h"
#include "foundation/Serial.h"
#include "foundation/Streams.h"
#include "platform/ByteOrder.h"

namespace {

// Beats per bar as stored in the older forms; the same range as a metre numerator.
void CheckStoredBeatCount(int64_t count)
{
    // Zero passes: both readers take it as "no count stated" and then do not call SetBeatCount.
    if (count < 0 || count > TBars::MaxMetreUp)
        ThrowIncorrectData();
}

// Sample positions in files are never negative.
int32_t ReadStoredTime(const TiXmlElement* element, const char* name)
{
    int value = 0;
    ReadXMLIntAttribute(element, name, value);
    if (value < 0)
        ThrowIncorrectData();
    return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TBarBeatList

void TBarBeatList::Merge(const TBarBeatList& other)
{
    // Neighbouring bars share a bar line, once as the end of one and once as the start of the
    // next. The shared line becomes active if either side is, has beats on only if both sides do,
    // and takes the number of the bar merged last. An offbeat that meets an existing entry is
    // dropped.
    for (const TBarBeat& entry : other) {
        auto found = find(entry);
        if (found == end()) {
            insert(entry);
        } else if (entry.BarLine) {
            found->Active = found->Active || entry.Active;
            found->BeatsOn = found->BeatsOn && entry.BeatsOn;
            found->BarNumber = entry.BarNumber;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TBar

void TBar::SetBeatCount(int64_t count) const
{
    // With beats switched off, or fewer than two beats, the list stays empty. BeatsOn must
    // therefore be set before this call, as ResetBeats and FitBeats do.
    Offbeats.clear();
    if (!BeatsOn || count < 2)
        return;
    const int64_t length = GetLength();
    Offbeats.reserve(size_t(count - 1));
    for (int64_t i = 1; i < count; ++i)
        Offbeats.push_back(SaturateCast<int32_t>(Start + length * i / count));
}

void TBar::SetBeatsOn(bool on) const
{
    BeatsOn = on;
    if (!on)
        Offbeats.clear();
}

void TBar::ResetBeats(const TBars& bars) const
{
    const int64_t length = GetLength();
    BeatsOn = bars.GetMinBarLengthForBeats() <= length && length <= TBars::GetMaxBarLength();
    SetBeatCount(bars.MetreUp);
}

void TBar::FitBeats(int64_t count, int64_t minLength) const
{
    const int64_t length = GetLength();
    // A bar too short or too long for beats loses its offbeats, including those the user moved.
    if (length < minLength || length > TBars::GetMaxBarLength()) {
        SetBeatsOn(false);
        return;
    }
    BeatsOn = true;
    // A different number of beats means the old positions no longer fit, so they are spread evenly
    // again. The test for a count below 1 also protects the division by count further down.
    if (count < 1 || int64_t(Offbeats.size()) != count - 1) {
        SetBeatCount(count);
        return;
    }
    if (Offbeats.empty())
        return;
    // Keep beats the user moved, but no closer than one minimal beat to the bar lines or to each
    // other.
    const int64_t step = minLength / count;
    const size_t last = Offbeats.size() - 1;
    // Works from the last offbeat back to the first, each limited by its successor. With a bar
    // from 0 to 20000, 4 beats and a minimal length of 11024 the step is 2756: offbeats 1000, 1500
    // and 19000 become 2756, 5512 and 17244.
    int64_t next = std::min<int64_t>(std::max<int64_t>(Offbeats[last], Start + int64_t(count - 1) * step), End - step);
    Offbeats[last] = SaturateCast<int32_t>(next);
    for (size_t k = last; k-- > 0;) {
        const int64_t i = int64_t(k) + 1;
        next = std::min<int64_t>(std::max<int64_t>(Offbeats[k], Start + i * step), next - step);
        Offbeats[k] = SaturateCast<int32_t>(next);
    }
}

void TBar::FitBeatsToBars(const TBars& bars) const
{
    FitBeats(bars.MetreUp, bars.GetMinBarLengthForBeats());
}

void TBar::GetBeats(TBarBeatList& out) const
{
    out.clear();
    out.insert(TBarBeat(Start, Number, true, Active, BeatsOn));
    for (TOffbeat offbeat : Offbeats)
        out.insert(TBarBeat(offbeat, Number, false, Active, BeatsOn));
    // The closing bar line already carries the next bar's number. Including it lets FindBeat find
    // the end of the last beat within a single bar.
    out.insert(TBarBeat(End, Number + 1, true, Active, BeatsOn));
}

// ---------------------------------------------------------------------------------------------
// TBars: constants

int32_t TBars::GetMinBeatLength() const
{
    // The maximum guards against division by zero when MetreDown is 0.
    return int32_t(11024 / std::max<uint32_t>(MetreDown, 1));
}

int32_t TBars::GetMinBarLengthForBeats() const
{
    // Multiplies in 64 bits before dividing, so nothing is lost to early rounding: 3/8 gives 3 *
    // 11024 / 8 = 4134, 4/4 gives 11024.
    return SaturateCast<int32_t>(int64_t(uint64_t(MetreUp) * 11024 / std::max<uint32_t>(MetreDown, 1)));
}

int32_t TBars::GetDefaultBarLength() const
{
    // In 4/4 at tempo 120 this is 4 * 5292000 / 480 = 44100. A zero divisor gives infinity, which
    // is clamped below to the largest 32-bit value, or NaN for 0/0, which has to be caught because
    // it cannot be converted to an integer.
    const double length = double(MetreUp) * 5292000.0 / (double(MetreDown) * Tempo);
    if (std::isnan(length))
        return 0;
    return SaturateCast<int32_t>(int64_t(std::clamp(std::trunc(length), -2147483648.0, 2147483647.0)));
}

// ---------------------------------------------------------------------------------------------
// TBars: lookups

void TBars::RemoveBar(const TBar& bar)
{
    erase(bar);
}

int32_t TBars::GetStartTime() const
{
    return empty() ? 0 : begin()->Start;
}

int32_t TBars::GetEndTime() const
{
    return empty() ? 0 : rbegin()->End;
}

TBars::const_iterator TBars::FindBarAfter(int64_t t) const
{
    return upper_bound(t);
}

namespace {

// The first bar that touches [from, ...]: a bar that ends exactly at from is included.
TBars::const_iterator FirstBarInRange(const TBars& bars, int64_t from)
{
    // The search finds the first bar starting at or after from, but the bar before it may still
    // reach into the range. With bars 0 to 100 and 100 to 200 and from = 100, the first is
    // included because it ends exactly there.
    auto it = bars.lower_bound(from);
    if (it != bars.begin()) {
        --it;
        if (it->End < from)
            ++it;
    }
    return it;
}

} // namespace

void TBars::GetBarsInRange(int64_t from, int64_t to, TBars& out) const
{
    // out must be another object than this one, since it is emptied first. It receives the tempo
    // and metre too, so that lengths computed from it agree with the source.
    out.clear();
    out.Tempo = Tempo;
    out.MetreUp = MetreUp;
    out.MetreDown = MetreDown;
    for (auto it = FirstBarInRange(*this, from); it != end() && it->Start <= to; ++it)
        out.insert(out.end(), *it);
}

void TBars::GetBeatsInRange(int64_t from, int64_t to, TBarBeatList& out, bool skipActive) const
{
    out.clear();
    TBarBeatList beats;
    TBarBeatList inRange;
    for (auto it = FirstBarInRange(*this, from); it != end() && it->Start <= to; ++it) {
        // Leaving out an active bar does not remove its bar lines if an inactive neighbour is in
        // the range: the neighbour contributes the shared line itself.
        if (skipActive && it->Active)
            continue;
        it->GetBeats(beats);
        inRange.clear();
        for (auto b = beats.lower_bound(from); b != beats.end() && b->Time <= to; ++b)
            inRange.insert(inRange.end(), *b);
        // Merging, rather than plain inserting, combines the two entries for a line shared by
        // adjacent bars.
        out.Merge(inRange);
    }
}

bool TBars::HasBeatNear(int64_t t, int64_t tolerance) const
{
    TBarBeatList beats;
    GetBeatsInRange(t - tolerance, t + tolerance, beats, false);
    return !beats.empty();
}

bool TBars::FindNearestBeat(int64_t t, int64_t tolerance, TBarBeat& out) const
{
    TBarBeatList beats;
    GetBeatsInRange(t - tolerance, t + tolerance, beats, false);
    if (beats.empty())
        return false;
    // A beat exactly at t lies before this position and wins with distance 0. On a tie the earlier
    // beat is taken: for t = 150 between beats at 100 and 200 the result is 100.
    auto after = beats.upper_bound(t);
    if (after == beats.begin()) {
        out = *after;
    } else {
        auto before = std::prev(after);
        if (after == beats.end() || !(after->Time - t < t - before->Time))
            out = *before;
        else
            out = *after;
    }
    return true;
}

bool TBars::FindBeat(int64_t t, int32_t& beatStart, int32_t& beatEnd) const
{
    // The bar containing t is the one before the first bar that starts after t. Its end does not
    // belong to it, so a t in a gap or at the end of the last bar finds nothing.
    auto it = upper_bound(t);
    if (it == begin())
        return false;
    --it;
    if (!it->BeatsOn || t >= it->End)
        return false;
    TBarBeatList beats;
    it->GetBeats(beats);
    auto next = beats.upper_bound(t);
    if (next == beats.end() || next == beats.begin())
        return false;
    beatEnd = next->Time;
    beatStart = std::prev(next)->Time;
    return true;
}

int32_t TBars::GetBeatLengthAt(int64_t t) const
{
    int32_t beatStart = 0;
    int32_t beatEnd = 0;
    if (FindBeat(t, beatStart, beatEnd))
        return beatEnd - beatStart;
    // Where no beat is found, the beat length follows from tempo and metre: 44100 / 4 = 11025 for
    // 4/4 at tempo 120. The clamp keeps the divisor positive after the cast to int32_t.
    return GetDefaultBarLength() / int32_t(std::clamp<uint32_t>(MetreUp, 1, 0x7FFFFFFF));
}

void TBars::FindBarLinesNear(int64_t t, int64_t tolerance, const TBar*& before, const TBar*& after) const
{
    before = nullptr;
    after = nullptr;
    if (empty())
        return;
    // Finds the first bar that starts inside or beyond the window around t. With bars 0 to 1000
    // and 1000 to 2000 and tolerance 20, both t = 990 and t = 1010 give the first bar as before
    // and the second as after. The pointers refer to elements of this set and last until those are
    // erased.
    auto b = upper_bound(t - tolerance);
    if (b == end()) {
        const TBar& last = *rbegin();
        if (last.End > t - tolerance)
            before = &last;
    } else if (b != begin()) {
        // The bar in front is reported without a distance check; only after depends on its start
        // being near t.
        before = &*std::prev(b);
        if (std::abs(int64_t(b->Start) - t) < tolerance)
            after = &*b;
    } else if (b->Start - t < tolerance) {
        after = &*b;
    }
}

// ---------------------------------------------------------------------------------------------
// TBars: maintenance

// Measured in an optimised 64-bit build (each allocation with its header): 80 bytes for a bar in
// its node, and for a bar of more than one beat a block of its offbeats, 4 bytes each, 8 for its
// header, rounded up to 16 and at least 32.
std::uint64_t TBars::MemoryNeed(std::uint64_t bars, std::uint32_t beats)
{
    // Eight beats have 7 offbeats: 28 bytes plus 8 make 36, rounded up to 48, so 128 bytes per
    // bar. With two beats the 12 bytes round up to 16 and are raised to the minimum of 32.
    const std::uint64_t offbeats =
        beats > 1 ? std::max<std::uint64_t>((std::uint64_t(beats - 1) * 4 + 8 + 15) / 16 * 16, 32) : 0;
    return bars * (80 + offbeats);
}

void TBars::Renumber()
{
    int32_t number = 1;
    for (const TBar& bar : *this)
        bar.Number = number++;
}

void TBars::MergeShortBars(int64_t minLength)
{
    if (empty())
        return;
    // Starts change here, so the bars are worked on in a list and the set is rebuilt from it.
    std::vector<TBar> bars(begin(), end());
    std::vector<TBar> kept;
    kept.reserve(bars.size());
    // previous is the bar still being built. With minLength 100, the bars 0 to 50, 50 to 200 and
    // 210 to 400 become 0 to 200 and 200 to 400: the short one is absorbed by its successor, and
    // the gap is closed by moving the next start.
    TBar previous = bars.front();
    previous.FitBeatsToBars(*this);
    for (size_t i = 1; i < bars.size(); ++i) {
        TBar bar = bars[i];
        if (previous.GetLength() >= minLength) {
            bar.Start = previous.End; // close gaps
            kept.push_back(previous);
        } else {
            bar.Start = previous.Start; // absorb the short bar
        }
        // The start may just have moved, so the offbeats are fitted to the new bounds before the
        // bar is kept or extended.
        bar.FitBeatsToBars(*this);
        previous = bar;
    }
    // A short bar at the very end has no successor to absorb it and is dropped.
    if (previous.GetLength() >= minLength)
        kept.push_back(previous);
    clear();
    for (const TBar& bar : kept)
        insert(bar);
    Renumber();
}

void TBars::RemoveShortLeadingBars()
{
    // Short bars at the front are erased rather than merged, so the first bar that remains keeps
    // its own start. MergeShortBars then handles those further back, fits the beats and renumbers.
    while (!empty() && begin()->GetLength() < GetMinBarLength())
        erase(begin());
    MergeShortBars(GetMinBarLength());
}

void TBars::Normalize()
{
    if (empty())
        return;
    // A default bar shorter than the minimal bar (absurd tempos) would split long bars into an
    // unbounded number of pieces.
    const int64_t defaultLength = std::max<int64_t>(GetDefaultBarLength(), GetMinBarLength());
    const int64_t minForBeats = GetMinBarLengthForBeats();

    while (!empty() && begin()->GetLength() < minForBeats)
        erase(begin());
    if (empty())
        return;
    // Fills the time before the first bar. If the filler is too short for beats, the merge below
    // joins it to the next bar: in 4/4 a first bar starting at 5000 then starts at 0.
    if (begin()->Start > 0) {
        TBar first(0, begin()->Start);
        first.SetBeatCount(MetreUp);
        insert(first);
    }
    MergeShortBars(minForBeats);

    std::vector<TBar> bars;
    bars.reserve(size());
    for (const TBar& bar : *this) {
        const int64_t length = bar.GetLength();
        if (length <= GetMaxBarLength()) {
            bars.push_back(bar);
            continue;
        }
        int64_t n = length / defaultLength;
        // A remainder too short for beats lowers the number of pieces by one. This can give 0,
        // which the maximum below turns back into 1.
        if (length - n * defaultLength < minForBeats)
            --n;
        // Limits the growth of the list by MaxNormalizedBars. At least one piece is made even when
        // no room is left, so the bar's time stays covered.
        const int64_t room = static_cast<int64_t>(MaxNormalizedBars) - static_cast<int64_t>(bars.size());
        n = std::max<int64_t>(std::min(n, room), 1);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t start = bar.Start + i * defaultLength;
            // The last piece runs to the bar's own end, whatever n is, so the pieces cover the bar
            // without a gap. With a default length of 100, a bar from 0 to 250 and n = 2 gives 0
            // to 100 and 100 to 250.
            TBar piece(SaturateCast<int32_t>(start),
                       i + 1 < n ? SaturateCast<int32_t>(start + defaultLength) : bar.End);
            piece.SetBeatCount(MetreUp);
            bars.push_back(piece);
        }
    }
    clear();
    for (const TBar& bar : bars)
        insert(end(), bar);
}

// ---------------------------------------------------------------------------------------------
// TBars: file forms

void TBars::CheckStoredMetre(int64_t up, int64_t down, double tempo)
{
    const bool upOk = up >= 1 && up <= MaxMetreUp;
    // The bit test accepts powers of two: 8 & 7 is 0, while 6 & 5 is 4. Zero would pass it as
    // well, so the lower bound is needed.
    const bool downOk = down >= 1 && down <= MaxMetreDown && (down & (down - 1)) == 0;
    const bool tempoOk = std::isfinite(tempo) && tempo > 0;
    if (!upOk || !downOk || !tempoOk)
        ThrowIncorrectData();
}

int TBars::GetStoredTempo() const
{
    // Converting NaN or a value outside the int range would be undefined, hence this test and the
    // clamp. The fraction is cut off: 120.7 is stored as 120.
    if (std::isnan(Tempo))
        return 0;
    return int(std::clamp(std::trunc(Tempo), -2147483648.0, 2147483647.0));
}

void TBars::WriteXML(TiXmlElement* element) const
{
    // Renames the element it is given, whereas ReadXML expects the parent and looks for the "Bars"
    // child itself.
    element->SetValue("Bars");
    element->SetAttribute("Version", 1);
    element->SetAttribute("Tempo", GetStoredTempo());
    element->SetAttribute("MetreUp", int(MetreUp));
    element->SetAttribute("MetreDown", int(MetreDown));
    for (const TBar& bar : *this) {
        TiXmlElement* child = AddXMLChild(element, "Bar");
        child->SetAttribute("Time", bar.Start);
        child->SetAttribute("End", bar.End);
        // SubTicks and Num are written but not read back for this version: ReadXML takes the beats
        // from the Offbeat children, and the bars are numbered afresh after loading.
        child->SetAttribute("SubTicks", int(bar.Offbeats.size() + 1));
        child->SetAttribute("Num", bar.Number);
        for (TBar::TOffbeat offbeat : bar.Offbeats)
            AddXMLChild(child, "Offbeat")->SetAttribute("Time", offbeat);
    }
}

void TBars::ReadXML(const TiXmlElement* parent)
{
    // The old bars are gone from here on, so an exception during reading leaves an empty or partly
    // filled list.
    clear();
    const TiXmlElement* element = parent ? parent->FirstChildElement("Bars") : nullptr;
    if (!element)
        throw std::runtime_error("Bar data not found.");
    int version = 0;
    QueryXMLIntAttribute(element, "Version", version);
    if (version > 0) {
        double tempo = 0;
        int up = 0;
        int down = 0;
        ReadXMLDoubleAttribute(element, "Tempo", tempo);
        ReadXMLIntAttribute(element, "MetreUp", up);
        ReadXMLIntAttribute(element, "MetreDown", down);
        // Checked before anything is assigned, so a rejected metre or tempo does not replace the
        // present one.
        CheckStoredMetre(up, down, tempo);
        Tempo = tempo;
        MetreUp = uint32_t(up);
        MetreDown = uint32_t(down);
        for (auto* child = element->FirstChildElement("Bar"); child; child = child->NextSiblingElement("Bar")) {
            TBar bar(ReadStoredTime(child, "Time"), ReadStoredTime(child, "End"));
            for (auto* beat = child->FirstChildElement("Offbeat"); beat; beat = beat->NextSiblingElement("Offbeat")) {
                int time = 0;
                ReadXMLIntAttribute(beat, "Time", time);
                // Taken as stored, without a range check. The fitting at the end of the load
                // spaces these beats, or replaces them if their number does not match MetreUp,
                // which is why the metre is read first.
                bar.Offbeats.push_back(time);
            }
            insert(std::move(bar));
        }
    } else {
        // Older files: one beat count for all bars, and a list of bar lines.
        auto* child = element->FirstChildElement("Bar");
        if (child) {
            int subTicks = 0;
            ReadXMLIntAttribute(child, "SubTicks", subTicks);
            CheckStoredBeatCount(subTicks);
            // Each further line closes the bar begun by the one before, so lines at 0, 20000 and
            // 40000 describe two bars and a single line describes none. Tempo and metre are not
            // set in this form.
            int32_t previous = ReadStoredTime(child, "Time");
            for (child = child->NextSiblingElement("Bar"); child; child = child->NextSiblingElement("Bar")) {
                const int32_t time = ReadStoredTime(child, "Time");
                TBar bar(previous, time);
                if (subTicks != 0)
                    bar.SetBeatCount(subTicks);
                insert(bar);
                previous = time;
            }
        }
    }
    RemoveShortLeadingBars();
}

void TBars::ReadOldBinary(TBaseStream& stream)
{
    clear();
    int32_t count = 0;
    ReadLong(stream, count);
    int32_t previous = 0;
    // Each pair holds a bar line and the beat count of the bar ending there: (0, 9), (20000, 4),
    // (40000, 4) describe two bars with 4 beats. A count of zero or less reads no pairs.
    for (int32_t k = 0; k < count; ++k) {
        int32_t time = 0;
        int32_t beats = 0;
        ReadLong(stream, time);
        ReadLong(stream, beats);
        if (time < 0)
            ThrowIncorrectData();
        if (k > 0) {
            CheckStoredBeatCount(beats); // the first pair's count is not used
            TBar bar(previous, time);
            if (beats != 0)
                bar.SetBeatCount(beats);
            insert(bar);
        }
        previous = time;
    }
    RemoveShortLeadingBars();
}

// Returns the smallest n for which 2 to the power n is at least v: 5 and 8 give 3, 0 and 1 give 0.
// The limit of 64 stops before a shift by the full width, which would be undefined; values above 2
// to the power 63 return 64.
int CeilLog2(uint64_t v)
{
    int n = 0;
    while (n < 64 && (uint64_t(1) << n) < v)
        ++n;
    return n;
}
