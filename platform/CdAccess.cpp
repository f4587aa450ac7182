/*
 * Hands out numbered handles to CD drives and reads their tables of contents and raw audio through
 * whichever backend is set. InitCDLayer(1) scans the drives, OpenCDHandle ties one to a slot that
 * owns an ICdDisc, and ReadCDToc and ReadCDFrames lock that slot and pass the request on to the
 * disc. One lock guards the layer (start, stop, handing out slots) and another guards each slot;
 * where both are held, the layer's is taken first. Return values tell that a call failed, and a
 * per-thread variable holds the error code.
 */
#include "platform/CdAccess.h"

#include "platform/ByteOrder.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// The longest wait for a lock when opening or using a handle; after it the call fails instead of
// hanging behind a busy drive.
constexpr auto kLockWait = 10000ms;
// Drives beyond the eighth are cut from the scan, so adapter numbers run from 0 to 7.
constexpr std::size_t kMaxScannedDrives = 8;
constexpr std::uint32_t kMaxFramesPerRead = 255;

// ---- libcdio backend -----------------------------------------------------------------------------

class TLibcdioDisc : public ICdDisc {
public:
    explicit TLibcdioDisc(CdIo_t* cdio) : Cdio(cdio) {}
    ~TLibcdioDisc() override { cdio_destroy(Cdio); }

    // Lists the start of each track from first to last, then the lead-out. One unreadable address
    // fails the whole call, and `toc` may then hold a partial list.
    bool ReadToc(TCdToc& toc) override
    {
        const track_t first = cdio_get_first_track_num(Cdio);
        const track_t last = cdio_get_last_track_num(Cdio);
        if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first == 0 || last < first)
            return false;
        toc = TCdToc{};
        toc.FirstTrack = first;
        toc.LastTrack = last;
        for (unsigned t = first; t <= last; ++t) {
            const lsn_t lsn = cdio_get_track_lsn(Cdio, static_cast<track_t>(t));
            if (lsn == CDIO_INVALID_LSN)
                return false;
            TCdTocEntry entry;
            entry.Track = static_cast<std::uint8_t>(t);
            entry.DataTrack = cdio_get_track_format(Cdio, static_cast<track_t>(t)) != TRACK_FORMAT_AUDIO;
            entry.Address = static_cast<std::uint32_t>(lsn);
            toc.Entries.push_back(entry);
        }
        const lsn_t leadOut = cdio_get_track_lsn(Cdio, CDIO_CDROM_LEADOUT_TRACK);
        if (leadOut == CDIO_INVALID_LSN)
            return false;
        toc.Entries.push_back({CDIO_CDROM_LEADOUT_TRACK, false, static_cast<std::uint32_t>(leadOut)});
        return true;
    }

    bool ReadAudioFrames(std::uint32_t address, std::uint32_t count, unsigned char* destination) override
    {
        return cdio_read_audio_sectors(Cdio, destination, static_cast<lsn_t>(address), count) == DRIVER_OP_SUCCESS;
    }

private:
    CdIo_t* Cdio;
};

class TLibcdioBackend : public ICdBackend {
public:
    // A drive that can't be opened is still listed, with its device path and empty names, because
    // its position in the list becomes its adapter number.
    std::vector<TCdDriveInfo> ListDrives() override
    {
        std::vector<TCdDriveInfo> drives;
        char** devices = cdio_get_devices(DRIVER_DEVICE);
        if (!devices)
            return drives;
        for (char** d = devices; *d; ++d) {
            TCdDriveInfo info;
            info.Device = *d;
            if (CdIo_t* cdio = cdio_open(*d, DRIVER_UNKNOWN)) {
                cdio_hwinfo_t hw{};
                if (cdio_get_hwinfo(cdio, &hw)) {
                    info.Vendor = hw.psz_vendor;
                    info.Product = hw.psz_model;
                    info.Revision = hw.psz_revision;
                }
                cdio_destroy(cdio);
            }
            drives.push_back(std::move(info));
        }
        cdio_free_device_list(devices);
        return drives;
    }

