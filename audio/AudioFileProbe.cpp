#include "audio/AudioFileProbe.h"

#include "audio/FileCDA.h"
#include "audio/FileHeader.h"
#include "audio/WaveReader.h"
#include "foundation/FileCheck.h"
#include "foundation/Msgs.h"

#include <filesystem>

namespace {

void NoAudio(TAudioFileKind& kind)
{
    kind.Opened = false;
    kind.NoAudio = true;
    kind.Message = NoAudioText();
}

} // namespace

const char* NoAudioText()
{
    return TranslateText("The file holds no audio", 13104);
}

TAudioFileKind ProbeAudioFile(const std::string& path)
{
    TAudioFileKind kind;
    // The reader opens the path once without waiting and refuses a pipe, device or folder with the
    // reason (FileRefused); a missing file is told as an unknown extension first, then as a failed
    // open.
    TWaveReader reader;
    kind.Opened = reader.Open(path.c_str());
    kind.Message = reader.GetErrorText();
    kind.Refused = reader.GetError() == TWaveReaderError::FileRefused;
    if (!kind.Opened) {
        // An empty file of a known audio kind is no damaged file: it holds nothing at all.
        std::error_code error;
        if (reader.GetError() == TWaveReaderError::BadFile && std::filesystem::file_size(path, error) == 0 && !error)
            NoAudio(kind);
        return kind;
    }
    // A header that announces no sample at all.
    const TAudioFormatKind format = reader.GetFormatKind();
    if ((format == AudioFormatWAV || format == AudioFormatAIF) && reader.GetFrameCount() <= 0) {
        NoAudio(kind);
        return kind;
    }
    kind.Compressed = reader.GetFileHeader()->IsCompressed();
    switch (reader.GetFormatKind()) {
    case AudioFormatWAV:
        kind.Type = hftWAV;
        break;
    case AudioFormatMPEG:
        kind.Type = hftMPEG;
        break;
    case AudioFormatCDA:
        kind.Type = hftCDA;
        break;
    case AudioFormatAIF:
        kind.Type = hftAIFF;
        break;
    case AudioFormatWMA:
        kind.Type = hftWMA;
        break;
    case AudioFormatNone:
        kind.Opened = false;
        break;
    }
    reader.Close();
    return kind;
}

void InstallAudioFileProbe()
{
    SetAudioFileProbe(&ProbeAudioFile);
}
