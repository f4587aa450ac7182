/*
 * Turns a track file or a virtual track path into a run of CD sectors and streams them as raw PCM.
 * The constructor fills fmt from the file's chunks or, when no file opens, from the path; it then
 * joins the users of the CD access layer and looks the track up in the table of contents. The
 * unsupported flag is cleared at the very end of that lookup, so an earlier exit leaves an object
 * that yields no stream. Track objects share the user count and the drive list under one lock.
 */
#include "audio/FileCDA.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t FmtUsed = 24;       // a track file's "fmt " chunk is at least this long
constexpr std::size_t FmtTrackOffset = 2; // u16 track number
constexpr unsigned MaxTrack = 99;
constexpr std::size_t TocHeader = 4;
constexpr std::size_t TocDescriptor = 8;

// The users of the CD access layer and the drive list are touched under this lock: track files are
// opened on the interface thread and on long-task workers.
std::mutex& LayerLock()
{
    static std::mutex lock;
    return lock;
}

// Counts the objects whose layerUser is set. The drive list is built when this leaves 0 and
// released when it returns to 0.
int LayerUsers = 0;

} // namespace

// Collects the digits anywhere before the last dot, so "Track03.cda" gives 3 and "1a2.cda" gives
// 12. Testing the limit after each digit also keeps a long run of digits from overflowing.
unsigned TFileCDA::VirtualTrackNumber(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return 0;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension != "cda")
        return 0;
    unsigned number = 0;
    bool digits = false;
    for (std::size_t i = 0; i < dot; ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            continue;
        digits = true;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > MaxTrack)
            return 0;
    }
    return digits ? number : 0;
}

int TFileCDA::GetLayerUsers()
{
    std::lock_guard guard(LayerLock());
    return LayerUsers;
}

TFileCDA::TFileCDA(const char* path) : file(path ? path : "")
{
    sampleRate = 44100;
    channels = 2;
    bitsPerSample = 16;
    const std::string name = path ? path : "";
    if (file.IsOpen()) {
        MeasureFileSize(file);
        ReadChunks();
    } else if (!OpenVirtual(name)) {
        return;
    }
    // A file that opened but holds no usable "fmt " chunk stops here as bad, before it can start
    // the layer.
    if (fmt.empty())
        return;
    track = static_cast<unsigned>(fmt[FmtTrackOffset] | (fmt[FmtTrackOffset + 1] << 8));
    UseLayer();
    Locate(name);
}

TFileCDA::~TFileCDA()
{
    if (!layerUser)
        return;
    std::lock_guard guard(LayerLock());
    if (--LayerUsers == 0)
        ReleaseCDDriveList();
}

void TFileCDA::UseLayer()
{
    // A virtual track gets here twice, from OpenVirtual and from the constructor, but must count
    // once because the destructor subtracts one.
    if (layerUser)
        return;
    layerUser = true;
    std::lock_guard guard(LayerLock());
    if (LayerUsers++ == 0)
        BuildCDDriveList();
}

bool TFileCDA::IsVirtualTrackPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash != std::string::npos && slash > 0 && VirtualTrackNumber(path) != 0 &&
        IsCdDriveDevice(path.substr(0, slash));
}

bool TFileCDA::OpenVirtual(const std::string& path)
{
    const unsigned number = VirtualTrackNumber(path);
    if (number == 0)
        return false;
    // Only a path right below a listed drive's device names a track of it. Any other path is no
    // reason to start the layer, which opens every drive.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!IsCdDriveDevice(folder))
        return false;
    UseLayer();
    {
        std::lock_guard guard(LayerLock());
        const auto& drives = GetCDDriveList();
        // If the drive is not listed, the object stays counted as a user until its destructor
        // runs.
        if (std::none_of(drives.begin(), drives.end(), [&](const tagCDItem& d) { return d.Device == folder; }))
            return false;
    }
    isVirtual = true;
    fileSize = VirtualFileSize;
    // Builds the chunk a real track file would hold, so the constructor reads both kinds alike.
    // The number is at most 99 and fits the low byte.
    fmt.assign(FmtUsed, 0);
    fmt[FmtTrackOffset] = static_cast<std::uint8_t>(number);
    return true;
}

void TFileCDA::ReadChunks()
{
    std::uint8_t head[12];
    if (!file.Seek(0) || !file.ReadAll(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "CDDA", 4) != 0 || Le32(head + 4) < 4)
        return;
    // The RIFF size leaves out the first 8 bytes: a stated 36 ends the walk at byte 44, or at the
    // end of a shorter file.
    const std::uint64_t walkEnd = std::min<std::uint64_t>(std::uint64_t{Le32(head + 4)} + 8, fileSize);
    std::uint64_t offset = 12;
    bool last = false;
    while (!last && offset < walkEnd) {
        std::uint8_t chunk[8];
        if (!file.Seek(offset) || !file.ReadAll(chunk, sizeof chunk))
            break;
        std::uint64_t size = Le32(chunk + 4);
        const std::uint64_t contents = offset + 8;
        // An odd size is followed by a pad byte: 5 bytes of contents advance by 6.
        offset = contents + size + (size & 1);
        if (contents + size > walkEnd) {
            size = walkEnd > contents ? walkEnd - contents : 0;
            last = true;
        }
        if (std::memcmp(chunk, "fmt ", 4) != 0)
            continue;
        // The last "fmt " chunk counts, even when it is too short and leaves the file bad.
        fmt.clear();
        if (size < FmtUsed)
            continue;
        // Only the first bytes are used; the rest of a long chunk is never needed.
        std::vector<std::uint8_t> block(FmtUsed);
        if (file.Seek(contents) && file.ReadAll(block.data(), block.size()))
            fmt = std::move(block);
    }
}