    bool IsDriveDevice(const std::string& device) override
    {
        char** devices = cdio_get_devices(DRIVER_DEVICE);
        if (!devices)
            return false;
        bool found = false;
        for (char** d = devices; *d && !found; ++d)
            found = device == *d;
        cdio_free_device_list(devices);
        return found;
    }

    std::unique_ptr<ICdDisc> OpenDrive(const std::string& device) override
    {
        CdIo_t* cdio = cdio_open(device.c_str(), DRIVER_UNKNOWN);
        if (!cdio)
            return nullptr;
        return std::make_unique<TLibcdioDisc>(cdio);
    }
};

// ---- Layer state ---------------------------------------------------------------------------------

struct TSlot {
    std::recursive_timed_mutex Lock;
    bool InUse = false;
    std::uint8_t Adapter = 0, Target = 0, Lun = 0;
    bool Msf = false;
    // Non-null while InUse is true, so a caller can use it unchecked once LockOpenSlot has
    // returned 0.
    std::unique_ptr<ICdDisc> Disc;
};

struct TLayer {
    std::timed_mutex Lock; // start, stop and handing out slots
    bool Started = false;
    std::shared_ptr<ICdBackend> Backend;
    std::vector<TCdDriveInfo> Drives; // scanned at start; adapter n is drive n
    std::array<TSlot, CD_MAX_HANDLES> Slots;
    int LastSlot = 0;
    std::vector<tagCDItem> DriveList;
};

TLayer& Layer()
{
    static TLayer layer;
    return layer;
}

std::mutex& BackendLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ICdBackend>& BackendSlot()
{
    static std::shared_ptr<ICdBackend> backend;
    return backend;
}

// One per thread, so a failure on another thread doesn't show here. Success doesn't reset it: read
// it only after a failed call.
thread_local int LastError = 0;

int Fail(int code)
{
    LastError = code;
    return 0;
}

int FailStatus(int code)
{
    LastError = code;
    return CD_STATUS_ERROR;
}

bool ValidHandle(int handle)
{
    return handle >= 1 && handle <= CD_MAX_HANDLES;
}

// The adapter number is the index into the scanned list: with two drives, adapter 1 gives the
// second and adapter 2 gives null. The pointer leads into that list, so hold the layer lock while
// using it.
const TCdDriveInfo* DriveAt(const TLayer& layer, std::uint8_t adapter, std::uint8_t target, std::uint8_t lun)
{
    if (target != 0 || lun != 0 || adapter >= layer.Drives.size())
        return nullptr;
    return &layer.Drives[adapter];
}

using TSlotGuard = std::unique_lock<std::recursive_timed_mutex>;

// Takes the lock of the slot behind an open handle. 0 with the lock held in `guard`, or the error
// code: -7 for a handle outside 1..16 (without waiting) or a free slot, -11 when the lock times out.
int LockOpenSlot(int handle, TSlotGuard& guard, TSlot*& slot);

// The caller must hold the slot's lock. Clearing Msf keeps the next user of the slot from
// inheriting the setting.
void CloseSlot(TSlot& slot)
{
    slot.Disc.reset();
    slot.InUse = false;
    slot.Msf = false;
    slot.Adapter = slot.Target = slot.Lun = 0;
}

} // namespace

namespace {

// The guard belongs to the caller, so the lock is held until the caller returns, even when a free
// slot gives -7. Handle n maps to Slots[n - 1]. `slot` can be set on failure too, so use it only
// after a result of 0.
int LockOpenSlot(int handle, TSlotGuard& guard, TSlot*& slot)
{
    if (!ValidHandle(handle))
        return -7;
    slot = &Layer().Slots[static_cast<std::size_t>(handle - 1)];
    guard = TSlotGuard(slot->Lock, std::defer_lock);
    if (!guard.try_lock_for(kLockWait))
        return -11;
    return slot->InUse ? 0 : -7;
}

} // namespace

