#include "audio/AudioFileProbe.h"

#include "audio/FileHeader.h"
#include "audio/WaveReader.h"

TAudioFileKind ProbeAudioFile(const std::string& path)
{
    TAudioFileKind kind;
    TWaveReader reader;
    kind.Opened = reader.Open(path.c_str());
    kind.Message = reader.GetErrorText();
    if (!kind.Opened)
        return kind;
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
