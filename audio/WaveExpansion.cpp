/*
 * Copies an audio file block by block into a WAV file, either a new temporary one or a destination
 * chosen by the user. Run opens the reader first, because the writer takes its format from it,
 * then copies, completes the header and, when saving, commits the result over the destination.
 * Finish then frees the buffer and, after a failure, drops the partial output. ExpandSourceWave
 * and SaveWaveFile wrap one task each and return the length it computed.
 */
#include "audio/WaveExpansion.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

const char* CannotOpenText()
{
    return TranslateText("Cannot open file", 10185);
}

} // namespace

TWaveExpansionTask::TWaveExpansionTask(const std::string& source, bool resample)
    : SourcePath(source), SaveMode(false), Resample(resample)
{
}

TWaveExpansionTask::TWaveExpansionTask(const std::string& source, const std::string& destination, bool resample)
    : SourcePath(source), DestinationPath(destination), SaveMode(true), Resample(resample)
{
}

void TWaveExpansionTask::OpenSource()
{
    if (Resample) {
        if (!Reader.Open(SourcePath.c_str()))
            throw std::runtime_error(TranslateText("File is not identified.", 10213));
        // Only mono and stereo come out of a resampled copy: a six-channel file is asked for as 2
        // channels, a mono file as 1.
        const unsigned short channels = Reader.GetFileChannels() < 2 ? 1 : 2;
        if (!Reader.SetFormat(InternalRate, channels, 16))
            throw std::runtime_error(Reader.GetErrorText());
    } else if (!Reader.OpenNative(SourcePath.c_str())) {
        throw std::runtime_error(Reader.GetErrorText());
    }
}

void TWaveExpansionTask::OpenOutput()
{
    bool opened = false;
    if (SaveMode) {
        Destination = std::make_unique<TAtomicFile>(DestinationPath);
        if (!Destination->IsOpen())
            throw std::runtime_error(CannotOpenText());
        // Through the descriptor: the temporary file may have no name (nor a path where /proc is
        // not mounted) until the commit.
        opened = Writer.OpenDescriptor(Destination->GetDescriptor(), Reader.GetSampleRate(), Reader.GetChannels(),
                                       Reader.GetBitsPerSample());
    } else {
        // Only the bare name is used: a source "song.mp3" gives a temporary name beginning with
        // "z_song".
        std::string drive, folder, name, extension;
        SplitPath(SourcePath, drive, folder, name, extension);
        CreateTempFile("z_" + name, "wav", TempFile);
        opened = Writer.Open(TempFile->GetPath().c_str(), Reader.GetSampleRate(), Reader.GetChannels(),
                             Reader.GetBitsPerSample());
    }
    if (!opened) {
        const char* text = Writer.GetErrorText();
        throw std::runtime_error(text ? text : CannotOpenText());
    }
}

unsigned TWaveExpansionTask::ReadBlock(unsigned frames)
{
    const unsigned blockSize = Reader.GetBlockSize();
    // Each call continues behind the frames already read: with 4-byte frames, frame 1000 starts at
    // byte 4000 of the buffer.
    return ReadUntilShort(frames, [&](unsigned from, unsigned wanted) {
        return Reader.Read(Buffer.get() + std::size_t{from} * blockSize, wanted);
    });
}

void TWaveExpansionTask::WriteBlock(unsigned frames)
{
    if (!Writer.Write(Buffer.get(), frames * Reader.GetBlockSize()))
        throw std::runtime_error(CannotWriteOutputText());
}

std::string TWaveExpansionTask::CannotWriteOutputText() const
{
    // When saving, the message names the path the user chose and not the file being written beside
    // it.
    const std::string path = SaveMode ? DestinationPath : TempFile ? TempFile->GetPath() : std::string();
    return CannotWriteToText(path, WaveWriteFailureReason(Writer));
}

void TWaveExpansionTask::Run()
{
    OpenSource();
    OpenOutput();

    // The length a header states is a limit, not a promise: the copy ends where the decoder's data
    // ends, and the header written says what was copied.
    const unsigned length = Reader.GetLength();
    // Sized after OpenSource because the block size comes from the opened format; 16-bit stereo
    // needs 262144 * 4 bytes, which is 1 MiB.
    Buffer = std::make_unique<unsigned char[]>(std::size_t{BlockFrames} * Reader.GetBlockSize());
    std::uint64_t copied = 0;
    unsigned left = length;
    // A length of 600000 frames is copied as 262144, 262144 and 75712. A short read is still
    // written before the loop ends, and an empty source skips the loop, which also keeps the
    // division by length below away from zero.
    while (left > 0) {
        const unsigned wanted = std::min(left, BlockFrames);
        const unsigned got = ReadBlock(wanted);
        WriteBlock(got);
        copied += got;
        left -= wanted;
        if (got < wanted)
            break;
        if (left > 0) {
            // With 337856 of 600000 frames left, 100 - 56 gives 44. The product is 64-bit because
            // 32 bits would overflow above 42949672 frames.
            Progress = static_cast<int>(100 - std::uint64_t{left} * 100 / length);
            BlockWritten();
        }
    }
    // Converts the frames copied to the internal rate: 441000 frames at 44100 Hz become 220500. A
    // resampled copy is already at that rate and keeps its count.
    Result = SaturateCast<int>(copied * InternalRate / Reader.GetSampleRate());

    Reader.ReleaseConverter();
    // Closing completes the header and can itself fail, so the error is checked afterwards and
    // before the commit. Otherwise an incomplete file could replace the destination.
    Writer.Close();
    if (Writer.GetErrorText())
        throw std::runtime_error(CannotWriteOutputText());
    if (Destination && !Destination->Commit())
        throw std::runtime_error(CannotWriteToText(DestinationPath, Destination->GetErrorText()));
}

void TWaveExpansionTask::Finish()
{
    // After a success only the buffer goes; the temporary file must stay for ExpandSourceWave to
    // hand over.
    Buffer.reset();
    if (!Failed)
        return;
    // Nothing of a failed or cancelled copy stays behind.
    Writer.Close();
    TempFile.Release();
    Destination.reset();
}

int ExpandSourceWave(const std::string& source, std::string& tempPath, bool resample)
{
    TWaveExpansionTask task(source, resample);
    RunLongTask(task, TranslateText("Expanding Source Data...", 10182), source, "");
    hfile& file = *task.GetTempFile();
    tempPath = file.GetPath();
    // Gives the file to the caller: without this it would be deleted along with the task. It comes
    // after the path is copied, so a failure there still leaves the file to be cleaned up.
    file.SetTemporary(false);
    return task.GetResult();
}

int SaveWaveFile(const std::string& source, const std::string& destination, bool resample)
{
    TWaveExpansionTask task(source, destination, resample);
    RunLongTask(task, TranslateText("Saving Wave file to...", 10183), destination, "");
    // Nothing is handed over here, since Run has already committed the destination.
    return task.GetResult();
}