// ---- Backend selection ---------------------------------------------------------------------------

void SetCdBackend(std::shared_ptr<ICdBackend> backend)
{
    std::lock_guard guard(BackendLock());
    BackendSlot() = std::move(backend);
}

// Makes the libcdio backend on first use, or after null was set. The returned pointer keeps its
// backend alive even if another is set meanwhile.
std::shared_ptr<ICdBackend> GetCdBackend()
{
    std::lock_guard guard(BackendLock());
    if (!BackendSlot())
        BackendSlot() = MakeLibcdioBackend();
    return BackendSlot();
}

std::shared_ptr<ICdBackend> MakeLibcdioBackend()
{
    return std::make_shared<TLibcdioBackend>();
}

bool IsCdDriveDevice(const std::string& device)
{
    const auto backend = GetCdBackend();
    return backend && backend->IsDriveDevice(device);
}

// ---- Layer ---------------------------------------------------------------------------------------

std::unique_ptr<CDFrameBuffer> NewCDFrameBuffer(std::uint32_t frames)
{
    auto buffer = std::make_unique<CDFrameBuffer>();
    buffer->Capacity = frames * CD_FRAME_SIZE;
    buffer->Data.assign(buffer->Capacity, 0);
    return buffer;
}

bool InitCDLayer(int mode)
{
    if (mode == 2 || mode == 3)
        return true;
    TLayer& layer = Layer();
    if (mode == 1) {
        auto backend = GetCdBackend();
        // The scan runs before the lock is taken, since opening drives can be slow and would hold
        // up other threads.
        std::vector<TCdDriveInfo> drives = backend ? backend->ListDrives() : std::vector<TCdDriveInfo>{};
        if (drives.size() > kMaxScannedDrives)
            drives.resize(kMaxScannedDrives);
        std::lock_guard guard(layer.Lock);
        layer.Backend = std::move(backend);
        layer.Drives = std::move(drives);
        layer.Started = true;
        // Finding no drives doesn't fail the start: the call still returns true and just records
        // -1.
        if (layer.Drives.empty())
            LastError = -1;
        return true;
    }
    if (mode == 0) {
        std::lock_guard guard(layer.Lock);
        // Discs are closed before the backend is released, because a disc may refer to data the
        // backend owns, as TMemoryDisc does. Locking a slot here waits without a time limit for a
        // read still running on it.
        for (TSlot& slot : layer.Slots) {
            std::lock_guard slotGuard(slot.Lock);
            CloseSlot(slot);
        }
        layer.Drives.clear();
        layer.Backend.reset();
        layer.Started = false;
        return true;
    }
    return false;
}

// Holds the layer lock to the end, so two threads can't both open the same drive. The handle is
// the slot index plus 1, which leaves 0 free to mean failure.
int OpenCDHandle(const TCdOpenRequest* request)
{
    if (!request)
        return Fail(-13);
    if (request->Size < 16 || request->Version != 1)
        return Fail(-14);

    TLayer& layer = Layer();
    std::unique_lock guard(layer.Lock, std::defer_lock);
    if (!guard.try_lock_for(kLockWait))
        return Fail(-11);
    if (!layer.Started)
        return Fail(-1);

    for (TSlot& slot : layer.Slots) {
        if (slot.InUse && slot.Adapter == request->Adapter && slot.Target == request->Target &&
            slot.Lun == request->Lun)
            return Fail(-12);
    }
    const TCdDriveInfo* drive = DriveAt(layer, request->Adapter, request->Target, request->Lun);
    if (!drive)
        return Fail(-10);

    for (int i = 0; i < CD_MAX_HANDLES; ++i) {
        // Goes round the slots from the one handed out last: with LastSlot 14 the order is 14, 15,
        // 0, 1 and so on. That slot is used again if it has been closed.
        const int index = (layer.LastSlot + i) % CD_MAX_HANDLES;
        TSlot& slot = layer.Slots[static_cast<std::size_t>(index)];
        std::unique_lock slotGuard(slot.Lock, std::defer_lock);
        if (!slotGuard.try_lock_for(kLockWait))
            return Fail(-11);
        if (slot.InUse)
            continue;
        // The drive is opened before the slot is changed, so a failure here leaves the slot free.
        auto disc = layer.Backend->OpenDrive(drive->Device);
        if (!disc)
            return Fail(-10);
        CloseSlot(slot);
        slot.InUse = true;
        slot.Adapter = request->Adapter;
        slot.Target = request->Target;
        slot.Lun = request->Lun;
        slot.Disc = std::move(disc);
        layer.LastSlot = index;
        return index + 1;
    }
    return Fail(-8);
}

