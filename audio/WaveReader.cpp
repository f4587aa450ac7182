#include "audio/WaveReader.h"

#include "audio/FileAIF.h"
#include "audio/FileCDA.h"
#include "audio/FileMPEG.h"
#include "audio/FileWAV.h"
#include "audio/FileWMA.h"
#include "foundation/Msgs.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {

// The reader's texts, translated once on first use and kept for the rest of the run.
struct TReaderTexts {
    const char* alreadyIdentified = TranslateText("File is already identified.", 10212);
    const char* notIdentified = TranslateText("File is not identified.", 10213);
    const char* openFailed = TranslateText("Attempt to open file failed.", 10214);
    const char* unknownExtension = TranslateText("Unknown audio file extension.", 10215);
    const char* badFile = TranslateText("Bad audio file.", 10216);
    const char* unsupported = TranslateText("Unsupported audio file format.", 10217);
    const char* invalidRate = TranslateText("Invalid samples per second.", 10686);
    const char* invalidChannels = "Invalid channel count.";
    const char* invalidBits = TranslateText("Invalid bits per sample.", 10688);
    const char* noMemory = TranslateText("No memory.", 10597);
};

const TReaderTexts& Texts()
{
    static const TReaderTexts texts;
    return texts;
}

const char* TextOf(TWaveReaderError code)
{
    const TReaderTexts& t = Texts();
    switch (code) {
    case TWaveReaderError::AlreadyIdentified:
        return t.alreadyIdentified;
    case TWaveReaderError::NotIdentified:
        return t.notIdentified;
    case TWaveReaderError::OpenFailed:
        return t.openFailed;
    case TWaveReaderError::UnknownExtension:
        return t.unknownExtension;
    case TWaveReaderError::BadFile:
        return t.badFile;
    case TWaveReaderError::Unsupported:
        return t.unsupported;
    case TWaveReaderError::InvalidRate:
        return t.invalidRate;
    case TWaveReaderError::InvalidChannels:
        return t.invalidChannels;
    case TWaveReaderError::InvalidBits:
        return t.invalidBits;
    case TWaveReaderError::NoMemory:
        return t.noMemory;
    case TWaveReaderError::None:
    case TWaveReaderError::FormatObject:
    case TWaveReaderError::FileRefused:
    case TWaveReaderError::DecoderUnavailable:
        break;
    }
    return "";
}

// Makes the format object of the file open as `file`; a CD track is made from its path.
using TMaker = std::unique_ptr<TFileHeader> (*)(const char* path, TFileDescriptor file);

template <class T> std::unique_ptr<TFileHeader> Make(const char*, TFileDescriptor file)
{
    return std::make_unique<T>(std::move(file));
}

// The Windows Media reader opens the file by a name, which the path gives where /proc is missing.
template <> std::unique_ptr<TFileHeader> Make<TFileWMA>(const char* path, TFileDescriptor file)
{
    return std::make_unique<TFileWMA>(std::move(file), path);
}

template <> std::unique_ptr<TFileHeader> Make<TFileCDA>(const char* path, TFileDescriptor)
{
    return std::make_unique<TFileCDA>(path);
}

struct TFormatEntry {
    const char* extension;
    TAudioFormatKind kind;
    TMaker make;
};

// Format objects by extension (compared ignoring case).
const TFormatEntry Formats[] = {
    {"wav", AudioFormatWAV, &Make<TFileWAV>},
    {"mp1", AudioFormatMPEG, &Make<TFileMPEG>},
    {"mp2", AudioFormatMPEG, &Make<TFileMPEG>},
    {"mp3", AudioFormatMPEG, &Make<TFileMPEG>},
    {"mpp", AudioFormatMPEG, &Make<TFileMPEG>},
    {"aif", AudioFormatAIF, &Make<TFileAIF>},
    {"aiff", AudioFormatAIF, &Make<TFileAIF>},
    {"aifc", AudioFormatAIF, &Make<TFileAIF>},
    {"au", AudioFormatAIF, &Make<TFileAIF>},
    {"snd", AudioFormatAIF, &Make<TFileAIF>},
    {"sf", AudioFormatAIF, &Make<TFileAIF>},
    {"wma", AudioFormatWMA, &Make<TFileWMA>},
    // Tracks of audio CDs.
    {"cda", AudioFormatCDA, &Make<TFileCDA>},
};

// The text after the last '.' of the whole path (a dot in a folder name counts too).
bool Extension(const char* path, std::string& extension)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    extension.clear();
    for (const char* p = dot + 1; *p; ++p)
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return true;
}

} // namespace

TWaveReader::TWaveReader() = default;

TWaveReader::~TWaveReader()
{
    Close();
}

bool TWaveReader::Fail(TWaveReaderError code)
{
    return Fail(code, TextOf(code));
}

bool TWaveReader::Fail(TWaveReaderError code, const std::string& text)
{
    if (error == TWaveReaderError::None) {
        error = code;
        errorText = text;
    }
    return false;
}

bool TWaveReader::FailFormat(TWaveReaderError code)
{
    ReleaseConverter();
    return Fail(code);
}

