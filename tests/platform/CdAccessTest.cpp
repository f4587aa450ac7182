// The CD access layer over an in-memory disc: handles, locking rules, table of contents and frames.
#include "platform/CdAccess.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

namespace {

// The CD functions work on one backend set for the whole program, so each test installs its own
// and takes it out again. The fixture keeps a share of it to add drives, remove the disc or make
// reads fail while the layer is using it.
class CdAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Backend = std::make_shared<TMemoryCdBackend>();
        SetCdBackend(Backend);
    }
    void TearDown() override
    {
        ReleaseCDDriveList();
        SetCdBackend(nullptr);
    }

    std::shared_ptr<TMemoryCdBackend> Backend;
};

// Returns the handle, or 0 when the open fails; the reason is then in GetCDLastError.
int OpenAdapter(std::uint8_t adapter)
{
    TCdOpenRequest request;
    request.Adapter = adapter;
    return OpenCDHandle(&request);
}

TEST_F(CdAccessTest, WithoutDrivesEveryOperationFailsAndTheListStaysEmpty)
{
    BuildCDDriveList();
    EXPECT_TRUE(GetCDDriveList().empty());
    EXPECT_EQ(FindCDDriveForPath("/dev/sr0/Track01.cda"), -1);
    auto buffer = NewCDFrameBuffer(1);
    // No handle 1 was opened, so reading frames and the table of contents both have to fail.
    EXPECT_EQ(ReadCDFrames(1, *buffer), CD_STATUS_ERROR);
    unsigned char toc[CD_TOC_SIZE];
    EXPECT_EQ(ReadCDToc(1, toc), CD_STATUS_ERROR);
    EXPECT_EQ(OpenAdapter(0), 0);
}

TEST_F(CdAccessTest, TheSystemBackendListsDrivesWithoutFailing)
{
    // No drive is needed: a machine without one simply lists none.
    auto drives = MakeLibcdioBackend()->ListDrives();
    for (const auto& drive : drives)
        EXPECT_FALSE(drive.Device.empty());
}