bool CloseCDHandle(int handle)
{
    TSlotGuard guard;
    TSlot* slot = nullptr;
    if (const int error = LockOpenSlot(handle, guard, slot)) {
        LastError = error;
        return false;
    }
    CloseSlot(*slot);
    return true;
}

bool SetCDOption(int handle, int option, int value)
{
    TSlotGuard guard;
    TSlot* slot = nullptr;
    if (LockOpenSlot(handle, guard, slot) != 0 || option != CD_OPTION_MSF)
        return false;
    slot->Msf = value != 0;
    return true;
}

int ReadCDToc(int handle, unsigned char* buffer)
{
    TSlotGuard guard;
    TSlot* slot = nullptr;
    if (!buffer)
        return FailStatus(-7);
    if (const int error = LockOpenSlot(handle, guard, slot))
        return FailStatus(error);

    TCdToc toc;
    if (!slot->Disc->ReadToc(toc) || toc.Entries.empty())
        return FailStatus(-4);

    std::memset(buffer, 0, CD_TOC_SIZE);
    // (804 - 4) / 8 = 100 entries, enough for 99 tracks and the lead-out.
    const std::size_t maxEntries = (CD_TOC_SIZE - 4) / 8;
    const std::size_t count = std::min(toc.Entries.size(), maxEntries);
    // The length field doesn't count its own two bytes: two tracks and a lead-out give 2 + 3 x 8 =
    // 26.
    const std::size_t dataLength = 2 + count * 8;
    PutBe16(buffer, static_cast<std::uint16_t>(dataLength));
    buffer[2] = toc.FirstTrack;
    buffer[3] = toc.LastTrack;
    for (std::size_t i = 0; i < count; ++i) {
        const TCdTocEntry& entry = toc.Entries[i];
        unsigned char* d = buffer + 4 + i * 8;
        // The upper four bits hold ADR 1 and the lower four the control bits: 0x14 for a data
        // track, 0x10 for audio.
        d[1] = static_cast<unsigned char>(0x10 | (entry.DataTrack ? 0x04 : 0x00));
        d[2] = entry.Track;
        if (slot->Msf) {
            // MSF time starts 150 frames (2 seconds) before block 0. Address 10000 becomes 10150
            // frames: 10150 / 4500 = 2 minutes, 135 % 60 = 15 seconds, 10150 % 75 = 25 frames.
            const std::uint32_t frames = entry.Address + 150;
            d[5] = static_cast<unsigned char>(frames / (60 * 75));
            d[6] = static_cast<unsigned char>(frames / 75 % 60);
            d[7] = static_cast<unsigned char>(frames % 75);
        } else {
            PutBe32(d + 4, entry.Address);
        }
    }
    return CD_STATUS_COMPLETE;
}

