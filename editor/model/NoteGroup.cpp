/*
 * Keeps the selection's members in a multimap that owns the snapshots, a list of them in the order
 * they were added, and edges that point into the map. Additions meet in Insert, removals in Erase
 * or ReleaseNotes, and these keep map, list, edges and the document notes' selected flags in step.
 * Removal writes to the document note, so a note must leave the group before it is destroyed.
 * Member changes run inside a TBatch, so nested calls report once.
 */
#include "editor/model/NoteGroup.h"

int32_t TNoteGroup::GroupEdge::GetTime() const
{
    if (!EdgeNote)
        return EdgeTime;
    return int32_t(Right ? EdgeNote->GetEnd() : EdgeNote->GetTime());
}

void TNoteGroup::GroupEdge::SetTime(int32_t time)
{
    EdgeTime = time;
    EdgeNote = nullptr;
    Bound = false;
}

void TNoteGroup::GroupEdge::Bind(TSimpleNote* snapshot)
{
    EdgeTime = 0;
    EdgeNote = snapshot;
    Bound = snapshot != nullptr;
}

void TNoteGroup::GroupEdge::Detach(const TSimpleNote* snapshot)
{
    if (!EdgeNote || EdgeNote != snapshot)
        return;
    // GetTime has to run while the pointer is still set: Bind left EdgeTime at 0, and that value
    // would be kept otherwise.
    EdgeTime = GetTime();
    EdgeNote = nullptr;
}

TSimpleNote* TNoteGroup::Add(TNote* note)
{
    if (!note || !note->HasFlag(TNoteFlags::fVisible))
        return nullptr;
    return AddNote(note);
}

TSimpleNote* TNoteGroup::AddNote(TNote* note)
{
    TBatch batch(*this);
    if (!note)
        return nullptr;
    if (TSimpleNote* existing = FindSnapshot(note))
        return existing;
    // Set before the copy is taken, so that the snapshot carries the flag too.
    note->SetFlag(TNoteFlags::fSelected, true);
    return Insert(note, *note);
}

TSimpleNote* TNoteGroup::AddSimpleNote(const TSimpleNote& value)
{
    TBatch batch(*this);
    return Insert(nullptr, value);
}

TSimpleNote* TNoteGroup::Insert(TNote* note, const TSimpleNote& value)
{
    MembersChanged = true;
    auto it = Entries.emplace(note, TEntry{note, TSimpleNote(value), {}});
    TSimpleNote* snapshot = &it->second.Snapshot;
    // Multimap nodes do not move, so the list can hold the snapshot's address; the stored position
    // lets Erase unlink it without a search.
    it->second.OrderPosition = Order.insert(Order.end(), snapshot);
    // After Clear the left edge is at 0 and no start is smaller, so the first member binds it by
    // count. Adding 100..200 and then 50..150 moves the left edge to the second note, while the
    // right edge stays with the first at 200.
    if (snapshot->GetTime() < uint32_t(LeftEdge.GetTime()) || Entries.size() == 1)
        LeftEdge.Bind(snapshot);
    if (snapshot->GetEnd() > uint32_t(RightEdge.GetTime()))
        RightEdge.Bind(snapshot);
    return snapshot;
}

TSimpleNote* TNoteGroup::FindSnapshot(const TNote* note)
{
    if (!note)
        return nullptr;
    auto it = Entries.find(const_cast<TNote*>(note));
    return it == Entries.end() ? nullptr : &it->second.Snapshot;
}

void TNoteGroup::Remove(TNote* note)
{
    // Members without a document note share the null key, so null cannot name one of them.
    if (!note)
        return;
    auto it = Entries.find(note);
    if (it != Entries.end())
        Erase(it);
}

void TNoteGroup::DetachSavedEdges(const TSimpleNote* snapshot)
{
    SavedLeftEdge.Detach(snapshot);
    SavedRightEdge.Detach(snapshot);
}

