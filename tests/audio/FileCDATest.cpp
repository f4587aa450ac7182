// Audio CD tracks against the in-memory disc: locating a track in the table of contents, reading its
// sectors byte for byte, retries, and the life of the CD access layer.
#include "audio/FileCDA.h"
#include "audio/WaveReader.h"

#include "tests/audio/CdTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace zarn::test;

namespace {

// Tracks 1..10 of 100 sectors each from sector 0, except track 3, which starts at 250.
std::vector<std::uint32_t> TenTracks()
{
    std::vector<std::uint32_t> starts;
    // The index is zero-based, so t == 2 is track 3. Its late start stretches track 2 to sectors
    // 100..249 and leaves track 3 just 250..299, so a length assumed to be 100 would show.
    for (std::uint32_t t = 0; t < 10; ++t)
        starts.push_back(t == 2 ? 250 : t * 100);
    return starts;
}

// Drains the stream in pieces of up to chunk bytes and stops at the first Read that returns 0. A
// read failure therefore looks like the end here, and the caller notices it by comparing the
// bytes. With a chunk of 0 the result would be empty.
std::vector<unsigned char> ReadStream(IAudioStream& stream, unsigned chunk)
{
    std::vector<unsigned char> all, part(chunk);
    while (unsigned n = stream.Read(part.data(), chunk))
        all.insert(all.end(), part.begin(), part.begin() + n);
    return all;
}

} // namespace

class FileCDATest : public TempDirTest {
protected:
    std::string TrackFile(uint16_t track, const std::string& name = "Track.cda")
    {
        const std::string path = tmp.file(name);
        WriteFileBytes(path, CdaFile(track));
        return path;
    }

    MemoryDiscs discs;
};

TEST_F(FileCDATest, ATrackReadsTheExactBytesOfItsSectors)
{
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, TenTracks(), 1000));
    TWaveReader reader;
    ASSERT_TRUE(reader.OpenNative(TrackFile(3).c_str())) << reader.GetErrorText();
    EXPECT_EQ(reader.GetFormatKind(), AudioFormatCDA);
    EXPECT_EQ(reader.GetFileSampleRate(), 44100u);
    EXPECT_EQ(reader.GetFileChannels(), 2);
    EXPECT_EQ(reader.GetFileBitsPerSample(), 16);
    // The size is that of the small track file, not of the audio: 12 bytes of RIFF header, 8 of
    // chunk header and 24 of fmt data.
    EXPECT_EQ(reader.GetFileSize(), 44u);

    // Track 3 uses descriptors 2 and 3: sectors 250..299.
    auto* cda = dynamic_cast<TFileCDA*>(reader.GetFileHeader());
    ASSERT_NE(cda, nullptr);
    EXPECT_EQ(cda->GetStartSector(), 250u);
    EXPECT_EQ(cda->GetSectorCount(), 50u);
    // A sector has 2352 bytes, which is 588 frames of 4 bytes, so 50 sectors make 29400 frames.
    EXPECT_EQ(reader.GetFrameCount(), 50 * 588);
    ASSERT_EQ(reader.GetLength(), 50u * 588);

    std::vector<unsigned char> bytes(std::size_t{reader.GetLength()} * 4);
    EXPECT_EQ(reader.Read(bytes.data(), reader.GetLength()), reader.GetLength());
    EXPECT_EQ(bytes, DiscBytes(250, 50));
}

TEST_F(FileCDATest, AVirtualPathNamesATrackOfThatDrive)
{
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 100}, 200));
    discs.Add("/dev/sr1", TMemoryCdBackend::MakeToc(1, {0, 40, 90, 130}, 170));
    // 0 stands for no track number. Letter case and a leading zero don't matter in these names,
    // while a name without digits, the number 100 or another extension is refused.
    EXPECT_EQ(TFileCDA::VirtualTrackNumber("/dev/sr1/Track03.cda"), 3u);
    EXPECT_EQ(TFileCDA::VirtualTrackNumber("/dev/sr1/track3.CDA"), 3u);
    EXPECT_EQ(TFileCDA::VirtualTrackNumber("/dev/sr1/Track.cda"), 0u);
    EXPECT_EQ(TFileCDA::VirtualTrackNumber("/dev/sr1/Track100.cda"), 0u);
    EXPECT_EQ(TFileCDA::VirtualTrackNumber("/dev/sr1/Track03.wav"), 0u);

    {
        TFileCDA track("/dev/sr1/Track03.cda");
        ASSERT_TRUE(track.IsOpen());
        EXPECT_FALSE(track.IsBad());
        ASSERT_FALSE(track.IsUnsupported());
        EXPECT_EQ(track.GetFileSize(), 44u);
        EXPECT_EQ(track.GetDriveIndex(), 1);
        // The third start on this disc is 90 and the fourth is 130, hence 40 sectors. The first
        // drive has just two tracks, so a lookup on the wrong drive could not give this result.
        EXPECT_EQ(track.GetStartSector(), 90u);
        EXPECT_EQ(track.GetSectorCount(), 40u);
        auto stream = track.CreateStream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(ReadStream(*stream, 10000), DiscBytes(90, 40));
    }

    // Not below a listed drive, or no track number in the name: no such file.
    for (const char* path : {"/dev/sr7/Track03.cda", "/dev/sr1/Track.cda", "/dev/sr1/x/Track03.cda"}) {
        TWaveReader reader;
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_EQ(reader.GetError(), TWaveReaderError::OpenFailed) << path;
    }
    EXPECT_EQ(TFileCDA::GetLayerUsers(), 0);
}

