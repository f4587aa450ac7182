// Writes 8- or 16-bit PCM as a RIFF WAVE file with a fixed 46-byte header (an 18-byte "fmt " chunk,
// then "data"). The two size fields are written as 38 and 0 by Open and patched by Close, also after
// a failed write: the header then tells the bytes that really reached the file.
#pragma once

#include "audio/WaveDumper.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class TWaveFileWriter : public IWaveDumper {
public:
    static constexpr unsigned HeaderSize = 46;
    // The RIFF size field (data size + 38) must fit 32 bits.
    static constexpr std::uint32_t MaxDataSize = 0xFFFFFFFFu - (HeaderSize - 8);

    TWaveFileWriter() = default;
    ~TWaveFileWriter() override;
    TWaveFileWriter(const TWaveFileWriter&) = delete;
    TWaveFileWriter& operator=(const TWaveFileWriter&) = delete;

    bool Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits) override;
    // The same into a file that is open already for writing (the temporary file of a save, which may
    // have no name): the writer works on its own duplicate of the descriptor, from the file's start
    // (emptied first, as Open empties a file), and leaves the descriptor itself open.
    bool OpenDescriptor(int descriptor, unsigned rate, unsigned short channels, unsigned short bits) override;
    bool IsOpen() const override { return open; }
    // Refuses data that would take the file past the RIFF size limit ("Cannot write file").
    bool Write(const void* data, unsigned bytes) override;
    // A failure here ends the writing as a failed Write does.
    bool Flush() override;
    void Close() override;
    bool IsFull() const override { return refused && !failed; }
    const char* GetErrorText() const override { return errorText; }
    // The system's error of the last failure to write ("File too large", as errno): 0 when there was
    // none, also for a refusal at the size limit.
    int GetErrorCode() const override { return errorCode; }
    // Safe from any thread (the recording dialog reads it while the capture thread writes).
    unsigned GetDataSize() const override { return dataSize.load(); }
    void Finish() override;

private:
    // Open's work once the format is checked: `openFile` gives the stream (null when it cannot).
    bool Begin(const std::function<std::FILE*()>& openFile, unsigned rate, unsigned short channels,
               unsigned short bits);
    bool PatchSize(long offset, std::uint32_t value);
    // Marks the stream failed, drops what it still buffers and takes the data size from the file.
    void StopAfterFailure();

    bool open = false;
    const char* errorText = nullptr;
    int errorCode = 0;
    std::atomic<std::uint32_t> dataSize{0};
    unsigned short bitsPerSample = 0;
    std::FILE* file = nullptr;
    // The stream reported a failure; nothing more is written to it.
    bool failed = false;
    // A write was refused for the size limit: nothing more is written either (a later write would
    // leave a hole), but the file keeps the data before it and says so in its header.
    bool refused = false;
};

// Why a writer stopped taking data, for a message: the system's reason ("No space left on device"),
// or that a WAV file holds no more than 4 GB when the format's size limit refused it; empty when it
// told none.
std::string WaveWriteFailureReason(const IWaveDumper& writer);