int ReadCDFrames(int handle, CDFrameBuffer& buffer)
{
    TSlotGuard guard;
    TSlot* slot = nullptr;
    if (const int error = LockOpenSlot(handle, guard, slot))
        return FailStatus(error);

    // Worked out in 64 bits so that a huge FrameCount can't wrap and pass the size check. After
    // that check the value fits Capacity, so the later cast to 32 bits loses nothing.
    const std::uint64_t wanted = std::uint64_t{buffer.FrameCount} * CD_FRAME_SIZE;
    if (buffer.Capacity < wanted || buffer.Data.size() < wanted)
        return FailStatus(-6);
    if (buffer.FrameCount > kMaxFramesPerRead) {
        buffer.Status = CD_STATUS_ERROR;
        return FailStatus(-4);
    }
    if (buffer.FrameCount > 0 &&
        !slot->Disc->ReadAudioFrames(buffer.StartFrame, buffer.FrameCount, buffer.Data.data())) {
        buffer.Status = CD_STATUS_ERROR;
        return FailStatus(-4);
    }
    buffer.BytesRead = static_cast<std::uint32_t>(wanted);
    buffer.DataOffset = 0;
    buffer.Status = CD_STATUS_COMPLETE;
    return CD_STATUS_COMPLETE;
}

int GetCDLastError()
{
    return LastError;
}

// ---- Drive list ----------------------------------------------------------------------------------

void BuildCDDriveList()
{
    if (!InitCDLayer(1))
        return;
    TLayer& layer = Layer();
    std::vector<TCdDriveInfo> drives;
    {
        // The drives are copied and the lock dropped before the loop, because OpenCDHandle takes
        // this same lock, which isn't recursive.
        std::lock_guard guard(layer.Lock);
        layer.DriveList.clear();
        drives = layer.Drives;
    }
    if (drives.empty()) {
        LastError = -17;
        return;
    }
    std::vector<tagCDItem> list;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        TCdOpenRequest request;
        request.Adapter = static_cast<std::uint8_t>(i);
        const int handle = OpenCDHandle(&request);
        // A drive that can't be opened is left out, so an index in DriveList may be lower than the
        // drive's adapter number.
        if (handle == 0)
            continue;
        SetCDOption(handle, CD_OPTION_MSF, 0);
        tagCDItem item;
        item.Adapter = request.Adapter;
        item.Handle = handle;
        item.Device = drives[i].Device;
        char description[65];
        std::snprintf(description, sizeof description, "%s, %s v%s (%d:%d:%d)", drives[i].Vendor.c_str(),
                      drives[i].Product.c_str(), drives[i].Revision.c_str(), item.Adapter, item.Target, item.Lun);
        item.Description = description;
        list.push_back(std::move(item));
    }
    std::lock_guard guard(layer.Lock);
    layer.DriveList = std::move(list);
}

int FindCDDriveForPath(const std::string& path)
{
    const std::vector<tagCDItem>& list = Layer().DriveList;
    if (list.empty())
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& device = list[i].Device;
        // Without the test for '/', "/dev/sr1" would also match "/dev/sr10/Track01.cda".
        if (!device.empty() && path.size() > device.size() && path.compare(0, device.size(), device) == 0 &&
            path[device.size()] == '/')
            return static_cast<int>(i);
    }
    return 0;
}

void ReleaseCDDriveList()
{
    TLayer& layer = Layer();
    std::vector<tagCDItem> list;
    {
        std::lock_guard guard(layer.Lock);
        // The list is swapped out so that the handles can be closed without holding the layer
        // lock. InitCDLayer(0) then also closes slots opened outside the list.
        list.swap(layer.DriveList);
    }
    for (const tagCDItem& item : list)
        CloseCDHandle(item.Handle);
    InitCDLayer(0);
}

// Returns the live list, not a copy: don't keep references to its items across a build or release.
const std::vector<tagCDItem>& GetCDDriveList()
{
    return Layer().DriveList;
}

// ---- In-memory disc ------------------------------------------------------------------------------

