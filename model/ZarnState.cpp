#include "model/ZarnState.h"

#include "foundation/Msgs.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {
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
    if (a == b)
        return true;
    auto normal = [](const std::string& p) {
        std::error_code ec;
        auto canonical = std::filesystem::weakly_canonical(p, ec);
        if (ec)
            canonical = std::filesystem::absolute(p, ec).lexically_normal();
        return canonical;
    };
    return normal(a) == normal(b);
}

TMDIChild* TZarnState::FindWindowByFile(const std::string& path) const
{
    if (path.empty())
        return nullptr;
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
    if (window && window != document->Window)
        throw std::runtime_error(
            TranslateText("Some other window is associated with this file.\nPlease close it first.", 10230));
    document->SaveToFile(path);
}

// The workspace record is written and read by the documents' own code; until the record form is
// built these keep the list as it is.
void TZarnState::WriteBinary(TBaseStream&) const
{
    throw std::logic_error("TZarnState record not built yet");
}

void TZarnState::ReadBinary(TBaseStream&)
{
    throw std::logic_error("TZarnState record not built yet");
}
