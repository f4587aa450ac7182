// The one door to audio files: TWaveReader identifies a file by the extension of its path, attaches the
// matching format object and delivers the audio as interleaved PCM frames in the output format its user
// chooses, through the sample conversion chain. It never throws: every operation returns a success flag
// and a failure leaves a text (GetErrorText) and a code (GetError).
//
// Calling order: Open (or OpenNative), SetFormat any number of times, any mix of Read and Seek, then
// Close or the destructor. A second Open needs a Close first.
#pragma once

#include "audio/AudioStreams.h"
#include "audio/FileHeader.h"
#include "foundation/FileCheck.h"

#include <memory>
#include <string>

// What kind of format object is attached.
enum TAudioFormatKind : unsigned char {
    AudioFormatNone = 0,
    AudioFormatWAV = 1,
    AudioFormatMPEG = 2,
    AudioFormatCDA = 3,
    AudioFormatAIF = 4,
    AudioFormatWMA = 5,
};

// The failure behind the error text, so that callers need not compare texts.
enum class TWaveReaderError {
    None,
    AlreadyIdentified,  // "File is already identified."
    NotIdentified,      // "File is not identified."
    OpenFailed,         // "Attempt to open file failed."
    UnknownExtension,   // "Unknown audio file extension."
    BadFile,            // "Bad audio file."
    Unsupported,        // "Unsupported audio file format."
    InvalidRate,        // "Invalid samples per second."
    InvalidChannels,    // "Invalid channel count."
    InvalidBits,        // "Invalid bits per sample."
    NoMemory,           // "No memory."
    FormatObject,       // a format object's own text (e.g. "To MS" when WMA support is missing)
    FileRefused,        // not a regular readable file: the text of FileCheckText
    DecoderUnavailable, // "The system is unable to open ACM driver. Maybe it is busy."
};

class TWaveReader {
public:
    TWaveReader();
    virtual ~TWaveReader();
    TWaveReader(const TWaveReader&) = delete;
    TWaveReader& operator=(const TWaveReader&) = delete;

    // Identifies the file and attaches its format object; the reader is then identified, not ready.
    bool Open(const char* path);
    // Closes the reader when identified, then Open and SetNativeFormat.
    bool OpenNative(const char* path);
    // Sets the output format (bits 8, 16 or 32) and builds the converter; the position goes to frame 0.
    bool SetFormat(unsigned rate, unsigned short channels, unsigned short bits);
    // SetFormat with the file's own rate, channel count and bits.
    bool SetNativeFormat();
    // Drops the converter and the stream; the file stays identified.
    void ReleaseConverter();
    // Drops everything; the error text stays.
    void Close();
    // Frames delivered in the output format (interleaved, 1, 2 or 4 bytes per sample).
    unsigned Read(void* destination, unsigned frames);
    // A failed seek blocks Read until a seek succeeds or another output format is set.
    bool Seek(unsigned frame);

    bool IsIdentified() const { return identified; }
    bool IsReady() const { return ready; }
    // The file's own format, copied from the format object by Open.
    unsigned GetFileSize() const { return fileSize; }
    int GetFrameCount() const { return frameCount; }
    unsigned GetFileSampleRate() const { return fileRate; }
    unsigned short GetFileChannels() const { return fileChannels; }
    unsigned short GetFileBitsPerSample() const { return fileBits; }
    TAudioFormatKind GetFormatKind() const { return formatKind; }
    // The output format and position, in frames of the output format.
    unsigned GetLength() const { return length; }
    unsigned GetPosition() const { return position; }
    unsigned GetBytesPerSecond() const { return bytesPerSecond; }
    unsigned GetSampleRate() const { return outRate; }
    unsigned short GetChannels() const { return outChannels; }
    unsigned short GetBitsPerSample() const { return outBits; }
    unsigned short GetBlockSize() const { return blockSize; }
    bool GetLastSeekResult() const { return lastSeekResult; }
    const std::string& GetErrorText() const { return errorText; }
    TWaveReaderError GetError() const { return error; }
    // What the last Open found when it looked at the file (Readable when it did not look: a CD
    // track). Kept by Close, so that a caller can say why a file did not open: Missing when the
    // file was gone.
    TFileCheck GetFileCheck() const { return fileCheck; }
    // The attached format object (null while not identified).
    TFileHeader* GetFileHeader() const { return header.get(); }

private:
    bool Fail(TWaveReaderError code);
    bool Fail(TWaveReaderError code, const std::string& text);
    bool FailFormat(TWaveReaderError code);

    bool identified = false;
    bool ready = false;
    unsigned fileSize = 0;
    int frameCount = 0;
    unsigned fileRate = 0;
    unsigned short fileChannels = 0;
    unsigned short fileBits = 0;
    TAudioFormatKind formatKind = AudioFormatNone;
    unsigned length = 0;
    unsigned position = 0;
    unsigned bytesPerSecond = 0;
    unsigned outRate = 0;
    unsigned short outChannels = 0;
    unsigned short outBits = 0;
    unsigned short blockSize = 0;
    std::string errorText;
    TWaveReaderError error = TWaveReaderError::None;
    TFileCheck fileCheck = TFileCheck::Readable;
    bool lastSeekResult = false;
    // Destroyed in this order: converter, stream, format object.
    std::unique_ptr<TFileHeader> header;
    std::unique_ptr<IAudioStream> stream;
    std::unique_ptr<IAudioReader> converter;
};
