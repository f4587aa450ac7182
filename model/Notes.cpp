#include "model/Notes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "foundation/AlgData.h"
#include "foundation/Msgs.h"
#include "model/NotesToMidi.h"
#include "platform/ByteOrder.h"

namespace {

constexpr uint32_t MaxTime = std::numeric_limits<uint32_t>::max();

} // namespace

int LevelToVelocity(int64_t level)
{
    // 64-bit arithmetic: levels come from files and may be anything.
    const int64_t v = (level * 30 - 346) / 693 + 127;
    return int(std::clamp<int64_t>(v, 0, 127));
}

int32_t VelocityToLevel(int velocity)
{
    return int32_t((int64_t(velocity) * 693 - 88026) / 30);
}

// ---------------------------------------------------------------------------------------------
// TSimpleNote

void TSimpleNote::SetTime(uint32_t t)
{
    const int64_t duration = int64_t(GetEnd()) - int64_t(GetBegin());
    FEnd = SaturateCast<uint32_t>(int64_t(t) + duration);
    FBegin = t;
}

bool TSimpleNote::operator==(const TSimpleNote& other) const
{
    return GetTime() == other.GetTime() && GetEnd() == other.GetEnd() && FPitch == other.FPitch &&
        Level == other.Level && Patch == other.Patch && FTrack == other.FTrack && Channel == other.Channel &&
        Flags == other.Flags;
}

// ---------------------------------------------------------------------------------------------
// TNote