TEST_F(FileCDATest, TrackLengthsAndTheGapBeforeADataTrack)
{
    struct TCase {
        const char* what;
        std::vector<std::uint32_t> starts;
        std::uint32_t leadOut;
        std::vector<bool> data;
        uint16_t track;
        std::uint32_t sectors; // 0: unsupported
    };
    // When a data track follows, 11250 sectors are taken off an audio track longer than that:
    // 20000 - 11250 = 8750 and 11251 - 11250 = 1, while exactly 11250 stays whole. Otherwise the
    // length is the next start or the lead-out minus the start, and a result of 0 or less makes
    // the track unsupported. The upper limit comes from the 32-bit byte size: 1826091 * 2352 =
    // 4294966032 still fits below 2^32, and another sector would not.
    const TCase cases[] = {
        {"data track 20000 sectors on", {0, 20000}, 30000, {false, true}, 1, 8750},
        {"data track 11250 sectors on", {0, 11250}, 30000, {false, true}, 1, 11250},
        {"data track 11251 sectors on", {0, 11251}, 30000, {false, true}, 1, 1},
        {"last track before the lead-out", {0, 5000}, 25000, {false, false}, 2, 20000},
        {"three minutes", {150, 13650}, 20000, {}, 1, 13500},
        {"track above the last", {0, 100}, 200, {}, 3, 0},
        {"track below the first", {0, 100}, 200, {}, 0, 0},
        {"next address below the start", {0, 1000, 500}, 2000, {}, 2, 0},
        {"next address equal to the start", {0, 1000, 1000}, 2000, {}, 2, 0},
        {"lead-out below the last start", {0, 1000}, 900, {}, 2, 0},
        {"the most sectors whose bytes a stream size holds", {0}, 1826091, {}, 1, 1826091},
        {"one sector more than a stream size holds", {0}, 1826092, {}, 1, 0},
    };
    for (const TCase& c : cases) {
        MemoryDiscs local;
        local.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, c.starts, c.leadOut, c.data));
        TFileCDA track(TrackFile(c.track).c_str());
        ASSERT_TRUE(track.IsOpen()) << c.what;
        ASSERT_FALSE(track.IsBad()) << c.what;
        // The file itself is well formed in these cases, so a range the disc can't serve counts as
        // unsupported, not bad.
        EXPECT_EQ(track.IsUnsupported(), c.sectors == 0) << c.what;
        EXPECT_EQ(track.GetSectorCount(), c.sectors) << c.what;
        EXPECT_EQ(track.GetFrameCount(), static_cast<int>(c.sectors * 588)) << c.what;
        auto stream = track.CreateStream();
        EXPECT_EQ(static_cast<bool>(stream), c.sectors != 0) << c.what;
        if (stream) {
            EXPECT_EQ(stream->GetSize(), c.sectors * 2352) << c.what;
        }
        if (c.sectors == 13500) {
            EXPECT_EQ(track.GetFrameCount(), 7938000);
            EXPECT_EQ(stream->GetSize(), 31752000u);
        }
    }
}

