/*
 * Reads a WAVE file's header into a format description and a data range, then streams the data as
 * plain PCM or through the codec session. The constructor runs ReadHeader, which walks the chunks,
 * lets CheckDescription test the format and count the frames, and for anything but PCM asks the
 * codec session for an output format. Streams read through the file object's own TInputFile, so
 * they share one read position and must not be used side by side or outlive that object.
 */
#include "audio/FileWAV.h"

#include "foundation/Msgs.h"
#include "platform/ByteOrder.h"
#include "platform/CodecSession.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Offsets inside a "fmt " description.
constexpr std::size_t FmtChannels = 2, FmtRate = 4, FmtBytesPerSecond = 8, FmtBlockAlign = 12, FmtBits = 14;
// The extra-size field is 16 bits, so nothing past these bytes can belong to a description.
constexpr std::uint32_t MaxDescription = 18 + 0xFFFF;
// Upper bound of one compressed source buffer (about a second of data for every real format).
constexpr std::uint32_t MaxSourceBuffer = 1u << 20;

const char* AcmBusyText()
{
    static const char* const text = TranslateText("The system is unable to open ACM driver. Maybe it is busy.", 10184);
    return text;
}

// 8- and 16-bit PCM straight from the "data" chunk.
class TAudioStreamPCM : public IAudioStream {
public:
    TAudioStreamPCM(TInputFile& file, std::uint32_t dataSize, std::uint64_t dataOffset)
        : file(file), dataSize(dataSize), dataOffset(dataOffset)
    {
        Seek(0);
    }

    unsigned GetSize() override { return dataSize; }

    bool Seek(unsigned p) override
    {
        // Position dataSize itself is valid and reads nothing; past it the stream parks at the end
        // and reports failure.
        if (p > dataSize) {
            file.Seek(dataOffset + dataSize);
            position = dataSize;
            return false;
        }
        file.Seek(dataOffset + p);
        position = p;
        return true;
    }

    unsigned Read(void* destination, unsigned n) override
    {
        // A "data" chunk that claims more than the file holds delivers what is there.
        unsigned got = static_cast<unsigned>(file.Read(destination, std::min(n, dataSize - position)));
        // Counting what was really read keeps position at or below dataSize, so the unsigned
        // difference above cannot wrap.
        position += got;
        return got;
    }

private:
    TInputFile& file;
    std::uint32_t dataSize;
    std::uint64_t dataOffset;
    std::uint32_t position = 0;
};

// Compressed data decoded through the codec session, about one second of source per fill. A seek
// before the buffered output decodes again from the start of the data.
class TAudioStreamACM : public IAudioStream {
public:
    TAudioStreamACM(TInputFile& file, const std::vector<std::uint8_t>& description, std::uint32_t dataSize,
                    std::uint64_t dataOffset, int frameCount, const TPcmFormat& output)
        : file(file), dataSize(dataSize), dataOffset(dataOffset), output(output)
    {
        file.Seek(dataOffset);
        outputSize = SaturateCast<unsigned>(static_cast<std::uint64_t>(std::max(frameCount, 0)) * output.BlockAlign());
        // An early return leaves the session closed, which CreateStream detects through IsOpen.
        if (!session.Open(description.data(), description.size(), output))
            return;
        const std::uint32_t block = Le16(&description[FmtBlockAlign]);
        const std::uint32_t perSecond = Le32(&description[FmtBytesPerSecond]);
        // Whole blocks only: 22050 bytes per second in blocks of 1024 give 21 blocks, 21504 bytes.
        // A rate below one block gives 0 and becomes one block. CheckDescription has already
        // refused a block size of 0, which would break the division.
        sourceSize = block * (std::min(perSecond, MaxSourceBuffer) / block);
        if (sourceSize == 0)
            sourceSize = block;
        destinationSize = session.Size(sourceSize);
        if (destinationSize == 0) {
            session.Close();
            return;
        }
        source.reset(new std::uint8_t[sourceSize]);
        destination.reset(new std::uint8_t[destinationSize]);
        // Must come before Seek, which refuses position 0 of a finished stream while the buffer is
        // empty.
        finished = false;
        Seek(0);
    }

