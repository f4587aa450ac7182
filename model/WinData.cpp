/*
 * Keeps a document's identity (path, display name, untitled number, saved flag) and moves it with
 * its settings to and from a stream. SetFileName ties a document to a file and drops its number;
 * while the path is empty, GetName asks the workspace state for one. WriteBinary and ReadBinary
 * must handle the fields in the same order.
 */
#include "model/WinData.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/ObjectRecords.h"
#include "model/ZarnState.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

TWinData::TWinData() : Settings(TPtr<halgdat>::New(*GetAlgData())) {}

std::string BareFileName(const std::string& path)
{
    // Only the last extension is cut: "a.b.wav" gives "a.b".
    return std::filesystem::path(path).stem().string();
}

void ThrowInvalidDataFormat()
{
    throw std::runtime_error(TranslateText("Invalid data format", 10152));
}

std::int32_t RescaleStoredPosition(std::int64_t value, std::int64_t rate, std::int32_t minimum)
{
    if (rate <= 0)
        ThrowInvalidDataFormat();
    // For example 3 at rate 44100 gives 1.5, truncated to 1.
    const long double scaled = std::trunc(static_cast<long double>(value) * StoredSampleRate / rate);
    // Checked before the cast, because converting an out-of-range floating-point value to an
    // integer is undefined.
    if (!(scaled >= minimum && scaled <= std::numeric_limits<std::int32_t>::max()))
        ThrowInvalidDataFormat();
    return static_cast<std::int32_t>(scaled);
}

void TWinData::SetFileName(const std::string& path)
{
    FilePath = path;
    Name = BareFileName(path);
    UntitledNumber = 0;
    Saved = true;
}

std::string TWinData::GetName()
{
    if (!FilePath.empty())
        return FilePath;
    const TZarnState* state = GetZarnState();
    // The number is stored so that the state counts it as taken when it numbers the next document.
    // Without a state the document keeps its own number, or takes 1.
    UntitledNumber = state ? state->GetUntitledNumber(*this) : (UntitledNumber != 0 ? UntitledNumber : 1);
    return std::string(TranslateText("Unsaved \"", 10211)) + Name + "." + GetDefaultExtension() + "\" #" +
        std::to_string(UntitledNumber);
}

void TWinData::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "TWinData");
    WriteVersion(stream, 0);
    WriteString(stream, Name);
    WriteLong(stream, UntitledNumber);
    WriteString(stream, FilePath);
    WritePtr(stream, Settings, "halgdat");
}

void TWinData::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "TWinData");
    ReadVersion(stream, 0);
    // Name, number and path go into locals and are assigned after the last read, so a read that
    // throws leaves those members and Saved as they were.
    std::string name, path;
    std::int32_t number = 0;
    TPtr<halgdat> settings = Settings;
    ReadString(stream, name);
    ReadLong(stream, number);
    ReadString(stream, path);
    ReadPtr(stream, settings, "halgdat");
    if (settings.IsEmpty()) // a document always has settings
        settings = TPtr<halgdat>::New(*GetAlgData());
    Name = std::move(name);
    UntitledNumber = number;
    FilePath = std::move(path);
    Settings = settings;
    Saved = !FilePath.empty();
}