TNoteGroup::TEntries::iterator TNoteGroup::Erase(TEntries::iterator entry)
{
    TBatch batch(*this);
    MembersChanged = true;
    TSimpleNote* snapshot = &entry->second.Snapshot;
    if (entry->second.Note)
        entry->second.Note->SetFlag(TNoteFlags::fSelected, false);
    // Unlinked first so that FirstNote and LastNote below cannot choose it again; the entry is
    // freed last because Detach still reads its time.
    Order.erase(entry->second.OrderPosition);
    DetachSavedEdges(snapshot);
    if (Order.empty()) {
        LeftEdge.Bind(nullptr);
        RightEdge.Bind(nullptr);
    } else {
        if (LeftEdge.GetNote() == snapshot)
            LeftEdge.Bind(FirstNote());
        if (RightEdge.GetNote() == snapshot)
            RightEdge.Bind(LastNote());
    }
    return Entries.erase(entry);
}

void TNoteGroup::Clear()
{
    TBatch batch(*this);
    LeftEdge.SetTime(0);
    RightEdge.SetTime(0);
    ReleaseNotes();
}

void TNoteGroup::ReleaseNotes()
{
    TBatch batch(*this);
    // Turns each edge into a bare time while its snapshot can still be read; after Entries.clear()
    // the pointer would dangle.
    LeftEdge.SetTime(LeftEdge.GetTime());
    RightEdge.SetTime(RightEdge.GetTime());
    if (!Entries.empty())
        MembersChanged = true;
    for (auto& [note, entry] : Entries) {
        if (note)
            note->SetFlag(TNoteFlags::fSelected, false);
        DetachSavedEdges(&entry.Snapshot);
    }
    Entries.clear();
    Order.clear();
}

TSimpleNote* TNoteGroup::FirstNote() const
{
    TSimpleNote* best = nullptr;
    for (TSimpleNote* s : Order)
        if (!best || s->GetBegin() < best->GetBegin())
            best = s;
    return best;
}

TSimpleNote* TNoteGroup::LastNote() const
{
    TSimpleNote* best = nullptr;
    for (TSimpleNote* s : Order)
        if (!best || s->GetEnd() > best->GetEnd())
            best = s;
    return best;
}

TNote* TNoteGroup::FindNote(const TSimpleNote* snapshot) const
{
    if (!snapshot)
        return nullptr;
    for (const auto& [note, entry] : Entries)
        if (&entry.Snapshot == snapshot)
            return note;
    return nullptr;
}

void TNoteGroup::Refresh()
{
    TBatch batch(*this);
    // Only the document notes (in key order) and which notes the edges were bound to are kept from
    // the old group: no pointer into its entries survives the rebuild.
    TNoteArray notes;
    GetNotes(notes);
    TNote* leftNote = FindNote(LeftEdge.GetNote());
    TNote* rightNote = FindNote(RightEdge.GetNote());
    SavedLeftEdge = LeftEdge;
    SavedRightEdge = RightEdge;
    // This detaches the saved edges, which keep their times until they are bound again below, if
    // their note came back. Members without a document note are null in the array and are not
    // rebuilt.
    Clear();
    for (TNote* note : notes) {
        Remove(note);
        Add(note);
    }
    if (TSimpleNote* s = FindSnapshot(leftNote))
        SavedLeftEdge.Bind(s);
    if (TSimpleNote* s = FindSnapshot(rightNote))
        SavedRightEdge.Bind(s);
}

void TNoteGroup::SetFromSimpleNotes(const std::vector<TSimpleNote>& values)
{
    TBatch batch(*this);
    Clear();
    for (const TSimpleNote& value : values)
        AddSimpleNote(value);
}

void TNoteGroup::GetSnapshots(std::vector<TSimpleNote>& out) const
{
    out.clear();
    out.reserve(Order.size());
    for (const TSimpleNote* s : Order)
        out.push_back(*s);
}

void TNoteGroup::GetNotes(TNoteArray& out) const
{
    out.clear();
    for (const auto& [note, entry] : Entries)
        out.push_back(note);
}

void TNoteGroup::AddNotes(const TNoteArray& notes)
{
    TBatch batch(*this);
    for (TNote* note : notes)
        Add(note);
}

void TNoteGroup::EndBatch()
{
    // AddNotes with three new visible notes goes from depth 1 to 2 and back for each one, and the
    // handler runs once, at 0.
    if (--BatchDepth != 0 || !MembersChanged)
        return;
    MembersChanged = false;
    if (OnChange)
        OnChange();
}