uint64_t TNote::NextSerial()
{
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

TNote::~TNote()
{
    if (StaveGroup && StaveUnlinkHook)
        StaveUnlinkHook(this);
    if (FOwner)
        FOwner->RemoveNote(this);
}

void TNote::Assign(const TSimpleNote& source)
{
    SetTime(source.GetBegin());
    SetEnd(source.GetEnd());
    SetPitch(source.GetPitch());
    Level = source.Level;
    Patch = source.Patch;
    SetTrack(source.GetTrack());
    Channel = source.Channel;
    Flags = source.Flags;
}

void TNote::SetTime(uint32_t t)
{
    if (t == GetBegin())
        return;
    const int64_t duration = int64_t(GetEnd()) - int64_t(GetBegin());
    const uint32_t end = SaturateCast<uint32_t>(int64_t(t) + duration);
    MoveTo(t, end);
}

void TNote::SetBegin(uint32_t t)
{
    if (t == GetBegin())
        return;
    uint32_t end = GetEnd();
    if (t >= end) {
        if (end > 0) {
            t = end - 1;
        } else {
            // A note that ends at 0 cannot start before its end: it becomes 0..1.
            t = 0;
            end = 1;
        }
    }
    MoveTo(t, end);
}

void TNote::SetEnd(uint32_t t)
{
    if (t == GetEnd())
        return;
    uint32_t begin = GetBegin();
    if (t <= begin) {
        if (begin < MaxTime) {
            t = begin + 1;
        } else {
            begin = MaxTime - 1;
            t = MaxTime;
        }
    }
    MoveTo(begin, t);
}

void TNote::MoveTo(uint32_t begin, uint32_t end)
{
    if (FOwner)
        FOwner->ChangeNoteTimes(this, begin, end);
    else
        FBegin = begin, FEnd = end;
}

void TNote::SetTrack(uint8_t track)
{
    if (FOwner)
        FOwner->ChangeNoteTrack(this, track);
    else
        FTrack = track;
}

void TNote::Delete()
{
    if (FOwner)
        FOwner->RemoveNote(this);
    delete this;
}

void TNote::SetOwner(TNotes* owner)
{
    if (FOwner)
        FOwner->RemoveNote(this);
    if (owner)
        owner->InsertNote(this);
}

// ---------------------------------------------------------------------------------------------
// TTracks

TTrackInfo& TTracks::GetTrack(uint8_t n)
{
    if (size() < size_t(n) + 1)
        resize(size_t(n) + 1);
    TTrackInfo& track = (*this)[n];
    ++track.Count;
    return track;
}

void TTracks::ReleaseTrack(uint8_t n)
{
    if (n >= size())
        return;
    if ((*this)[n].Count-- == 1)
        RemoveUnused();
}

void TTracks::RemoveUnused()
{
    while (size() >= 2 && back().Count <= 0 && back().Name.empty())
        pop_back();
}

// ---------------------------------------------------------------------------------------------
// TNotes: the pool of index entries

namespace {

// Chunks hold 64 blocks at first and twice as many each time, up to 4096.
constexpr size_t FirstChunkBlocks = 64, MostChunkBlocks = 4096;
// A chunk begins with its link to the next one; its blocks follow at this offset, so that they are
// aligned as the allocation is.
constexpr size_t ChunkHeader = alignof(std::max_align_t);

} // namespace

bool TNotes::TEntryPool::IsBlock(size_t bytes, size_t alignment) const
{
    return bytes == FBlockSize && alignment <= ChunkHeader && bytes % alignment == 0;
}

void* TNotes::TEntryPool::do_allocate(size_t bytes, size_t alignment)
{
    // The first request sets the size of the blocks: the sets ask for nodes of one size only.
    if (FBlockSize == 0 && bytes >= sizeof(TFreeBlock) && bytes % alignof(TFreeBlock) == 0)
        FBlockSize = bytes;
    if (!IsBlock(bytes, alignment))
        return ::operator new(bytes, std::align_val_t(alignment));
    if (FFree) {
        TFreeBlock* block = FFree;
        FFree = block->Next;
        return block;
    }
    if (FUncutEnd - FUncut < std::ptrdiff_t(FBlockSize)) {
        const size_t blocks = std::clamp(FChunkBlocks * 2, FirstChunkBlocks, MostChunkBlocks);
        // The only allocation of the pool: when it fails, nothing has changed.
        char* memory = static_cast<char*>(::operator new(ChunkHeader + blocks * FBlockSize));
        FChunks = ::new (memory) TChunk{FChunks};
        FChunkBlocks = blocks;
        FUncut = memory + ChunkHeader;
        FUncutEnd = FUncut + blocks * FBlockSize;
    }
    void* block = FUncut;
    FUncut += FBlockSize;
    return block;
}

void TNotes::TEntryPool::do_deallocate(void* p, size_t bytes, size_t alignment)
{
    if (IsBlock(bytes, alignment))
        FFree = ::new (p) TFreeBlock{FFree};
    else
        ::operator delete(p, std::align_val_t(alignment));
}

void TNotes::TEntryPool::release() noexcept
{
    while (FChunks) {
        TChunk* next = FChunks->Next;
        ::operator delete(static_cast<void*>(FChunks));
        FChunks = next;
    }
    FFree = nullptr;
    FUncut = FUncutEnd = nullptr;
    FChunkBlocks = 0;
}

// ---------------------------------------------------------------------------------------------
// TNotes: membership and index

TNotes::~TNotes()
{
    DeleteAllNotes();
}

TNote* TNotes::AddNote(uint32_t begin, uint32_t end, uint8_t pitch, int32_t level, uint8_t patch, uint8_t track,
                       uint8_t channel)
{
    auto note = std::make_unique<TNote>(begin, end, pitch, level, patch, track, channel);
    note->SetOwner(this);
    return note.release();
}

TNote* TNotes::AddNoteCopy(const TSimpleNote& source)
{
    auto note = std::make_unique<TNote>(source);
    note->SetOwner(this);
    return note.release();
}

TNotes::TEntry TNotes::EntryOf(TNote* note)
{
    return {note->GetBegin(), note->GetEnd(), note};
}

std::pair<size_t, size_t> TNotes::BucketSpan(const TEntry& entry)
{
    return {entry.Begin / BucketLength, std::max(entry.Begin, entry.End) / BucketLength};
}

void TNotes::IndexNote(TNote* note)
{
    const TEntry entry = EntryOf(note);
    const auto [first, last] = BucketSpan(entry);
    if (last - first >= MaxBucketSpan) {
        FLongNotes.insert(entry);
    } else {
        if (FBuckets.size() <= last)
            FBuckets.resize(last + 1);
        size_t k = first;
        try {
            for (; k <= last; ++k) {
                if (!FBuckets[k])
                    FBuckets[k] = std::make_unique<TBucket>(&FPool);
                FBuckets[k]->insert(entry);
            }
        } catch (...) {
            // Out of memory half way: the note leaves the buckets it entered, so that every indexed
            // note sits in all the buckets of its times.
            for (size_t j = first; j < k; ++j)
                FBuckets[j]->erase(entry);
            throw;
        }
    }
    if (entry.End > FLength)
        FLength = entry.End;
}

void TNotes::UnindexNote(TNote* note)
{
    const TEntry entry = EntryOf(note);
    const auto [first, last] = BucketSpan(entry);
    if (last - first >= MaxBucketSpan) {
        FLongNotes.erase(entry);
    } else {
        for (size_t k = first; k <= last && k < FBuckets.size(); ++k)
            if (FBuckets[k])
                FBuckets[k]->erase(entry);
    }
    if (entry.End == FLength)
        FLengthValid = false;
}

void TNotes::InsertNote(TNote* note)
{
    if (!note || note->FOwner == this)
        return;
    if (note->FOwner)
        note->FOwner->RemoveNote(note);
    IndexNote(note);
    try {
        Tracks.GetTrack(note->GetTrack());
    } catch (...) {
        UnindexNote(note);
        throw;
    }
    ++FCount;
    note->FOwner = this;
}

void TNotes::RemoveNote(TNote* note)
{
    if (!Contains(note))
        return;
    UnindexNote(note);
    --FCount;
    Tracks.ReleaseTrack(note->GetTrack());
    note->FOwner = nullptr;
}

void TNotes::ChangeNoteTimes(TNote* note, uint32_t begin, uint32_t end)
{
    if (!Contains(note)) {
        if (note)
            note->FBegin = begin, note->FEnd = end;
        return;
    }
    UnindexNote(note);
    const uint32_t oldBegin = note->FBegin, oldEnd = note->FEnd;
    note->FBegin = begin;
    note->FEnd = end;
    try {
        IndexNote(note);
    } catch (...) {
        // Out of memory: the note keeps its times, in the places its entries have just left.
        note->FBegin = oldBegin;
        note->FEnd = oldEnd;
        IndexNote(note);
        throw;
    }
}

void TNotes::ChangeNoteTrack(TNote* note, uint8_t track)
{
    if (!Contains(note)) {
        if (note)
            note->FTrack = track;
        return;
    }
    // The new track is counted first: when that fails for memory, the note stays where it was.
    Tracks.GetTrack(track);
    Tracks.ReleaseTrack(note->GetTrack());
    note->FTrack = track;
}

void TNotes::DeleteAllNotes() noexcept
{
    // The index is walked as it is, without a list of the notes: each note is deleted in the first
    // bucket of its times (or in the list of long notes), so once.
    const auto release = [this](TNote* note) {
        note->FOwner = nullptr;
        Tracks.ReleaseTrack(note->GetTrack());
        delete note;
    };
    for (size_t k = 0; k < FBuckets.size(); ++k)
        if (FBuckets[k])
            for (const TEntry& entry : *FBuckets[k])
                if (BucketSpan(entry).first == k)
                    release(entry.Note);
    for (const TEntry& entry : FLongNotes)
        release(entry.Note);
    FBuckets = decltype(FBuckets)();
    FLongNotes.clear();
    // Every entry has gone back to the pool: so does the pool's memory.
    FPool.release();
    FCount = 0;
    FLength = 0;
    FLengthValid = true;
}

// ---------------------------------------------------------------------------------------------
// TNotes: copies

void TNotes::Assign(const TNotes& source)
{
    if (&source == this)
        return;
    DeleteAllNotes();
    TNoteArray notes;
    source.GetAllNotes(notes);
    for (const TNote* note : notes)
        AddNoteCopy(*note);
    Copyright = source.Copyright;
    Key = source.Key;
    Minor = source.Minor;
    Tracks = source.Tracks;
    Bars = source.Bars;
    FLength = source.FLength;
    FLengthValid = source.FLengthValid;
}

TNotes& TNotes::operator=(const TNotes& source)
{
    Assign(source);
    return *this;
}

void TNotes::Clear() noexcept
{
    DeleteAllNotes();
    Copyright = std::string();
    Key = 0;
    Minor = false;
    // Track 0 without a name, in the storage the list already has (it always holds track 0).
    Tracks.resize(1);
    Tracks.front() = TTrackInfo();
    // Taking over an empty bar map allocates nothing.
    Bars = TBars();
}

// ---------------------------------------------------------------------------------------------
// TNotes: queries

void TNotes::GetAllNotes(TNoteArray& out) const
{
    out.clear();
    out.reserve(FCount);
    for (size_t k = 0; k < FBuckets.size(); ++k) {
        if (!FBuckets[k])
            continue;
        const TBucket& bucket = *FBuckets[k];
        // Each note is taken from the bucket where it begins.
        for (auto it = bucket.lower_bound(uint32_t(k * BucketLength)); it != bucket.end(); ++it)
            out.push_back(it->Note);
    }
    if (!FLongNotes.empty()) {
        const auto middle = out.size();
        for (const TEntry& entry : FLongNotes)
            out.push_back(entry.Note);
        std::inplace_merge(out.begin(), out.begin() + std::ptrdiff_t(middle), out.end(), TNotePointerComparator());
    }
}

void TNotes::CollectRange(TNoteArray& out, int64_t from, int64_t to, bool byPitch, int lowPitch, int highPitch) const
{
    if (from > to)
        std::swap(from, to);
    if (byPitch && highPitch < lowPitch)
        std::swap(lowPitch, highPitch);

    auto qualifies = [&](const TEntry& entry) {
        const int64_t begin = entry.Begin;
        if (from < begin ? !(begin < to) : !(from < int64_t(entry.End)))
            return false;
        return !byPitch || (lowPitch <= entry.Note->GetPitch() && entry.Note->GetPitch() <= highPitch);
    };
    // Past this begin no note qualifies any more.
    auto beyond = [&](const TEntry& entry) {
        const int64_t begin = entry.Begin;
        return begin > from && begin >= to;
    };

    const size_t start = out.size();
    if (!FBuckets.empty() && to >= 0) {
        const size_t first = size_t(std::max<int64_t>(from, 0) / BucketLength);
        const size_t last = std::min<size_t>(size_t(to / BucketLength), FBuckets.size() - 1);
        // The first bucket holds every note that is sounding at its start; each later bucket
        // contributes the notes that begin in it, so every note is seen once and the output is
        // already in order.
        for (size_t k = first; k <= last; ++k) {
            if (!FBuckets[k])
                continue;
            const TBucket& bucket = *FBuckets[k];
            auto it = k == first ? bucket.begin() : bucket.lower_bound(uint32_t(k * BucketLength));
            for (; it != bucket.end(); ++it) {
                if (beyond(*it))
                    break;
                if (qualifies(*it))
                    out.push_back(it->Note);
            }
        }
    }
    if (!FLongNotes.empty()) {
        const size_t middle = out.size();
        for (const TEntry& entry : FLongNotes) {
            if (beyond(entry))
                break;
            if (qualifies(entry))
                out.push_back(entry.Note);
        }
        if (middle != start && middle != out.size())
            std::inplace_merge(out.begin() + std::ptrdiff_t(start), out.begin() + std::ptrdiff_t(middle), out.end(),
                               TNotePointerComparator());
    }
}

void TNotes::GetNotesInRange(TNoteArray& out, int64_t from, int64_t to) const
{
    out.clear();
    CollectRange(out, from, to, false, 0, 0);
}

void TNotes::AppendNotesInArea(TNoteArray& out, int lowPitch, int highPitch, int64_t from, int64_t to) const
{
    TNotePointerComparator less;
    std::sort(out.begin(), out.end(), less);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    const size_t middle = out.size();
    CollectRange(out, from, to, true, lowPitch, highPitch);
    std::inplace_merge(out.begin(), out.begin() + std::ptrdiff_t(middle), out.end(), less);
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void TNotes::GetNotesInArea(TNoteArray& out, int lowPitch, int highPitch, int64_t from, int64_t to) const
{
    out.clear();
    CollectRange(out, from, to, true, lowPitch, highPitch);
}

// ---------------------------------------------------------------------------------------------
// TNotes: length

uint32_t TNotes::ComputeNotesEnd(size_t* lastBucket) const
{
    uint32_t length = 0;
    size_t k = FBuckets.size();
    while (k > 0 && (!FBuckets[k - 1] || FBuckets[k - 1]->empty()))
        --k;
    if (lastBucket)
        *lastBucket = k;
    // Every note that ends in an occupied second is in that second's bucket, so the scan can stop
    // once the latest end seen lies in or after the bucket it reached. A note that ends before it
    // begins sits where it begins, which is why the scan may have to go back further.
    for (size_t i = k; i-- > 0;) {
        if (FBuckets[i])
            for (const TEntry& entry : *FBuckets[i])
                length = std::max(length, entry.End);
        if (uint64_t(length) >= uint64_t(i) * BucketLength)
            break;
    }
    for (const TEntry& entry : FLongNotes)
        length = std::max(length, entry.End);
    return length;
}

void TNotes::UpdateLength()
{
    size_t used = 0;
    FLength = ComputeNotesEnd(&used);
    FLengthValid = true;
    FBuckets.resize(used);
}

uint32_t TNotes::GetLength() const
{
    if (!FLengthValid) {
        FLength = ComputeNotesEnd(nullptr);
        FLengthValid = true;
    }
    return std::max(FLength, uint32_t(std::max(Bars.GetEndTime(), 0)));
}

bool TNotes::CheckIndex() const
{
    auto current = [this](const TEntry& e) {
        return e.Note->FOwner == this && e.Begin == e.Note->GetBegin() && e.End == e.Note->GetEnd();
    };
    size_t count = FLongNotes.size();
    for (const TEntry& entry : FLongNotes) {
        auto [first, last] = BucketSpan(entry);
        if (!current(entry) || last - first < MaxBucketSpan)
            return false;
    }
    for (size_t k = 0; k < FBuckets.size(); ++k) {
        if (!FBuckets[k])
            continue;
        for (const TEntry& entry : *FBuckets[k]) {
            auto [first, last] = BucketSpan(entry);
            if (!current(entry) || k < first || k > last || last - first >= MaxBucketSpan || FLongNotes.count(entry))
                return false;
            for (size_t j = first; j <= last; ++j)
                if (j >= FBuckets.size() || !FBuckets[j] || !FBuckets[j]->count(entry))
                    return false;
            if (k == first)
                ++count;
        }
    }
    if (count != FCount)
        return false;
    if (FLengthValid && FLength < ComputeNotesEnd(nullptr))
        return false;
    return true;
}

TPtr<TNotes> CloneNotes(const TNotes& source)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    *notes = source;
    return notes;
}

void CreateNotesFromSettings(const halgdat& settings, TPtr<TNotes>& out)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->Copyright = "Created with ZARN 4.1";
    notes->Bars.Tempo = double(settings.MIDITempo.GetValue());
    notes->Bars.MetreUp = uint32_t(settings.MIDIMetreUp.GetValue());
    notes->Bars.MetreDown = uint32_t(1) << std::clamp(settings.MIDIMetreDown.GetValue(), 0, 31);
    notes->Key = int8_t(settings.MIDIKey.GetValue());
    notes->Minor = settings.MIDIMinor.GetValue() != 0;
    out = notes;
}

