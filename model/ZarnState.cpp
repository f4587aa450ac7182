/*
 * Keeps the list of open documents and answers questions about it by walking it from the front, so
 * the first match wins. Documents are told apart by object address, files by normalized path, and
 * untitled numbers are counted separately for each kind. SaveWinDataToFile uses the file lookup to
 * refuse a path that another window shows. The record stores each document's kind ahead of its
 * data, because reading needs the kind to choose the tag and the maker.
 */
#include "model/ZarnState.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/DocumentKinds.h"
#include "model/ObjectRecords.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {
// A plain pointer that owns nothing: it must be set back to null before the state it points to is
// destroyed.
TZarnState* CurrentState = nullptr;
}

TZarnState* GetZarnState()
{
    return CurrentState;
}

void SetZarnState(TZarnState* state)
{
    CurrentState = state;
}

void TZarnState::Add(const TPtr<TWinData>& document)
{
    if (document.IsEmpty())
        return;
    // Compares objects, not paths, so two documents of one file can both be listed.
    for (const auto& entry : list)
        if (entry.Get() == document.Get())
            return;
    list.push_back(document);
}

void TZarnState::Remove(const TPtr<TWinData>& document)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.Get() == document.Get(); });
    if (it != list.end())
        list.erase(it);
}

TMDIChild* TZarnState::GetWaveWindow() const
{
    for (const auto& entry : list)
        if (entry->GetDataType() == WINDATA_AUDIO && entry->Window)
            return entry->Window;
    return nullptr;
}

bool SameFilePath(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    // Equal text needs no file system query.
    if (a == b)
        return true;
    // Made absolute first: weakly_canonical leaves a relative path relative when none of its
    // folders exists, so a relative and an absolute name of one new file would differ.
    auto normal = [](const std::string& p) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(p, ec).lexically_normal();
        auto canonical = std::filesystem::weakly_canonical(absolute, ec);
        // When the path cannot be resolved, the absolute form is compared instead, so the error
        // never reaches the caller.
        if (ec)
            canonical = absolute;
        return canonical.lexically_normal();
    };
    return normal(a) == normal(b);
}

TMDIChild* TZarnState::FindWindowByFile(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    // An unsaved document has an empty path, which SameFilePath never matches.
    for (const auto& entry : list)
        if (entry->Window && SameFilePath(entry->FilePath, path))
            return entry->Window;
    return nullptr;
}

int TZarnState::GetMaxUntitledNumber(int kind) const
{
    int highest = 0;
    for (const auto& entry : list)
        if (entry->GetDataType() == kind)
            highest = std::max<int>(highest, entry->UntitledNumber);
    return highest;
}

// Zero means not numbered yet. With 1 and 3 taken by others of the kind, a new document gets 4:
// gaps are not refilled. If two documents both hold 2 and that is the highest, the one asked about
// gets 3. Nothing is stored here; TWinData::GetName keeps the result.
int TZarnState::GetUntitledNumber(const TWinData& document) const
{
    const int kind = document.GetDataType();
    if (document.UntitledNumber != 0) {
        const bool claimed = std::any_of(list.begin(), list.end(), [&](const auto& e) {
            return e.Get() != &document && e->GetDataType() == kind && e->UntitledNumber == document.UntitledNumber;
        });
        if (!claimed)
            return document.UntitledNumber;
    }
    return GetMaxUntitledNumber(kind) + 1;
}

void SaveWinDataToFile(TPtr<TWinData>& document, const std::string& path)
{
    TMDIChild* window = GetZarnState() ? GetZarnState()->FindWindowByFile(path) : nullptr;
    // A document may be saved over the file its own window shows. The test comes before
    // SaveToFile, so a refusal leaves the file untouched.
    if (window && window != document->Window)
        throw std::runtime_error(
            TranslateText("Some other window is associated with this file.\nPlease close it first.", 10230));
    document->SaveToFile(path);
}

void TZarnState::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "TZarnState");
    WriteVersion(stream, 0);
    WriteLong(stream, static_cast<std::int32_t>(list.size()));
    for (const auto& document : list) {
        const int kind = document->GetDataType();
        // Looked up before the kind is written, so an unregistered kind leaves no partial entry of
        // its own in the stream.
        const TWinDataKind* entry = FindWinDataKind(kind);
        if (!entry)
            ThrowUnknownDataType();
        WriteLong(stream, kind);
        WritePtr(stream, document, entry->Tag.c_str());
    }
}

void TZarnState::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "TZarnState");
    ReadVersion(stream, 0);
    // The count is only a promise: entries are read until it is reached or the data ends (which fails).
    const std::uint32_t count = ReadLongValue(stream);
    // Cleared only after signature, version and count were read, so a failure in those leaves the
    // old list in place.
    list.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t kind = 0;
        ReadLong(stream, kind);
        const TWinDataKind* entry = FindWinDataKind(kind);
        if (!entry || !entry->Make)
            ThrowUnknownDataType();
        TPtr<TWinData> document;
        // TWinData is abstract, so the object has to come from the maker of the kind just read.
        ReadPtrMadeBy(stream, document, entry->Tag.c_str(), [&] { return MakeWinData<TWinData>(kind); });
        if (document.IsEmpty()) // an empty entry lists nothing
            continue;
        list.push_back(std::move(document));
    }
}