TEST_F(FileCDATest, BadAndUnsupportedTrackFiles)
{
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 100}, 200));
    // RIFF pads a chunk of odd length with one byte, so the walk has to step over 28 bytes to find
    // the fmt chunk behind this one.
    std::vector<unsigned char> odd(27, 'x');
    std::vector<unsigned char> fmt(24, 0);
    // Byte 2 holds the low byte of the track number; left at 0 it would name track 0, which is
    // unsupported.
    fmt[2] = 2;
    struct TCase {
        const char* what;
        std::vector<unsigned char> file;
        TWaveReaderError error;
    };
    // BadFile means the file's own structure is wrong; Unsupported means it was parsed but the
    // disc, with two tracks, has no track 7. A RIFF size of 3 cannot cover the 4-byte form type,
    // and 4 + 8 + 20 ends the form 4 bytes before the fmt data does, although the file holds them.
    const TCase cases[] = {
        {"a plain track file", CdaFile(2), TWaveReaderError::None},
        {"odd chunk first", RiffBuilder("CDDA").Chunk("LIST", odd).Chunk("fmt ", fmt).Build(), TWaveReaderError::None},
        {"fmt of 23 bytes", CdaFile(2, 23), TWaveReaderError::BadFile},
        {"no fmt", RiffBuilder("CDDA").Chunk("data", odd).Build(), TWaveReaderError::BadFile},
        {"a WAVE file", RiffBuilder("WAVE").Chunk("fmt ", fmt).Build(), TWaveReaderError::BadFile},
        {"RIFF size 3", RiffBuilder("CDDA").Chunk("fmt ", fmt).Build(3), TWaveReaderError::BadFile},
        {"fmt cut by the RIFF size", RiffBuilder("CDDA").Chunk("fmt ", fmt).Build(4 + 8 + 20),
         TWaveReaderError::BadFile},
        {"empty", {}, TWaveReaderError::BadFile},
        {"track the disc lacks", CdaFile(7), TWaveReaderError::Unsupported},
    };
    for (const TCase& c : cases) {
        const std::string path = tmp.file("t.cda");
        WriteFileBytes(path, c.file);
        TWaveReader reader;
        const bool opened = reader.OpenNative(path.c_str());
        EXPECT_EQ(opened, c.error == TWaveReaderError::None) << c.what;
        EXPECT_EQ(reader.GetError(), c.error) << c.what << ": " << reader.GetErrorText();
    }

    TWaveReader missing;
    EXPECT_FALSE(missing.Open(tmp.file("missing.cda").c_str()));
    EXPECT_EQ(missing.GetError(), TWaveReaderError::OpenFailed);
}

TEST_F(FileCDATest, AMissingTrackPathOutsideTheDrivesLeavesTheDrivesAlone)
{
    // A backend that counts how often the drives are listed (each listing opens every drive).
    struct TCountingBackend : TMemoryCdBackend {
        std::vector<TCdDriveInfo> ListDrives() override
        {
            ++Listings;
            return TMemoryCdBackend::ListDrives();
        }
        int Listings = 0;
    };
    auto backend = std::make_shared<TCountingBackend>();
    backend->AddDrive("/dev/sr0", TMemoryCdBackend::MakeToc(1, TenTracks(), 1000));
    SetCdBackend(backend);
    {
        // The name alone would give track 3; what rules it out is the directory, and that has to
        // be decided without listing the drives.
        TFileCDA missing(tmp.file("Track03.cda").c_str());
        EXPECT_FALSE(missing.IsOpen());
        EXPECT_EQ(TFileCDA::GetLayerUsers(), 0);
        EXPECT_EQ(backend->Listings, 0);
    }
    {
        TFileCDA onDrive("/dev/sr0/Track03.cda");
        EXPECT_TRUE(onDrive.IsOpen());
        EXPECT_FALSE(onDrive.IsUnsupported());
    }
    // Both tracks have left their blocks by now, so neither is still open when the backend is
    // taken away.
    SetCdBackend(nullptr);
}

TEST_F(FileCDATest, NoDriveOrNoDiscLeavesTheTrackUnsupported)
{
    {
        // Without a drive the track file still opens, and the index stays -1. With a drive but no
        // disc, below, the index is 0 and the track is unsupported all the same.
        TFileCDA track(TrackFile(1).c_str());
        EXPECT_TRUE(track.IsOpen());
        EXPECT_TRUE(track.IsUnsupported());
        EXPECT_EQ(track.GetDriveIndex(), -1);
        EXPECT_FALSE(track.CreateStream());
    }
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 100}, 200)).HasDisc = false;
    TFileCDA track(TrackFile(1).c_str());
    EXPECT_TRUE(track.IsUnsupported());
    EXPECT_EQ(track.GetDriveIndex(), 0);
}