double TempoAtStart(const TBars& bars)
{
    if (bars.empty())
        return 0;
    // The writer lays out a normalised copy of the bars: a gap before the first bar becomes a bar,
    // short bars merge into the next one and beats are refitted to the metre.
    TBars laid = bars;
    laid.Normalize();
    if (laid.empty())
        return 0;
    return TransMid::StartTempo(laid);
}

namespace {

// Stretches every time of the notes (notes, bars, beats, chords) by the factor.
void ScaleTimes(TNotes& notes, double factor)
{
    const auto scale = [factor](int64_t t) {
        return std::clamp<double>(std::llround(double(t) * factor), 0, double(INT32_MAX));
    };
    TNoteArray all;
    notes.GetAllNotes(all);
    for (TNote* note : all)
        notes.ChangeNoteTimes(note, uint32_t(scale(note->GetBegin())), uint32_t(scale(note->GetEnd())));
    TBars bars = notes.Bars;
    bars.clear();
    for (const TBar& bar : notes.Bars) {
        TBar stretched = bar;
        stretched.Start = int32_t(scale(bar.Start));
        stretched.End = int32_t(scale(bar.End));
        for (TBar::TOffbeat& beat : stretched.Offbeats)
            beat = int32_t(scale(beat));
        bars.insert(stretched);
    }
    notes.Bars = bars;
    const std::vector<TChord> chords(notes.Chords.begin(), notes.Chords.end());
    notes.Chords.clear();
    for (TChord chord : chords) {
        chord.Time = int32_t(scale(chord.Time));
        notes.Chords.insert(chord);
    }
    notes.UpdateLength();
}

// The stretches that start the file written from the bars at the tempo, worked out on a copy of the
// bars: the first comes from the tempo the file starts with now; when rounding to whole samples
// leaves the start off the tempo, a second one close to 1 brings it there.
std::vector<double> RetimeFactors(const TBars& bars, double tempo)
{
    std::vector<double> factors;
    TNotes copy;
    copy.Bars = bars;
    for (int pass = 0; pass < 3; ++pass) {
        const double from = TempoAtStart(copy.Bars);
        if (!(from > 0) || from == tempo)
            break;
        const double factor = from / tempo;
        // A second stretch only mends rounding. One far from 1 would come from bars the writer cannot
        // hold in the old metre at the new tempo (longer than 10 s, so without beats); the new metre
        // that the window lays next holds them.
        if (pass > 0 && std::abs(factor - 1) > 1e-3)
            break;
        factors.push_back(factor);
        ScaleTimes(copy, factor);
        copy.Bars.Tempo = tempo;
    }
    return factors;
}

// The latest time of the notes, bars and chords after the stretches, rounded as ScaleTimes does.
int64_t LatestTimeAfter(const TNotes& notes, const std::vector<double>& factors)
{
    int64_t latest = std::max(notes.Bars.GetEndTime(), 0);
    TNoteArray all;
    notes.GetAllNotes(all);
    for (const TNote* note : all)
        latest = std::max<int64_t>(latest, std::max(note->GetBegin(), note->GetEnd()));
    for (const TChord& chord : notes.Chords)
        latest = std::max<int64_t>(latest, chord.Time);
    for (const double factor : factors)
        latest = std::llround(double(latest) * factor);
    return latest;
}

} // namespace