void TFileCDA::Locate(const std::string& path)
{
    int cdHandle = 0;
    {
        std::lock_guard guard(LayerLock());
        const int index = FindCDDriveForPath(path);
        const auto& drives = GetCDDriveList();
        if (index < 0 || static_cast<std::size_t>(index) >= drives.size())
            return;
        driveIndex = index;
        cdHandle = drives[static_cast<std::size_t>(index)].Handle;
    }

    std::uint8_t toc[CD_TOC_SIZE] = {};
    if (ReadCDToc(cdHandle, toc) != CD_STATUS_COMPLETE)
        return;
    const unsigned first = toc[2];
    const unsigned lastTrack = toc[3];
    if (track < first || track > lastTrack)
        return;
    // The descriptor after the track's must lie inside what the drive returned.
    const std::size_t dataLength = (std::size_t{toc[0]} << 8) | toc[1];
    // The length field leaves out its own two bytes, hence the 2.
    const std::size_t available = std::min<std::size_t>(dataLength + 2, CD_TOC_SIZE);
    // With first track 1, track 3 has k = 2: its descriptor is at byte 20 and the next at 28. The
    // last track is followed by the lead-out's descriptor, which gives its end.
    const std::size_t k = track - first;
    const std::size_t nextAt = TocHeader + (k + 1) * TocDescriptor;
    if (nextAt + TocDescriptor > available)
        return;
    const std::uint8_t* descriptor = toc + nextAt - TocDescriptor;
    const std::uint8_t* next = toc + nextAt;
    const std::uint32_t start = Be32(descriptor + 4);
    const std::uint32_t end = Be32(next + 4);
    // A table whose next address is not above the start describes no track.
    if (end <= start)
        return;
    std::uint32_t length = end - start;
    // Bit 0x04 marks the next track as data. A length of 20000 sectors becomes 8750; one not above
    // the gap stays whole, since the subtraction would leave nothing or wrap.
    if ((next[1] & 0x04) != 0 && length > DataTrackGap)
        length -= DataTrackGap;
    // The stream's size in bytes and the frame count must both hold the track (a bogus table of
    // contents may claim anything).
    if (length > UINT_MAX / CD_FRAME_SIZE || length > static_cast<std::uint32_t>(INT_MAX) / CD_SAMPLES_PER_FRAME)
        return;
    startSector = start;
    sectorCount = length;
    frameCount = static_cast<int>(length * CD_SAMPLES_PER_FRAME);
    unsupported = false;
}

std::unique_ptr<IAudioStream> TFileCDA::CreateStream()
{
    if (unsupported || !IsOpen() || IsBad())
        return nullptr;
    int cdHandle = 0;
    {
        std::lock_guard guard(LayerLock());
        const auto& drives = GetCDDriveList();
        // The index is checked again because the list may have changed since Locate stored it.
        if (driveIndex < 0 || static_cast<std::size_t>(driveIndex) >= drives.size())
            return nullptr;
        cdHandle = drives[static_cast<std::size_t>(driveIndex)].Handle;
    }
    return std::make_unique<TAudioStreamCDA>(cdHandle, startSector, sectorCount);
}

// ---- Stream --------------------------------------------------------------------------------------

TAudioStreamCDA::TAudioStreamCDA(int cdHandle, std::uint32_t first, std::uint32_t sectors)
    : handle(cdHandle), firstSector(first), endSector(first + sectors), totalSize(sectors * CD_FRAME_SIZE),
      nextSector(first)
{
    // Without a buffer, Seek and Read deliver nothing. With one, readPos and endPos are both 0, so
    // the first Read fetches the first sectors without a Seek.
    try {
        buffer = NewCDFrameBuffer(BlockSectors);
    } catch (const std::bad_alloc&) {
        finished = true;
    }
}

bool TAudioStreamCDA::ReadBlock()
{
    // A track of 30 sectors is read as 26 and then 4. Callers make sure nextSector is below
    // endSector, as the unsigned difference would otherwise wrap.
    const std::uint32_t count = std::min(endSector - nextSector, BlockSectors);
    bool read = false;
    for (int attempt = 0; attempt < ReadAttempts && !read; ++attempt) {
        buffer->StartFrame = nextSector;
        buffer->FrameCount = count;
        buffer->BytesRead = 0;
        buffer->DataOffset = 0;
        read = ReadCDFrames(handle, *buffer) == CD_STATUS_COMPLETE;
    }
    if (!read || count == 0)
        return false;
    nextSector += count;
    readPos = 0;
    endPos = count * CD_FRAME_SIZE;
    return true;
}

bool TAudioStreamCDA::Seek(unsigned position)
{
    if (buffer && position < totalSize) {
        // Position 5000 lies in sector 2 at byte 296. ReadBlock sets readPos to 0, so the offset
        // is stored after it.
        nextSector = firstSector + position / CD_FRAME_SIZE;
        if (ReadBlock()) {
            readPos = position % CD_FRAME_SIZE;
            finished = false;
            return true;
        }
    }
    // A failed seek, including one to exactly totalSize, ends the stream until a later Seek
    // succeeds.
    finished = true;
    return false;
}

unsigned TAudioStreamCDA::Read(void* destination, unsigned count)
{
    if (finished || !buffer)
        return 0;
    auto* out = static_cast<unsigned char*>(destination);
    unsigned copied = 0;
    while (copied < count) {
        // A failed read and the end of the track look the same to the caller: a short count, then
        // 0 from later calls.
        if (readPos == endPos) {
            if (nextSector >= endSector || !ReadBlock()) {
                finished = true;
                return copied;
            }
        }
        const unsigned n = std::min(count - copied, endPos - readPos);
        std::memcpy(out + copied, buffer->Data.data() + readPos, n);
        copied += n;
        readPos += n;
    }
    return copied;
}