TEST_F(FileCDATest, SeeksAndFailingReads)
{
    auto& drive = discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {10, 110}, 200));
    TFileCDA track(TrackFile(1).c_str());
    auto stream = track.CreateStream();
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->GetSize(), 100u * 2352);
    const auto all = DiscBytes(10, 100);

    EXPECT_FALSE(stream->Seek(100 * 2352)) << "the total size is past the end";
    unsigned char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 0u) << "finished until a seek succeeds";

    // Into the middle of a frame, then across block boundaries.
    const unsigned at = 30 * 2352 + 1001;
    // 1001 is one past a multiple of 4, so the position 71561 splits a frame. 70000 bytes exceed a
    // block of 26 * 2352 = 61152, so at least one more block has to be loaded on the way.
    ASSERT_TRUE(stream->Seek(at));
    std::vector<unsigned char> part(70000);
    ASSERT_EQ(stream->Read(part.data(), 70000), 70000u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + at));

    // Two failures are retried; the block is read on the third attempt.
    drive.FailingReads = 2;
    const std::uint32_t calls = drive.ReadCalls;
    ASSERT_TRUE(stream->Seek(0));
    // Seek itself loads the block: two failed attempts and the good one make three calls before
    // Read is called.
    EXPECT_EQ(drive.ReadCalls, calls + 3);
    ASSERT_EQ(stream->Read(part.data(), 100), 100u);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 100, all.begin()));

    // Three failures end the stream with the bytes copied so far.
    ASSERT_TRUE(stream->Seek(0));
    // Set after the seek, since the seek could otherwise use up the failures. The first block is
    // already in the buffer, so the read of 61157 bytes gives its 61152 and fails on the second
    // block.
    drive.FailingReads = 3;
    EXPECT_EQ(stream->Read(part.data(), 26 * 2352 + 5), 26u * 2352);
    EXPECT_EQ(stream->Read(part.data(), 10), 0u);
    // The three failures are used up, so this seek can load its block. It starts 2000 bytes into
    // the last sector, which leaves 2352 - 2000 = 352 bytes.
    ASSERT_TRUE(stream->Seek(99 * 2352 + 2000)) << "a seek recovers";
    EXPECT_EQ(stream->Read(part.data(), 1000), 352u) << "up to the end of the track";
    EXPECT_EQ(stream->Read(part.data(), 1000), 0u);
}

TEST_F(FileCDATest, TheLayerRunsWhileATrackIsOpen)
{
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 100}, 200));
    EXPECT_EQ(TFileCDA::GetLayerUsers(), 0);
    auto first = std::make_unique<TFileCDA>(TrackFile(1, "a.cda").c_str());
    auto second = std::make_unique<TFileCDA>(TrackFile(2, "b.cda").c_str());
    EXPECT_EQ(TFileCDA::GetLayerUsers(), 2);
    // The drive list is filled while the layer runs and empty once the last user is gone, so its
    // size shows the layer's state from outside.
    EXPECT_EQ(GetCDDriveList().size(), 1u);

    first.reset();
    EXPECT_EQ(TFileCDA::GetLayerUsers(), 1);
    ASSERT_EQ(GetCDDriveList().size(), 1u) << "closing one track keeps the layer for the other";
    auto stream = second->CreateStream();
    ASSERT_TRUE(stream);
    std::vector<unsigned char> bytes(2352);
    EXPECT_EQ(stream->Read(bytes.data(), 2352), 2352u);
    EXPECT_EQ(bytes, DiscBytes(100, 1));
    stream.reset();

    second.reset();
    EXPECT_EQ(TFileCDA::GetLayerUsers(), 0);
    EXPECT_TRUE(GetCDDriveList().empty());

    // A bad file never starts the layer.
    WriteFileBytes(tmp.file("bad.cda"), {1, 2, 3});
    TFileCDA bad(tmp.file("bad.cda").c_str());
    EXPECT_TRUE(bad.IsBad());
    EXPECT_EQ(TFileCDA::GetLayerUsers(), 0);
}

TEST_F(FileCDATest, VirtualTracksConvertToTheProgramRate)
{
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 300}, 600));
    TWaveReader reader;
    ASSERT_TRUE(reader.Open("/dev/sr0/Track02.cda"));
    ASSERT_TRUE(reader.SetFormat(22050, 2, 16));
    // 300 sectors are 176400 frames at 44100 Hz and half of that, 88200, at 22050 Hz; one frame is
    // left for rounding.
    EXPECT_NEAR(reader.GetLength(), 300u * 588 / 2, 1);
    std::vector<int16_t> frames(std::size_t{reader.GetLength()} * 2);
    // One frame less than the announced length is accepted. The 1 is added on the left because
    // subtracting it from an unsigned length of 0 would wrap.
    EXPECT_GE(reader.Read(frames.data(), reader.GetLength()) + 1, reader.GetLength());
}
