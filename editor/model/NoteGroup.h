// The selection group of a note-editor window: the working copies ("snapshots") of the selected
// notes. Operations change only the snapshots; the note processor's commit writes the differences
// back into the document as one undo step. A snapshot without a document note stands for a note
// still to be created. The group keeps a left and a right edge (earliest start, latest end), each
// bound to a snapshot or holding a bare time, and the edges saved when the current operation started.
//
// Snapshots live inside their entries and keep their address until the entry is removed. An edge
// never refers to a removed snapshot: a saved edge whose snapshot goes keeps its time and still
// counts as bound.
//
// Whoever shows the selection follows it through one change handler: it runs after every change of
// the members (not of their snapshots' values). A call of the group, or a batch around several,
// reports its changes once, when it ends.
#pragma once

#include "model/Notes.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <vector>

class TNoteGroup {
public:
    class GroupEdge {
    public:
        // The bound snapshot's start (left edge) or end (right edge), else the bare time.
        int32_t GetTime() const;
        // A bare time: no snapshot.
        void SetTime(int32_t time);
        // Binds the edge to the snapshot (null: time 0, unbound).
        void Bind(TSimpleNote* snapshot);
        TSimpleNote* GetNote() const { return EdgeNote; }
        // Bound to a snapshot, now or when the snapshot was removed (saved edges).
        bool IsBound() const { return Bound; }

    protected:
        explicit GroupEdge(bool right) : Right(right) {}

    private:
        friend class TNoteGroup;
        // When bound to snapshot: keeps its time and stays marked bound, without the pointer.
        void Detach(const TSimpleNote* snapshot);

        bool Right;
        int32_t EdgeTime = 0;
        TSimpleNote* EdgeNote = nullptr;
        bool Bound = false;
    };
    class GroupLeftEdge : public GroupEdge {
    public:
        GroupLeftEdge() : GroupEdge(false) {}
    };
    class GroupRightEdge : public GroupEdge {
    public:
        GroupRightEdge() : GroupEdge(true) {}
    };

    using TOrder = std::list<TSimpleNote*>;
    struct TEntry {
        TNote* Note;
        TSimpleNote Snapshot;
        TOrder::iterator OrderPosition;
    };
    // Keyed by the document note (null for a note still to be created), ordered by address.
    using TEntries = std::multimap<TNote*, TEntry>;

    GroupLeftEdge LeftEdge;
    GroupRightEdge RightEdge;
    GroupLeftEdge SavedLeftEdge;
    GroupRightEdge SavedRightEdge;

    // Holds back the change handler while it lives: the members' changes made meanwhile are
    // reported once, when the outermost batch ends.
    class TBatch {
    public:
        explicit TBatch(TNoteGroup& group) : Group(group) { ++Group.BatchDepth; }
        ~TBatch() { Group.EndBatch(); }
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;

    private:
        TNoteGroup& Group;
    };
    using TChangeHandler = std::function<void()>;

    TNoteGroup() = default;
    TNoteGroup(const TNoteGroup&) = delete;
    TNoteGroup& operator=(const TNoteGroup&) = delete;

    // Runs after each change of the members; it may read the group but not change it, and must not
    // throw. Empty: nobody follows.
    void SetChangeHandler(TChangeHandler handler) { OnChange = std::move(handler); }

    // AddNote for a visible note; null for a null or invisible note.
    TSimpleNote* Add(TNote* note);
    // Adds the note whatever its visibility (sets its selected flag); the existing snapshot when it
    // is a member already; null for null.
    TSimpleNote* AddNote(TNote* note);
    // Adds a snapshot without a document note; the value is copied unchanged.
    TSimpleNote* AddSimpleNote(const TSimpleNote& value);
    void Remove(TNote* note);
    TEntries::iterator Erase(TEntries::iterator entry);
    // Both edges to time 0, then ReleaseNotes.
    void Clear();
    // Clears the members' selected flags, unbinds both edges keeping their times, removes all entries.
    void ReleaseNotes();
    bool HasSeveralNotes() const { return Entries.size() > 1; }
    // Smallest start (largest end); on ties the one added first; null when empty.
    TSimpleNote* FirstNote() const;
    TSimpleNote* LastNote() const;
    // Rebuilds the group from its document notes: visible ones come back with fresh snapshots.
    void Refresh();
    void SetFromSimpleNotes(const std::vector<TSimpleNote>& values);
    void GetSnapshots(std::vector<TSimpleNote>& out) const;
    // The document notes in key order (null for members without one).
    void GetNotes(TNoteArray& out) const;
    void AddNotes(const TNoteArray& notes);

    uint32_t GetCount() const { return uint32_t(Entries.size()); }
    TEntries& GetEntries() { return Entries; }
    const TEntries& GetEntries() const { return Entries; }
    const TOrder& GetOrder() const { return Order; }
    // The snapshot of a member note, null when the note is not a member.
    TSimpleNote* FindSnapshot(const TNote* note);
    // The document note of a member's snapshot; null for a snapshot without one or not in the group.
    TNote* FindNote(const TSimpleNote* snapshot) const;

private:
    TSimpleNote* Insert(TNote* note, const TSimpleNote& value);
    void DetachSavedEdges(const TSimpleNote* snapshot);
    void EndBatch();

    TEntries Entries;
    TOrder Order;
    TChangeHandler OnChange;
    int BatchDepth = 0;
    bool MembersChanged = false;
};
