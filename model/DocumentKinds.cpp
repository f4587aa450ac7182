/*
 * Keeps one process-wide table from document kind number to tag and maker. Registering hands back
 * the entry it displaced so that restoring can undo it, and MakeWinData goes through the lookup
 * here before it calls a maker.
 */
#include "model/DocumentKinds.h"

#include "foundation/Msgs.h"
#include "model/GSData.h"
#include "model/MidData.h"

#include <map>
#include <stdexcept>

namespace {
std::map<int, TWinDataKind>& Kinds()
{
    // Built on the first call, so start-up code in other files can register in any order. An entry
    // with an empty maker is found by lookup, yet MakeWinData refuses it.
    static std::map<int, TWinDataKind> kinds = {
        {WINDATA_AUDIO, {WINDATA_AUDIO, "TWavData", {}}},
        {WINDATA_MIDI, {WINDATA_MIDI, "TMidData", [] { return TPtr<TWinData>(TPtr<TMidData>::New()); }}},
        {WINDATA_SPECTRAL, {WINDATA_SPECTRAL, "TGSData", [] { return TPtr<TWinData>(TPtr<TGSData>::New()); }}},
        {WINDATA_NOTE_EDITOR, {WINDATA_NOTE_EDITOR, "hNEData", {}}},
    };
    return kinds;
}
} // namespace

TWinDataKind RegisterWinDataKind(int kind, const std::string& tag, TWinDataMaker make)
{
    auto& kinds = Kinds();
    TWinDataKind previous;
    if (auto it = kinds.find(kind); it != kinds.end())
        previous = it->second;
    kinds[kind] = TWinDataKind{kind, tag, std::move(make)};
    return previous;
}

void RestoreWinDataKind(int kind, const TWinDataKind& entry)
{
    if (entry.Kind == 0)
        Kinds().erase(kind);
    else
        Kinds()[entry.Kind] = entry;
}

const TWinDataKind* FindWinDataKind(int kind)
{
    auto& kinds = Kinds();
    auto it = kinds.find(kind);
    return it == kinds.end() ? nullptr : &it->second;
}

void ThrowUnknownDataType()
{
    throw std::runtime_error(TranslateText("Unknown data type", 10743));
}