TEST_F(CdAccessTest, HandlesAreCheckedAndADriveOpensOnce)
{
    Backend->AddDrive("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 1000}, 2000));
    ASSERT_TRUE(InitCDLayer(1));

    auto buffer = NewCDFrameBuffer(1);
    // 0 is what a failed open returns, and none of the three was ever handed out.
    for (int bad : {0, 17, -1}) {
        EXPECT_EQ(ReadCDFrames(bad, *buffer), CD_STATUS_ERROR);
        EXPECT_EQ(GetCDLastError(), -7);
        EXPECT_FALSE(CloseCDHandle(bad));
    }

    const int handle = OpenAdapter(0);
    ASSERT_GE(handle, 1);
    ASSERT_LE(handle, CD_MAX_HANDLES);
    // The adapter exists but is already open through the first handle, which gives another error
    // than an adapter that is not there.
    EXPECT_EQ(OpenAdapter(0), 0);
    EXPECT_EQ(GetCDLastError(), -12);
    EXPECT_EQ(OpenAdapter(1), 0) << "no such drive";
    EXPECT_EQ(GetCDLastError(), -10);

    TCdOpenRequest wrongVersion;
    wrongVersion.Version = 2;
    EXPECT_EQ(OpenCDHandle(&wrongVersion), 0);
    EXPECT_EQ(GetCDLastError(), -14);
    EXPECT_EQ(OpenCDHandle(nullptr), 0);
    EXPECT_EQ(GetCDLastError(), -13);

    EXPECT_TRUE(CloseCDHandle(handle));
    EXPECT_FALSE(CloseCDHandle(handle)) << "a free slot";
    EXPECT_EQ(ReadCDFrames(handle, *buffer), CD_STATUS_ERROR);
    EXPECT_EQ(GetCDLastError(), -7);
    const int again = OpenAdapter(0);
    // Closing has freed the drive for a new open; the number of the new handle is not fixed by the
    // test.
    EXPECT_NE(again, 0);
    EXPECT_TRUE(CloseCDHandle(again));
}

TEST_F(CdAccessTest, TableOfContentsInBlockAddressesAndMsf)
{
    Backend->AddDrive("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 13500, 40000}, 52000, {false, false, true}));
    ASSERT_TRUE(InitCDLayer(1));
    const int handle = OpenAdapter(0);
    ASSERT_NE(handle, 0);

    unsigned char toc[CD_TOC_SIZE];
    ASSERT_EQ(ReadCDToc(handle, toc), CD_STATUS_COMPLETE);
    // The first two bytes give the length of what follows them: two bytes for the first and last
    // track, then four entries of eight bytes, 34 in all. The fourth entry is the lead-out, track
    // 0xAA, at the disc's end.
    EXPECT_EQ((toc[0] << 8) | toc[1], 2 + 4 * 8);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 3);
    const std::uint32_t addresses[] = {0, 13500, 40000, 52000};
    const int tracks[] = {1, 2, 3, 0xAA};
    for (int i = 0; i < 4; ++i) {
        const unsigned char* d = toc + 4 + i * 8;
        EXPECT_EQ(d[2], tracks[i]);
        EXPECT_EQ(Be32(d + 4), addresses[i]);
        // Only the third track was made a data track, so the bit must be clear in the other
        // entries, the lead-out included.
        EXPECT_EQ((d[1] & 0x04) != 0, i == 2) << "data-track bit of entry " << i;
    }

    ASSERT_TRUE(SetCDOption(handle, CD_OPTION_MSF, 1));
    EXPECT_FALSE(SetCDOption(handle, 12, 1));
    ASSERT_EQ(ReadCDToc(handle, toc), CD_STATUS_COMPLETE);
    // 13500 + 150 frames = 3 minutes 2 seconds 0 frames.
    const unsigned char* second = toc + 4 + 8;
    // With 75 frames to the second, 13650 frames are 182 seconds; the last three bytes of the
    // entry hold minute, second and frame.
    EXPECT_EQ(second[5], 3);
    EXPECT_EQ(second[6], 2);
    EXPECT_EQ(second[7], 0);

    // The handle stays open while the disc is gone, so the error has to come from the read itself.
    Backend->FindDrive("/dev/sr0")->HasDisc = false;
    EXPECT_EQ(ReadCDToc(handle, toc), CD_STATUS_ERROR);
    EXPECT_EQ(GetCDLastError(), -4);
}

TEST_F(CdAccessTest, FramesAreReadIntoTheBufferWithinItsCapacity)
{
    Backend->AddDrive("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0}, 1000));
    ASSERT_TRUE(InitCDLayer(1));
    const int handle = OpenAdapter(0);
    ASSERT_NE(handle, 0);

    auto buffer = NewCDFrameBuffer(26);
    EXPECT_EQ(buffer->Capacity, 26 * CD_FRAME_SIZE);
    buffer->StartFrame = 100;
    // One frame more than the buffer holds is refused.
    buffer->FrameCount = 27;
    EXPECT_EQ(ReadCDFrames(handle, *buffer), CD_STATUS_ERROR);
    EXPECT_EQ(GetCDLastError(), -6);

    buffer->FrameCount = 26;
    ASSERT_EQ(ReadCDFrames(handle, *buffer), CD_STATUS_COMPLETE);
    EXPECT_EQ(buffer->BytesRead, 26 * CD_FRAME_SIZE);
    EXPECT_EQ(buffer->Status, 1u);
    // Spot checks in steps of 5 and 97 cover the first and the last frame, 25, and would show data
    // shifted against start frame 100.
    for (std::uint32_t f = 0; f < 26; f += 5)
        for (std::uint32_t b = 0; b < CD_FRAME_SIZE; b += 97)
            ASSERT_EQ(buffer->Data[f * CD_FRAME_SIZE + b], TMemoryCdBackend::FrameByte(100 + f, b));

    Backend->FindDrive("/dev/sr0")->FailingReads = 1;
    EXPECT_EQ(ReadCDFrames(handle, *buffer), CD_STATUS_ERROR);
    EXPECT_EQ(GetCDLastError(), -4);
    // FailingReads was 1, so just one read fails, and the same handle and buffer work again.
    EXPECT_EQ(ReadCDFrames(handle, *buffer), CD_STATUS_COMPLETE);

    // 990 + 26 = 1016, beyond the disc's 1000 frames.
    buffer->StartFrame = 990; // runs past the end of the disc
    EXPECT_EQ(ReadCDFrames(handle, *buffer), CD_STATUS_ERROR);
}

TEST_F(CdAccessTest, DriveListPicksTheDriveNamedByThePath)
{
    Backend->AddDrive("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0}, 1000));
    Backend->AddDrive("/dev/sr1", TMemoryCdBackend::MakeToc(1, {0}, 1000));
    BuildCDDriveList();
    ASSERT_EQ(GetCDDriveList().size(), 2u);
    EXPECT_EQ(GetCDDriveList()[0].Description, "ZARN, Memory Disc v1.0 (0:0:0)");
    EXPECT_EQ(GetCDDriveList()[1].DriveLetter, -1);
    EXPECT_EQ(FindCDDriveForPath("/dev/sr1/Track03.cda"), 1);
    EXPECT_EQ(FindCDDriveForPath("/dev/sr0/Track03.cda"), 0);
    // "/dev/sr10" begins with "/dev/sr1", so the whole device name has to be compared; a path that
    // names no listed drive falls back to drive 0.
    EXPECT_EQ(FindCDDriveForPath("/dev/sr10/Track03.cda"), 0) << "a prefix of another name is no match";
    EXPECT_EQ(FindCDDriveForPath("/home/user/Track03.cda"), 0);

    ReleaseCDDriveList();
    EXPECT_TRUE(GetCDDriveList().empty());
    // With the list empty there is no drive 0 to fall back to, so the answer is -1.
    EXPECT_EQ(FindCDDriveForPath("/dev/sr1/Track03.cda"), -1);
}

} // namespace
