/*
 * Stores and restores the length and selection of audio data and ties the object to its source
 * file. ReadBinary and Describe both pass positions through RescaleStoredPosition, with the rate
 * they came with, before keeping them. The destructor deletes a source file marked as temporary.
 */
#include "model/WavDataBase.h"

#include "foundation/SessionEnding.h"
#include "model/DocumentKinds.h"

#include <filesystem>
#include <system_error>

TWavDataBase::~TWavDataBase()
{
    // A temporary recording stays on disk when the session is ending; other temporary sources are
    // removed even then.
    if (SourceIsTemporary && !SourcePath.empty() && !(SourceIsRecording && SessionEnding())) {
        // With an error_code a failed removal is reported there instead of being thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(SourcePath, ignored);
    }
}

void TWavDataBase::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "TWavData");
    WriteVersion(stream, 0);
    TWinData::WriteBinary(stream);
    WriteLong(stream, StoredSampleRate);
    WriteLong(stream, OriginalLength);
    WriteLong(stream, BegPos);
    WriteLong(stream, EndPos);
}

void TWavDataBase::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "TWavData");
    ReadVersion(stream, 0);
    TWinData::ReadBinary(stream);
    std::int32_t rate = 0, original = 0, begin = 0, end = 0;
    ReadLong(stream, rate);
    ReadLong(stream, original);
    ReadLong(stream, begin);
    ReadLong(stream, end);
    const std::int32_t originalLength = RescaleStoredPosition(original, rate);
    const std::int32_t begPos = RescaleStoredPosition(begin, rate);
    EndPos = RescaleStoredPosition(end, rate, -1); // -1: the selection of an empty audio
    BegPos = begPos;
    OriginalLength = originalLength;
    SourceLength = originalLength;
}

void TWavDataBase::Describe(const std::string& path, int rate, int originalLength, int begin, int end,
                            const TPtr<halgdat>& settings)
{
    const std::int32_t original = RescaleStoredPosition(originalLength, rate);
    const std::int32_t begPos = RescaleStoredPosition(begin, rate);
    const std::int32_t endPos = RescaleStoredPosition(end, rate, -1);
    OriginalLength = original;
    BegPos = begPos;
    EndPos = endPos;
    SourceLength = original;
    // Empty settings leave the present ones in place.
    if (!settings.IsEmpty())
        Settings = settings;
    SourcePath = path;
    SetFileName(path);
    // With this flag off the destructor leaves the described file on disk.
    SourceIsTemporary = false;
    SourceIsRecording = false;
}

TPtr<TWavDataBase> TRecordMaker<TWavDataBase>::Make()
{
    return MakeWinData<TWavDataBase>(WINDATA_AUDIO);
}
