// Copying any readable audio file into a PCM WAV file as a long task behind the progress window:
// ExpandSourceWave decodes a source once into a temporary "z_<name><n>.wav" file (22050 Hz, 16 bits,
// mono or stereo) that documents then open instead of the source; SaveWaveFile writes the audio to a
// path the user chose, in the source's own format unless asked to resample.
//
// Both throw runtime_error with the reason when the copy fails, and cancel_error when the user
// cancelled it. Neither leaves a partial file behind: a failed or cancelled expansion deletes its
// temporary file, and a save replaces the destination only once the whole file was written.
#pragma once

#include "audio/WaveFileWriter.h"
#include "audio/WaveReader.h"
#include "foundation/HFile.h"
#include "foundation/LongTask.h"
#include "foundation/Ptr.h"
#include "platform/Paths.h"

#include <atomic>
#include <memory>
#include <string>

class TWaveExpansionTask : public TLongTask {
public:
    // Frames copied per block; progress and the cancel check come after each block.
    static constexpr unsigned BlockFrames = 0x40000;
    // The rate everything inside the program works at.
    static constexpr unsigned InternalRate = 22050;

    // Expansion into a new temporary file.
    TWaveExpansionTask(const std::string& source, bool resample);
    // Save to `destination`.
    TWaveExpansionTask(const std::string& source, const std::string& destination, bool resample);

    void Run() override;
    void Finish() override;
    int GetPosition() override { return Progress.load(std::memory_order_relaxed); }
    bool HasProgress() override { return true; }

    // The length in frames at 22050 Hz of what Run copied: the source's length, or less when its
    // data ends before the length its header states.
    int GetResult() const { return Result; }
    // The temporary file (expansion only; empty until Run made it, and again after a failure).
    const TPtr<hfile>& GetTempFile() const { return TempFile; }

protected:
    // Called after each full block, with the progress updated: waits while the task is paused and
    // throws cancel_error when it was cancelled.
    virtual void BlockWritten() { CheckLongTaskCancel(); }

private:
    // Reads up to `frames` frames into the buffer; fewer only at the end of the decoder's data.
    unsigned ReadBlock(unsigned frames);
    void WriteBlock(unsigned frames);
    // "Cannot write to" the file written, with the system's reason for the writer's failure.
    std::string CannotWriteOutputText() const;
    void OpenSource();
    void OpenOutput();

    TWaveReader Reader;
    TWaveFileWriter Writer;
    std::string SourcePath;
    std::string DestinationPath;
    bool SaveMode;
    TPtr<hfile> TempFile;
    // Save mode: the file being written beside the destination, renamed over it at the end.
    std::unique_ptr<TAtomicFile> Destination;
    bool Resample;
    std::atomic<int> Progress{0};
    int Result = 0;
    std::unique_ptr<unsigned char[]> Buffer;
};

// Expands the source into a temporary WAV file (22050 Hz, 16 bits when `resample`, else the source's
// own format) and returns the source's length in frames at 22050 Hz; tempPath receives the file's
// path, and the caller owns the file from then on (deletes it when done).
int ExpandSourceWave(const std::string& source, std::string& tempPath, bool resample);

// Writes the source's audio to `destination` as a WAV file and returns the source's length in frames
// at 22050 Hz. On failure or cancellation the destination is left as it was.
int SaveWaveFile(const std::string& source, const std::string& destination, bool resample);
