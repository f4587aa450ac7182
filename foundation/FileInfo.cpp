/*
 * Sorts a file into a type code: an extension found in a short table settles the kind without
 * opening the file, and other names go to the installed audio probe. SetFile does the work for the
 * constructors that take an argument. The probe pointer is shared program-wide and atomic, so it
 * can be replaced while another thread classifies.
 */
#include "foundation/FileInfo.h"

#include <atomic>
#include <cctype>

namespace {

std::atomic<TAudioFileProbe> AudioFileProbe{nullptr};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void SetAudioFileProbe(TAudioFileProbe probe)
{
    AudioFileProbe = probe;
}

TAudioFileProbe GetAudioFileProbe()
{
    return AudioFileProbe;
}

hFileInfo::hFileInfo(const hfile& file)
{
    SetFile(file.GetPath(), file.IsTemporary());
}

hFileInfo::hFileInfo(const TPtr<hfile>& file)
{
    // A null holder leaves the defaults: hftUnknown and an empty name.
    if (file)
        SetFile(file->GetPath(), file->IsTemporary());
}

hFileInfo::hFileInfo(const std::string& fileName)
{
    SetFile(fileName, false);
}

void hFileInfo::SetFile(const std::string& fileName, bool temporary)
{
    FileName = fileName;
    Temporary = temporary;
    Type = hftUnknown;
    Compressed = false;
    NoAudio = false;
    Refused = false;
    Message.clear();

    std::string drive, folder, name, extension;
    SplitPath(fileName, drive, folder, name, extension);
    extension = Lower(extension);
    static const struct {
        const char* extension;
        int type;
    } ownKinds[] = {{".mid", hftMIDI}, {".rmi", hftMIDI}, {".gs", hftGS},
                    {".nt", hftNT},    {".zne", hftZNE},  {".sce", hftSCE}};
    for (const auto& kind : ownKinds) {
        if (extension == kind.extension) {
            Type = kind.type;
            return;
        }
    }

    // The pointer is loaded once, so the null test and the call use the same probe. Without a
    // probe these defaults stand, and ".wma" ends as hftBadWMA.
    TAudioFileKind audio;
    if (TAudioFileProbe probe = AudioFileProbe)
        audio = probe(fileName);
    Message = audio.Message;
    NoAudio = audio.NoAudio;
    Refused = audio.Refused;
    if (audio.Opened && audio.Type >= hftWAV && audio.Type <= hftWMA) {
        Type = audio.Type;
        Compressed = audio.Compressed;
    } else if (extension == ".wma") {
        Type = hftBadWMA;
    }
}