namespace {

// Works on the backend's own Drive, so a change to HasDisc, Toc or FailingReads takes effect on a
// disc already open. The backend must outlive the disc.
class TMemoryDisc : public ICdDisc {
public:
    explicit TMemoryDisc(TMemoryCdBackend::Drive& drive) : DriveRef(drive) {}

    bool ReadToc(TCdToc& toc) override
    {
        if (!DriveRef.HasDisc)
            return false;
        toc = DriveRef.Toc;
        return true;
    }

    bool ReadAudioFrames(std::uint32_t address, std::uint32_t count, unsigned char* destination) override
    {
        ++DriveRef.ReadCalls;
        if (!DriveRef.HasDisc)
            return false;
        if (DriveRef.FailingReads > 0) {
            --DriveRef.FailingReads;
            return false;
        }
        // The last entry's address, the lead-out, bounds the read: with 1000, ten frames from 990
        // succeed and eleven fail. The 64-bit sum can't wrap, and an empty table refuses a read of
        // one frame or more.
        const std::uint32_t end = DriveRef.Toc.Entries.empty() ? 0 : DriveRef.Toc.Entries.back().Address;
        if (std::uint64_t{address} + count > end)
            return false;
        for (std::uint32_t f = 0; f < count; ++f)
            for (std::uint32_t b = 0; b < CD_FRAME_SIZE; ++b)
                destination[f * CD_FRAME_SIZE + b] = TMemoryCdBackend::FrameByte(address + f, b);
        return true;
    }

private:
    TMemoryCdBackend::Drive& DriveRef;
};

} // namespace

std::vector<TCdDriveInfo> TMemoryCdBackend::ListDrives()
{
    std::vector<TCdDriveInfo> list;
    for (const auto& drive : Drives)
        list.push_back(drive->Info);
    return list;
}

std::unique_ptr<ICdDisc> TMemoryCdBackend::OpenDrive(const std::string& device)
{
    Drive* drive = FindDrive(device);
    return drive ? std::make_unique<TMemoryDisc>(*drive) : nullptr;
}

// Drives holds pointers, so the returned reference stays valid when more drives are added.
TMemoryCdBackend::Drive& TMemoryCdBackend::AddDrive(const std::string& device, const TCdToc& toc)
{
    auto drive = std::make_unique<Drive>();
    drive->Info = {device, "ZARN", "Memory Disc", "1.0"};
    drive->Toc = toc;
    Drives.push_back(std::move(drive));
    return *Drives.back();
}

TMemoryCdBackend::Drive* TMemoryCdBackend::FindDrive(const std::string& device)
{
    for (auto& drive : Drives)
        if (drive->Info.Device == device)
            return drive.get();
    return nullptr;
}

// Address 2 and offset 300 give 62 + 2100 + 1 = 2163, and 2163 & 0xFF = 115. Without offset >> 8
// the bytes would repeat every 256 within a frame.
unsigned char TMemoryCdBackend::FrameByte(std::uint32_t address, std::uint32_t offset)
{
    return static_cast<unsigned char>((address * 31u + offset * 7u + (offset >> 8)) & 0xFF);
}

// Numbers the tracks on from firstTrack: 1 with three starts gives LastTrack 3. `dataTracks` may
// be shorter than `starts`; tracks past its end count as audio.
TCdToc TMemoryCdBackend::MakeToc(std::uint8_t firstTrack, const std::vector<std::uint32_t>& starts,
                                 std::uint32_t leadOut, const std::vector<bool>& dataTracks)
{
    TCdToc toc;
    toc.FirstTrack = firstTrack;
    toc.LastTrack = static_cast<std::uint8_t>(firstTrack + starts.size() - 1);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        TCdTocEntry entry;
        entry.Track = static_cast<std::uint8_t>(firstTrack + i);
        entry.DataTrack = i < dataTracks.size() && dataTracks[i];
        entry.Address = starts[i];
        toc.Entries.push_back(entry);
    }
    toc.Entries.push_back({0xAA, false, leadOut});
    return toc;
}