    bool IsOpen() const { return session.IsOpen(); }

    unsigned GetSize() override { return outputSize; }

    // With output bytes 40000 to 80000 buffered, a seek to 50000 just moves readPointer, 90000
    // decodes on and drops what lies between, and 10000 starts over from the beginning of the
    // data.
    bool Seek(unsigned p) override
    {
        if (!session.IsOpen()) {
            finished = true;
            return false;
        }
        std::uint64_t running = bufferEnd;
        if (p >= bufferEnd) {
            if (finished)
                return false;
        } else if (!finished && p >= bufferStart) {
            readPointer = static_cast<std::size_t>(p - bufferStart);
            return true;
        } else {
            // A finished stream restarts even for a position inside the buffer: a failed seek may
            // have overwritten the bytes without updating bufferStart and bufferEnd.
            Restart();
            running = 0;
        }
        for (;;) {
            if (!Fill()) {
                finished = true;
                return false;
            }
            // The output position after the block just decoded; the buffer bounds are stored once
            // p falls inside that block.
            running += produced;
            if (p < running) {
                bufferStart = running - produced;
                bufferEnd = running;
                readPointer = static_cast<std::size_t>(p - bufferStart);
                endPointer = produced;
                finished = false;
                return true;
            }
        }
    }

    unsigned Read(void* destination_, unsigned n) override
    {
        if (finished)
            return 0;
        auto* out = static_cast<std::uint8_t*>(destination_);
        unsigned copied = 0;
        while (copied < n) {
            if (readPointer == endPointer) {
                if (!Fill())
                    break;
                // bufferStart takes the old end before that moves on. Fill returned true, so
                // produced is above 0 and the loop advances.
                bufferStart = bufferEnd;
                bufferEnd += produced;
                readPointer = 0;
                endPointer = produced;
                continue;
            }
            std::size_t k = std::min<std::size_t>(n - copied, endPointer - readPointer);
            std::memcpy(out + copied, destination.get() + readPointer, k);
            readPointer += k;
            copied += static_cast<unsigned>(k);
        }
        return copied;
    }

private:
    void Restart()
    {
        file.Seek(dataOffset);
        sourcePosition = 0;
        endOfSource = false;
        session.Reset();
        produced = 0;
        unsigned used = 0, made = 0;
        // Converts no input, just to pass the Start flag. Whatever this makes is dropped, as the
        // positions are zeroed below.
        session.Convert(nullptr, 0, destination.get(), destinationSize,
                        TCodecSession::Start | TCodecSession::BlockAlign, used, made);
        bufferStart = bufferEnd = 0;
        readPointer = endPointer = 0;
    }

    // Decodes one destination buffer; true when the codec produced output.
    bool Fill()
    {
        produced = 0;
        // Loops until the codec makes output, since it may take input without giving any yet. Each
        // exit with false sets finished.
        for (;;) {
            const std::uint32_t want = std::min(sourceSize, dataSize - sourcePosition);
            const auto got = static_cast<std::uint32_t>(file.Read(source.get(), want));
            const std::uint32_t readFrom = sourcePosition;
            sourcePosition += got;
            unsigned flags = TCodecSession::BlockAlign;
            // End is passed from the round after the source ran out, so the codec can give up what
            // it still holds.
            if (endOfSource)
                flags |= TCodecSession::End;
            else if (got == 0) {
                endOfSource = true;
                continue;
            }
            unsigned used = 0, made = 0;
            if (!session.Convert(source.get(), got, destination.get(), destinationSize, flags, used, made)) {
                finished = true;
                return false;
            }
            if (used < got) {
                // The bytes the codec left are offered again next time.
                sourcePosition = std::min(readFrom + used, dataSize);
                // With 4096 bytes read from position 8192 and 3072 used, the source goes back to
                // 11264.
                file.Seek(dataOffset + sourcePosition);
            }
            produced = made;
            if (made > 0)
                return true;
            // No output this round. After the end, no input or none taken means the codec is
            // drained. Before it, a codec that takes nothing would be offered the same bytes
            // forever, so the end is declared and the next round passes End.
            if (endOfSource) {
                if (got == 0 || used == 0) {
                    finished = true;
                    return false;
                }
            } else if (used == 0)
                endOfSource = true;
        }
    }

