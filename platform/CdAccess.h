// Access to audio CDs: the list of drives, the table of contents and raw audio frames (2352 bytes,
// 588 stereo 16-bit sample frames each).
//
// The layer hands out handles 1 to 16, one per open drive, each guarded by its own lock, and reports
// failures by result (0, false or status 4) with a recorded error code. Drives are reached through a
// backend: the real one over libcdio, or an in-memory disc for tests (SetCdBackend).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- Backend -------------------------------------------------------------------------------------

// Table of contents as a drive reports it: tracks first..last, then the lead-out.
struct TCdTocEntry {
    std::uint8_t Track = 0;    // track number; 0xAA for the lead-out
    bool DataTrack = false;    // control bit 0x04
    std::uint32_t Address = 0; // logical block address of the track's first frame
};

struct TCdToc {
    std::uint8_t FirstTrack = 0;
    std::uint8_t LastTrack = 0;
    std::vector<TCdTocEntry> Entries; // LastTrack - FirstTrack + 2 entries, the lead-out last
};

// One open drive.
class ICdDisc {
public:
    virtual ~ICdDisc() = default;
    // False when there is no readable disc.
    virtual bool ReadToc(TCdToc& toc) = 0;
    // Reads `count` raw audio frames from `address` into `destination` (count x 2352 bytes).
    virtual bool ReadAudioFrames(std::uint32_t address, std::uint32_t count, unsigned char* destination) = 0;
};

struct TCdDriveInfo {
    std::string Device;   // e.g. "/dev/sr0"
    std::string Vendor;   // up to 8 characters
    std::string Product;  // up to 16 characters
    std::string Revision; // up to 4 characters
};

class ICdBackend {
public:
    virtual ~ICdBackend() = default;
    virtual std::vector<TCdDriveInfo> ListDrives() = 0;
    // Null when the drive cannot be opened.
    virtual std::unique_ptr<ICdDisc> OpenDrive(const std::string& device) = 0;
    // Whether `device` is the device path of a drive, found without opening any drive.
    virtual bool IsDriveDevice(const std::string& device) = 0;
};

// The backend in use (libcdio unless a test set another). Set only while the layer is stopped.
void SetCdBackend(std::shared_ptr<ICdBackend> backend);
std::shared_ptr<ICdBackend> GetCdBackend();
std::shared_ptr<ICdBackend> MakeLibcdioBackend();
// Whether `device` is the device path of a drive of the backend in use, asked without starting the
// layer or opening a drive.
bool IsCdDriveDevice(const std::string& device);

// ---- The layer -----------------------------------------------------------------------------------

constexpr std::uint32_t CD_FRAME_SIZE = 2352;
constexpr std::uint32_t CD_SAMPLES_PER_FRAME = 588;
constexpr int CD_TOC_SIZE = 804;
constexpr int CD_MAX_HANDLES = 16;
constexpr int CD_OPTION_MSF = 36;
constexpr int CD_STATUS_COMPLETE = 1;
constexpr int CD_STATUS_ERROR = 4;

// Frame buffer: the read request and its answer in front of the data area.
struct CDFrameBuffer {
    std::uint32_t StartFrame = 0;    // first frame to read (logical block address)
    std::uint32_t FrameCount = 0;    // number of frames to read
    std::uint32_t Capacity = 0;      // bytes of the data area
    std::uint32_t BytesRead = 0;     // bytes delivered by the last read
    std::uint32_t Status = 0;        // status of the last read
    std::uint32_t DataOffset = 0;    // offset of the first delivered byte in the data area (0)
    std::vector<unsigned char> Data; // Capacity bytes
};

std::unique_ptr<CDFrameBuffer> NewCDFrameBuffer(std::uint32_t frames);

// Request to open a drive: 16 bytes; size, version 1, address, read method.
struct TCdOpenRequest {
    std::uint8_t Size = 16;
    std::uint8_t Version = 1;
    std::uint8_t Adapter = 0;
    std::uint8_t Target = 0;
    std::uint8_t Lun = 0;
    std::uint8_t ReadMethod = 0;
    std::uint8_t Reserved[10] = {};
};

// Mode 1 starts the layer, mode 0 stops it; modes 2 and 3 do nothing and succeed.
bool InitCDLayer(int mode);
// A handle 1..16, or 0 on failure.
int OpenCDHandle(const TCdOpenRequest* request);
bool CloseCDHandle(int handle);
bool SetCDOption(int handle, int option, int value);
// Fills `buffer` (CD_TOC_SIZE bytes) with the READ TOC answer (format 0). Status 1 or 4.
int ReadCDToc(int handle, unsigned char* buffer);
// Reads buffer.FrameCount frames from buffer.StartFrame. Status 1 or 4.
int ReadCDFrames(int handle, CDFrameBuffer& buffer);

// Error code recorded by the last failure (for diagnosis): -1 no access, -4 command failed,
// -6 buffer too small, -7 bad handle, -8 no free slot, -10 not a CD drive, -11 lock timeout,
// -12 already open, -13 no request, -14 bad request, -16 no adapters, -17 no drives.
int GetCDLastError();

// ---- Drive list ----------------------------------------------------------------------------------

struct tagCDItem {
    std::uint8_t Adapter = 0;
    std::uint8_t Target = 0;
    std::uint8_t Lun = 0;
    int Handle = 0;
    int DriveLetter = -1; // no drive letters here
    std::string Device;   // the drive's device path
    std::string Description;
};

// Starts the layer and opens every drive.
void BuildCDDriveList();
// Index of the drive for a track path, or -1 when no drive is listed. A path below a drive's device
// ("/dev/sr0/Track03.cda") selects that drive; any other path selects the first one.
int FindCDDriveForPath(const std::string& path);
// Closes every drive and stops the layer.
void ReleaseCDDriveList();
const std::vector<tagCDItem>& GetCDDriveList();

// ---- In-memory disc (tests and tools) ------------------------------------------------------------

// A drive holding a disc whose frames are made by a function of (address, byte offset in frame).
class TMemoryCdBackend : public ICdBackend {
public:
    struct Drive {
        TCdDriveInfo Info;
        bool HasDisc = true;
        TCdToc Toc;
        int FailingReads = 0;        // the next this many frame reads fail
        std::uint32_t ReadCalls = 0; // frame reads asked for so far
    };

    std::vector<TCdDriveInfo> ListDrives() override;
    std::unique_ptr<ICdDisc> OpenDrive(const std::string& device) override;
    bool IsDriveDevice(const std::string& device) override { return FindDrive(device) != nullptr; }

    Drive& AddDrive(const std::string& device, const TCdToc& toc);
    Drive* FindDrive(const std::string& device);

    // The byte that the in-memory disc holds at a frame address and a byte offset inside the frame.
    static unsigned char FrameByte(std::uint32_t address, std::uint32_t offset);

    // A table of contents of audio tracks starting at the given addresses, ending at `leadOut`.
    static TCdToc MakeToc(std::uint8_t firstTrack, const std::vector<std::uint32_t>& starts, std::uint32_t leadOut,
                          const std::vector<bool>& dataTracks = {});

private:
    std::vector<std::unique_ptr<Drive>> Drives;
};