bool RetimePassesMaxTime(const TNotes& notes, double tempo)
{
    if (!(tempo > 0) || !std::isfinite(tempo) || notes.Bars.empty())
        return false;
    return LatestTimeAfter(notes, RetimeFactors(notes.Bars, tempo)) > int64_t(MaxNoteTime);
}

bool RetimeToTempo(TNotes& notes, double tempo)
{
    if (!(tempo > 0) || !std::isfinite(tempo))
        return false;
    if (!notes.Bars.empty()) {
        const std::vector<double> factors = RetimeFactors(notes.Bars, tempo);
        // Stretched past the latest time a file holds, notes would be cut there.
        if (LatestTimeAfter(notes, factors) > int64_t(MaxNoteTime))
            return false;
        for (const double factor : factors)
            ScaleTimes(notes, factor);
    }
    notes.Bars.Tempo = tempo;
    return true;
}

namespace {

// The bars with the beats of their metre: a bar long enough for beats whose beats are not those of
// the metre is divided evenly into them, as the writer refits a bar of up to 10 s. A bar longer than
// 10 s holds no beats, nor does one that was that long before a new tempo stretched it, yet it spans
// one bar of the metre, as in the file it came from.
TBars WithBeatsOfTheMetre(const TBars& bars)
{
    TBars written = bars;
    const int64_t minForBeats = bars.GetMinBarLengthForBeats();
    for (const TBar& bar : written) {
        if (bar.GetLength() >= minForBeats && bar.Offbeats.size() + 1 != bars.MetreUp) {
            bar.BeatsOn = true;
            bar.SetBeatCount(bars.MetreUp);
        }
    }
    return written;
}

} // namespace