bool TWaveReader::Open(const char* path)
{
    if (identified) {
        // The attached file stays; only the text tells of the refusal.
        error = TWaveReaderError::AlreadyIdentified;
        errorText = TextOf(error);
        return false;
    }
    error = TWaveReaderError::None;
    errorText.clear();
    fileCheck = TFileCheck::Readable;

    std::string extension;
    if (!path || !Extension(path, extension))
        return Fail(TWaveReaderError::UnknownExtension);
    const TFormatEntry* entry = nullptr;
    for (const auto& f : Formats)
        if (extension == f.extension)
            entry = &f;
    if (!entry)
        return Fail(TWaveReaderError::UnknownExtension);

    TAudioFormatKind kind = entry->kind;
    // The file is opened here, once and without waiting, and every decoder reads that open file: a
    // pipe or device is refused, also one that took the file's name after a check elsewhere. A
    // missing file is left to the format object, which says so in its own words.
    TFileDescriptor file;
    if (kind != AudioFormatCDA) {
        fileCheck = OpenReadableFile(path, file);
        if (fileCheck != TFileCheck::Readable && fileCheck != TFileCheck::Missing)
            return Fail(TWaveReaderError::FileRefused, FileCheckText(fileCheck));
    }
    std::unique_ptr<TFileHeader> made;
    try {
        // The same file opened a second time (a position of its own) for the MPEG decoder that may
        // take over a WAV file.
        TFileDescriptor again = kind == AudioFormatWAV ? ReopenReadableFile(file, path) : TFileDescriptor();
        made = entry->make(path, std::move(file));
        if (!made->IsOpen())
            return Fail(TWaveReaderError::OpenFailed);
        if (made->IsBad())
            return Fail(TWaveReaderError::BadFile);
        // MPEG audio inside a WAV file is read by the MPEG decoder when it can; otherwise the WAV
        // reader decodes it.
        if (made->CarriesMpegAudio()) {
            auto mpeg = std::make_unique<TFileMPEG>(std::move(again));
            if (!mpeg->IsOpen())
                return Fail(TWaveReaderError::OpenFailed);
            if (!mpeg->IsBad() && !mpeg->IsUnsupported()) {
                made = std::move(mpeg);
                kind = AudioFormatMPEG;
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail(TWaveReaderError::NoMemory);
    } catch (const std::exception& e) {
        // A format object reports what stops it this way ("To MS" when WMA support is missing).
        return Fail(TWaveReaderError::FormatObject, e.what());
    }

    header = std::move(made);
    fileSize = header->GetFileSize();
    frameCount = header->GetFrameCount();
    fileRate = header->GetSampleRate();
    fileChannels = header->GetChannels();
    fileBits = header->GetBitsPerSample();
    formatKind = kind;
    identified = true;
    return true;
}

bool TWaveReader::OpenNative(const char* path)
{
    if (identified)
        Close();
    return Open(path) && SetNativeFormat();
}

bool TWaveReader::SetNativeFormat()
{
    if (!identified) {
        error = TWaveReaderError::None;
        errorText.clear();
        return FailFormat(TWaveReaderError::NotIdentified);
    }
    return SetFormat(fileRate, fileChannels, fileBits);
}

bool TWaveReader::SetFormat(unsigned rate, unsigned short channels, unsigned short bits)
{
    error = TWaveReaderError::None;
    errorText.clear();
    if (!identified || !header)
        return FailFormat(TWaveReaderError::NotIdentified);
    ReleaseConverter();
    lastSeekResult = true;
    if (rate == 0)
        return FailFormat(TWaveReaderError::InvalidRate);
    if (channels == 0)
        return FailFormat(TWaveReaderError::InvalidChannels);
    if (bits != 8 && bits != 16 && bits != 32)
        return FailFormat(TWaveReaderError::InvalidBits);
    // The block size is kept in 16 bits: a frame that does not fit is no format a reader can deliver.
    if (unsigned{channels} * (bits / 8u) > 0xFFFFu)
        return FailFormat(TWaveReaderError::InvalidChannels);

    outRate = rate;
    outChannels = channels;
    outBits = bits;
    blockSize = static_cast<unsigned short>(channels * (bits / 8));
    bytesPerSecond = rate * blockSize;
    position = 0;

    if (formatKind == AudioFormatNone)
        return FailFormat(TWaveReaderError::NotIdentified);
    if (header->IsUnsupported())
        return FailFormat(TWaveReaderError::Unsupported);

    unsigned short inChannels = fileChannels;
    try {
        stream = header->CreateStreamFor(channels, inChannels);
        if (!stream) {
            if (const char* why = header->GetStreamError()) {
                ReleaseConverter();
                return Fail(TWaveReaderError::DecoderUnavailable, why);
            }
            return FailFormat(TWaveReaderError::NoMemory);
        }
        converter = CreateWaveConverter(stream.get(), fileRate, inChannels, static_cast<short>(fileBits), rate,
                                        channels, static_cast<short>(bits));
    } catch (const std::exception&) {
        converter.reset();
    }
    if (!converter)
        return FailFormat(TWaveReaderError::NoMemory);
    length = converter->GetLength();
    ready = true;
    return true;
}

void TWaveReader::ReleaseConverter()
{
    converter.reset();
    stream.reset();
    ready = false;
    outRate = 0;
    outChannels = 0;
    outBits = 0;
    blockSize = 0;
    length = 0;
    position = 0;
    bytesPerSecond = 0;
}

void TWaveReader::Close()
{
    ReleaseConverter();
    header.reset();
    identified = false;
    formatKind = AudioFormatNone;
    fileSize = 0;
    frameCount = 0;
    fileRate = 0;
    fileChannels = 0;
    fileBits = 0;
}

unsigned TWaveReader::Read(void* destination, unsigned frames)
{
    if (!ready || !lastSeekResult)
        return 0;
    unsigned got = converter->Read(destination, frames);
    position += got;
    return got;
}

bool TWaveReader::Seek(unsigned frame)
{
    if (!ready)
        return false;
    if (frame == position)
        return lastSeekResult;
    position = frame;
    lastSeekResult = converter->Seek(frame);
    return lastSeekResult;
}