    TInputFile& file;
    std::uint32_t dataSize;
    std::uint64_t dataOffset;
    std::uint32_t sourcePosition = 0;
    unsigned outputSize = 0;
    TPcmFormat output;
    TCodecSession session;
    std::uint32_t sourceSize = 0;
    unsigned destinationSize = 0;
    std::unique_ptr<std::uint8_t[]> source;
    std::unique_ptr<std::uint8_t[]> destination;
    // True until the codec is set up, so a stream whose constructor returned early reads nothing.
    bool finished = true;
    bool endOfSource = false;
    std::size_t readPointer = 0;
    std::size_t endPointer = 0;
    unsigned produced = 0;
    // Output byte positions of the first byte and of the byte after the last byte of the buffer.
    std::uint64_t bufferStart = 0;
    std::uint64_t bufferEnd = 0;
};

} // namespace

TFileWAV::TFileWAV(const char* path) : TFileWAV(OpenReadableFile(path ? path : "")) {}

TFileWAV::TFileWAV(TFileDescriptor opened) : file(std::move(opened))
{
    ReadHeader();
}

TFileWAV::~TFileWAV() = default;

std::uint16_t TFileWAV::GetFormatTag() const
{
    return description.empty() ? 0 : Le16(description.data());
}

void TFileWAV::ReadHeader()
{
    if (!file.IsOpen())
        return;
    const std::uint64_t size = file.Size();
    MeasureFileSize(file);

    std::uint8_t head[12];
    if (!file.Seek(0) || !file.ReadAll(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0 || Le32(head + 4) < 4)
        return;

    const std::uint64_t riffEnd = static_cast<std::uint64_t>(Le32(head + 4)) + 8;
    const std::uint64_t walkEnd = std::min(riffEnd, size);
    bool haveData = false;
    bool haveFact = false;
    // A recording never closed (its program killed) keeps the sizes its writer put down first: a
    // "data" chunk of 0 bytes that the RIFF size says ends the file, with the samples after it.
    bool unfinished = false;
    std::uint64_t offset = 12;
    while (offset < walkEnd) {
        std::uint8_t chunk[8];
        if (!file.Seek(offset) || !file.ReadAll(chunk, sizeof chunk))
            break;
        std::uint64_t chunkSize = Le32(chunk + 4);
        const std::uint64_t start = offset + 8;
        // Taken from the stated size plus its pad byte, before that size is cut to the walk's end.
        const std::uint64_t next = start + chunkSize + (chunkSize & 1);
        bool last = false;
        if (start + chunkSize > walkEnd) {
            chunkSize = start >= walkEnd ? 0 : walkEnd - start;
            last = true;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize >= 16) {
                const auto kept = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkSize, MaxDescription));
                // At least 20 bytes, padded with zeros, so a 16-byte description reads as having
                // an extra size of 0.
                description.assign(std::max<std::uint32_t>(kept, 20), 0);
                if (!file.ReadAll(description.data(), kept))
                    description.clear();
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataOffset = start;
            dataSize = static_cast<std::uint32_t>(chunkSize);
            haveData = true;
            // For example, RIFF size 36 and a "data" header ending at byte 44 in a file of 1000044
            // bytes give 1000000 bytes of data.
            unfinished = Le32(chunk + 4) == 0 && start == riffEnd && size > start;
            if (unfinished)
                dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - start, 0xFFFFFFFFu));
        } else if (std::memcmp(chunk, "fact", 4) == 0) {
            std::uint8_t count[4];
            frameCount = file.ReadAll(count, sizeof count) ? SaturateCast<int>(Le32(count)) : 0;
            // A count of 0 beside real data says nothing; the data size decides then.
            haveFact = frameCount != 0;
        }
        if (last)
            break;
        offset = next;
    }

    // Done after the walk because "fmt " may follow "data". With blocks of 4, 1002 bytes become
    // 1000.
    if (unfinished && description.size() >= 16) {
        // Whole blocks only: the last one may have been cut off.
        if (const std::uint16_t align = Le16(description.data() + FmtBlockAlign))
            dataSize -= dataSize % align;
    }
    // A "fact" chunk or CheckDescription may already have set frameCount, so a refused file drops
    // it along with the description.
    if (!CheckDescription(haveFact) || !haveData) {
        description.clear();
        frameCount = 0;
        return;
    }
    const std::uint8_t* d = description.data();
    sampleRate = Le32(d + FmtRate);
    channels = Le16(d + FmtChannels);
    bitsPerSample = Le16(d + FmtBits);
    if (GetFormatTag() == TagPCM) {
        unsupported = false;
        return;
    }
    TPcmFormat pcm;
    // The rate must stay the file's own, because frameCount counts frames at that rate. A return
    // here leaves unsupported set: the file is recognised but gives no stream.
    if (!TCodecSession::Suggest(description.data(), description.size(), pcm) || pcm.rate != sampleRate ||
        pcm.channels == 0 || (pcm.bits != 8 && pcm.bits != 16))
        return;
    if (!TCodecSession::QueryOpen(description.data(), description.size(), pcm))
        return;
    // From here on the fields describe the decoded output, which CreateStream asks for again.
    channels = pcm.channels;
    bitsPerSample = pcm.bits;
    compressed = true;
    unsupported = false;
}

