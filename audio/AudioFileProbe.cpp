#include "audio/AudioFileProbe.h"

#include "audio/FileAIF.h"
#include "audio/FileWAV.h"
#include "audio/WaveReader.h"

TAudioFileKind ProbeAudioFile(const std::string& path)
{
    TAudioFileKind kind;
    TWaveReader reader;
    kind.Opened = reader.Open(path.c_str());
    kind.Message = reader.GetErrorText();
    if (!kind.Opened)
        return kind;
    TFileHeader* header = reader.GetFileHeader();
    switch (reader.GetFormatKind()) {
    case AudioFormatWAV: {
        kind.Type = hftWAV;
        auto* wav = dynamic_cast<TFileWAV*>(header);
        kind.Compressed = wav && wav->IsCompressed();
        break;
    }
    case AudioFormatMPEG:
        kind.Type = hftMPEG;
        kind.Compressed = true;
        break;
    case AudioFormatCDA:
        kind.Type = hftCDA;
        break;
    case AudioFormatAIF: {
        kind.Type = hftAIFF;
        auto* aif = dynamic_cast<TFileAIF*>(header);
        kind.Compressed = aif && !aif->GetCompressionName().empty();
        break;
    }
    case AudioFormatWMA:
        kind.Type = hftWMA;
        kind.Compressed = true;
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
