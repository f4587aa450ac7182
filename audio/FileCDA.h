// Tracks of audio CDs. A track is named by a small RIFF "CDDA" file whose "fmt " chunk holds the
// track number, or by a path below a drive's device, "<device>/TrackNN.cda" (for instance
// "/dev/sr0/Track03.cda" is track 3 of /dev/sr0), which behaves like such a file when no file of
// that name exists. The track is located in the disc's table of contents and read as raw frames
// through the CD access layer: 16-bit stereo PCM at 44100 Hz, 2352 bytes (588 frames) per sector.
#pragma once

#include "audio/FileHeader.h"
#include "audio/FileWAV.h"
#include "platform/CdAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileCDA : public TFileHeader {
public:
    // Sectors a track keeps off its end when the next track is a data track (the gap before the
    // data session of an enhanced CD).
    static constexpr std::uint32_t DataTrackGap = 11250;
    // Size of the track file a virtual track path stands for.
    static constexpr unsigned VirtualFileSize = 44;

    // Never throws; the flags tell what went wrong.
    explicit TFileCDA(const char* path);
    ~TFileCDA() override;

    bool IsBad() const override { return fmt.empty(); }
    bool IsOpen() const override { return file.IsOpen() || isVirtual; }
    // Null when unsupported or when the drive is no longer listed.
    std::unique_ptr<IAudioStream> CreateStream() override;

    // The track number from the "fmt " chunk (or the virtual path), 0 when none was read.
    unsigned GetTrackNumber() const { return track; }
    std::uint32_t GetStartSector() const { return startSector; }
    std::uint32_t GetSectorCount() const { return sectorCount; }
    int GetDriveIndex() const { return driveIndex; }

    // The number of track objects that keep the CD access layer running.
    static int GetLayerUsers();

    // The track number a virtual track path names (the digits of its file name, 1 to 99), or 0 when
    // the path does not look like one ("/dev/sr0/Track03.cda" gives 3).
    static unsigned VirtualTrackNumber(const std::string& path);
    // Whether the path names a track of a listed drive ("<device>/TrackNN.cda"): such a path opens
    // though no file of that name exists.
    static bool IsVirtualTrackPath(const std::string& path);

private:
    void ReadChunks();
    bool OpenVirtual(const std::string& path);
    void UseLayer();
    void Locate(const std::string& path);

    TInputFile file;
    bool isVirtual = false;
    std::vector<std::uint8_t> fmt; // the first bytes of the "fmt " chunk, or empty
    unsigned track = 0;
    std::uint32_t startSector = 0;
    std::uint32_t sectorCount = 0;
    int driveIndex = -1;
    bool layerUser = false;
};

// Raw frames of one track: bytes [0, sectors x 2352) are the sectors from the first one on.
class TAudioStreamCDA : public IAudioStream {
public:
    // Sectors per read command.
    static constexpr std::uint32_t BlockSectors = 26;
    static constexpr int ReadAttempts = 3;

    TAudioStreamCDA(int cdHandle, std::uint32_t firstSector, std::uint32_t sectors);

    unsigned GetSize() override { return totalSize; }
    bool Seek(unsigned position) override;
    unsigned Read(void* destination, unsigned count) override;

private:
    bool ReadBlock();

    int handle;
    std::uint32_t firstSector;
    std::uint32_t endSector;
    unsigned totalSize;
    std::unique_ptr<CDFrameBuffer> buffer;
    bool finished = false;
    std::uint32_t nextSector;
    std::uint32_t readPos = 0;
    std::uint32_t endPos = 0;
};