// Tests the description and also sets frameCount from dataSize, so it must run after the chunk
// walk.
bool TFileWAV::CheckDescription(bool haveFact)
{
    if (description.empty())
        return false;
    const std::uint8_t* d = description.data();
    const std::uint32_t rate = Le32(d + FmtRate);
    const std::uint16_t count = Le16(d + FmtChannels);
    const std::uint32_t perSecond = Le32(d + FmtBytesPerSecond);
    const std::uint16_t align = Le16(d + FmtBlockAlign);
    const std::uint16_t bits = Le16(d + FmtBits);
    if (Le16(d) == TagPCM) {
        if (!IsUsableSampleRate(rate) || count == 0 || (bits != 8 && bits != 16))
            return false;
        // The fields must agree: 16-bit stereo at 44100 Hz needs align 4 and 176400 bytes per
        // second. Passing also proves that align is not 0 for the division below.
        if (align != count * (bits / 8) || static_cast<std::uint64_t>(align) * rate != perSecond)
            return false;
        frameCount = SaturateCast<int>(dataSize / align);
        return true;
    }
    if (!IsUsableSampleRate(rate) || count == 0 || align == 0 || perSecond == 0)
        return false;
    // Without a "fact" count the length is estimated from the average byte rate: 40000 bytes at
    // 8000 per second last 5 seconds, which is 110250 frames at 22050 Hz.
    if (!haveFact)
        frameCount = SaturateCast<int>(static_cast<std::uint64_t>(dataSize) * rate / perSecond);
    return true;
}

std::unique_ptr<IAudioStream> TFileWAV::CreateStream()
{
    // Cleared first, so that an error text from an earlier call does not outlast it.
    streamError = nullptr;
    if (!IsOpen() || IsBad() || IsUnsupported())
        return nullptr;
    if (!compressed)
        return std::make_unique<TAudioStreamPCM>(file, dataSize, dataOffset);
    TPcmFormat pcm;
    pcm.rate = sampleRate;
    pcm.channels = channels;
    pcm.bits = bitsPerSample;
    auto stream = std::make_unique<TAudioStreamACM>(file, description, dataSize, dataOffset, frameCount, pcm);
    if (!stream->IsOpen()) {
        // The decoder was there when the file was opened but cannot be started now.
        streamError = AcmBusyText();
        return nullptr;
    }
    return stream;
}