void RebarToMetre(TBars& bars, uint32_t up, uint32_t down)
{
    const double oldBeat = 4.0 / double(bars.MetreDown ? bars.MetreDown : 4); // quarters
    const TBars old = WithBeatsOfTheMetre(bars);
    // Past their end the old bars go on at the tempo of the writer's last tempo segment over them
    // (laid over the bars with every beat they hold), which spans the last run of even beats. The
    // last beat alone may be off by the rounding of its lines, and a long reach past it would carry
    // that into the saved file's tempo.
    double endPace = 0; // samples per quarter
    if (!old.empty()) {
        const TTempoMap map = TransMid::BuildTempoMap(old);
        auto segment = map.lower_bound(std::prev(old.end())->End);
        if (segment != map.begin())
            --segment;
        endPace = segment->second.samplesPerTick * 120;
    }
    bars.MetreUp = up;
    bars.MetreDown = down;
    if (bars.empty())
        return;
    // The old bars as a time line: each of their beats (the spans between bar lines and beats, as
    // the writer takes them) lasts one old beat; a gap between bars goes on at the pace of the beat
    // before it. Knots hold (time, quarters from the first bar line).
    std::vector<std::pair<double, double>> knots;
    double quarters = 0, samplesPerQuarter = 0;
    int64_t segments = 0;
    for (const TBar& bar : old) {
        TBarBeatList lines;
        bar.GetBeats(lines);
        for (auto b = lines.begin(), e = std::next(b); e != lines.end(); b = e++) {
            if (e->Time <= b->Time || (!knots.empty() && b->Time < knots.back().first))
                continue;
            if (knots.empty())
                knots.emplace_back(b->Time, 0.0);
            else if (b->Time > knots.back().first) {
                quarters += (b->Time - knots.back().first) / samplesPerQuarter;
                knots.emplace_back(b->Time, quarters);
            }
            quarters += oldBeat;
            ++segments;
            samplesPerQuarter = (double(e->Time) - double(b->Time)) / oldBeat;
            knots.emplace_back(e->Time, quarters);
        }
    }
    bars.clear();
    if (knots.size() < 2 || up == 0 || down == 0)
        return;
    if (endPace > 0)
        samplesPerQuarter = endPace;
    const auto timeAt = [&](double q) {
        double t;
        if (q >= knots.back().second) {
            t = knots.back().first + (q - knots.back().second) * samplesPerQuarter;
        } else {
            auto k = std::upper_bound(knots.begin(), knots.end(), q,
                                      [](double x, const std::pair<double, double>& knot) { return x < knot.second; });
            const auto& [t1, q1] = *k;
            const auto& [t0, q0] = *std::prev(k);
            t = t0 + (q - q0) / (q1 - q0) * (t1 - t0);
        }
        return SaturateCast<int32_t>(std::llround(std::min(t, double(INT32_MAX))));
    };
    // New bars of whole beats cover the old ones; the last may reach past their end. A beat is at
    // least a 16th of an old one, so the count is bounded by the old beats (and gaps that damaged
    // bars leave cannot make it unbounded).
    const double beat = 4.0 / double(down);
    const int64_t most = (segments * 16 + up - 1) / up + 1;
    const double beats = std::ceil(quarters / beat - 1e-9);
    const int64_t count = std::clamp<int64_t>(int64_t(std::min(beats, 1e12) + up - 1) / up, 1, most);
    for (int64_t j = 0; j < count; ++j) {
        const double first = double(j) * up;
        TBar bar(timeAt(first * beat), timeAt((first + up) * beat));
        for (uint32_t k = 1; k < up; ++k)
            bar.Offbeats.push_back(timeAt((first + k) * beat));
        bars.insert(bar);
    }
    bars.Renumber();
}

std::string NotesTooLateText()
{
    return TranslateText("Notes reach later than a file can hold (27 h 3 min).", 13140);
}

bool HasNotesPastMaxTime(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    return std::any_of(all.begin(), all.end(), [](const TNote* note) {
        return note->GetBegin() > MaxNoteTime || note->GetEnd() > MaxNoteTime;
    });
}
