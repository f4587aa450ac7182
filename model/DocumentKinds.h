// The kinds of document data that records can hold, by kind number: the tag of a kind's handle
// records and the maker of a new, empty document of that kind. Readers of records that list
// documents of any kind (the workspace record) and of records that hold a document of a kind built
// in a higher folder (the audio document inside spectral data) make their objects through this table.
//
// The model registers its own kinds (2 MIDI "TMidData", 3 spectral "TGSData"); the tags of kinds 1
// (audio, "TWavData") and 5 (note-editor document, "hNEData") are known from the start, and their
// makers are registered at start-up by the folders that build them. Filled on the interface thread
// before any document is read; only read afterwards.
#pragma once

#include "foundation/Ptr.h"
#include "model/WinData.h"

#include <functional>
#include <string>

using TWinDataMaker = std::function<TPtr<TWinData>()>;

struct TWinDataKind {
    int Kind = 0;       // 0: no entry
    std::string Tag;    // the tag of the kind's handle records ("TPtr<" + tag + ">")
    TWinDataMaker Make; // a new empty document of the kind; empty while no folder registered one
};

// Registers the kind (replacing an entry of the same number) and returns the entry it replaced
// (Kind 0 when there was none), so that a test can put it back.
TWinDataKind RegisterWinDataKind(int kind, const std::string& tag, TWinDataMaker make);
// Puts an entry back as it was (an entry with Kind 0 removes the kind given).
void RestoreWinDataKind(int kind, const TWinDataKind& entry);

// The entry of the kind; null when the kind is unknown.
const TWinDataKind* FindWinDataKind(int kind);

// A new empty document of the kind. Throws runtime_error "Unknown data type" when the kind is
// unknown or has no maker, or when the maker's document is not a T.
template <class T = TWinData> TPtr<T> MakeWinData(int kind);

[[noreturn]] void ThrowUnknownDataType();

template <class T> TPtr<T> MakeWinData(int kind)
{
    const TWinDataKind* entry = FindWinDataKind(kind);
    if (!entry || !entry->Make)
        ThrowUnknownDataType();
    TPtr<T> made = DynamicPtrCast<T>(entry->Make());
    if (made.IsEmpty())
        ThrowUnknownDataType();
    return made;
}
