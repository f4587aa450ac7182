/*
 * Serves sample requests for one audio file from a ring of converted 16-bit frames. GetSamples
 * clips a request to the file and pads it with zeros, Fetch shifts the window over what remains,
 * Refill reads the frames the shift brought in, and Copy unwraps the ring into the caller's
 * buffer. RingPosition is the slot of frame WindowStart and Offset equals RingPosition -
 * WindowStart, so whatever moves the window must update them together.
 */
#include "audio/Hwav.h"

#include <algorithm>
#include <climits>
#include <cstring>

hwav::hwav(int sampleRate) : SampleRate(sampleRate)
{
    SetSelection(0, -1);
}

hwav::~hwav()
{
    Close();
}

int hwav::GetChannelCount() const
{
    return Reader.GetFileChannels() < 2 ? 1 : 2;
}

void hwav::SetChannelMode(unsigned char mode)
{
    if (GetChannelCount() != 1)
        ChannelMode = mode;
}

void hwav::SetSelection(int start, int end)
{
    SelStart = start;
    SelEnd = end;
    if (Opened && SelEnd == -1)
        SelEnd = Length;
}

void hwav::Close()
{
    Reader.Close();
    Ring.clear();
    Ring.shrink_to_fit();
    Opened = false;
    WholeFile = false;
    Length = 0;
}

int hwav::Open(const std::string& path)
{
    if (Opened)
        Close();

    // The channel count comes from the opened file, so SetFormat may only be evaluated after
    // Reader.Open has succeeded.
    if (!Reader.Open(path.c_str()) ||
        !Reader.SetFormat(static_cast<unsigned>(SampleRate), static_cast<unsigned short>(GetChannelCount()), 16)) {
        const TWaveReaderError error = Reader.GetError();
        Reader.Close();
        switch (error) {
        case TWaveReaderError::NoMemory:
            return OpenNoMemory;
        case TWaveReaderError::UnknownExtension:
            return OpenUnknownType;
        case TWaveReaderError::BadFile:
            return OpenBadFile;
        case TWaveReaderError::Unsupported:
            return OpenUnsupported;
        default:
            return OpenFailed;
        }
    }

    Channels = GetChannelCount();
    // Capped so that a frame number plus RingFrames still fits in an int when the window moves.
    Length = static_cast<int>(std::min<unsigned>(Reader.GetLength(), INT_MAX - RingFrames));
    FileName = path;
    if (FirstFileName.empty())
        FirstFileName = path;

    const int held = std::min(Length, RingFrames);
    Ring.assign(static_cast<std::size_t>(Channels) * static_cast<std::size_t>(held), 0);
    const int read = ReadFrames(0, held);
    // A short first read marks the end of the file, whatever length the reader announced, and
    // Length then follows the frames that came. Exactly 131072 frames fill the ring and also count
    // as whole.
    WholeFile = read < RingFrames || Length == RingFrames;
    if (WholeFile)
        Length = read;

    WindowStart = 0;
    WindowEnd = RingFrames;
    RingPosition = 0;
    Offset = 0;
    if (SelEnd == -1)
        SelEnd = Length;
    Opened = true;
    return OpenOk;
}

int hwav::ReadFrames(int slot, int frames)
{
    if (frames <= 0)
        return 0;
    // done counts the frames already delivered, so a further piece lands right behind the last
    // one.
    return static_cast<int>(ReadUntilShort(static_cast<unsigned>(frames), [&](unsigned done, unsigned wanted) {
        return Reader.Read(&Ring[(static_cast<std::size_t>(slot) + done) * Channels], wanted);
    }));
}

void hwav::GetSamples(std::vector<int>& out, int start, int count)
{
    if (count < 0)
        count = 0;
    // Only the positions outside the source are zeroed; the rest is written once, by the fetch.
    out.resize(static_cast<std::size_t>(count));
    int* const first = out.data();
    int* const last = first + count;
    const long long end = static_cast<long long>(start) + count;
    // A request ending before frame 0 must leave here, because the shift by -start below would
    // carry dst past last.
    if (end < 0 || start >= Length) {
        std::fill(first, last, 0);
        return;
    }
    // With Length 5, start -3 and count 10, dst moves on by 3 and count drops to 7, then 5: the
    // first 3 and last 2 entries become zero and 5 are fetched.
    int* dst = first;
    if (start < 0) {
        dst += -static_cast<long long>(start);
        count += start;
        start = 0;
    }
    if (static_cast<long long>(start) + count > Length)
        count = Length - start;
    std::fill(first, dst, 0);
    std::fill(dst + std::max(count, 0), last, 0);
    if (count > 0)
        Fetch(dst, start, count);
}

void hwav::Fetch(int* dst, int start, int count)
{
    if (WholeFile) {
        Copy(dst, start, count);
        return;
    }
    if (count <= StepFrames) {
        // A near miss shifts the window by one step; a farther one centres it on start. With the
        // window at 200000 and a request at 100000, the new window is 34464 to 165536, which holds
        // up to 65536 frames from 100000.
        if (start < WindowStart)
            MoveWindowBack(start < WindowStart - StepFrames ? start - StepFrames : WindowStart - StepFrames);
        else if (start + count > WindowEnd)
            MoveWindowForward(WindowEnd + StepFrames < start + count ? start + StepFrames : WindowEnd + StepFrames);
        Copy(dst, start, count);
        return;
    }
    // Longer requests block by block.
    PlaceWindow(start);
    Copy(dst, start, StepFrames);
    const int blocks = count / StepFrames;
    for (int i = 1; i < blocks; ++i) {
        const int f = start + i * StepFrames;
        // Moves nothing for i = 1, since PlaceWindow already loaded two steps from start.
        MoveWindowForward(f + StepFrames);
        Copy(dst + i * StepFrames, f, StepFrames);
    }
    const int rest = count - blocks * StepFrames;
    if (rest > 0) {
        const int f = start + blocks * StepFrames;
        PlaceWindow(f);
        Copy(dst + blocks * StepFrames, f, rest);
    }
}

void hwav::Copy(int* dst, int start, int count) const
{
    // At most two runs of consecutive ring slots (the second after the ring wraps), each copied by a
    // plain loop the compiler vectorises.
    while (count > 0) {
        const int slot = (start + Offset) & RingMask;
        const int run = std::min(count, RingFrames - slot);
        CopyRun(dst, slot, run);
        dst += run;
        start += run;
        count -= run;
    }
}

void hwav::CopyRun(int* __restrict dst, int slot, int count) const
{
    const std::int16_t* __restrict ring = Ring.data() + static_cast<std::size_t>(slot) * Channels;
    if (Channels == 1) {
        for (int i = 0; i < count; ++i)
            dst[i] = ring[i];
        return;
    }
    switch (ChannelMode) {
    case ModeLeft:
        for (int i = 0; i < count; ++i)
            dst[i] = ring[2 * i];
        break;
    case ModeRight:
        for (int i = 0; i < count; ++i)
            dst[i] = ring[2 * i + 1];
        break;
    case ModeMean:
        for (int i = 0; i < count; ++i)
            dst[i] = (ring[2 * i] + ring[2 * i + 1]) / 2;
        break;
    default:
        for (int i = 0; i < count; ++i)
            dst[i] = (ring[2 * i] - ring[2 * i + 1]) / 2;
        break;
    }
}

void hwav::PlaceWindow(int a)
{
    if (a < WindowStart)
        MoveWindowBack(a);
    else if (a > WindowStart)
        MoveWindowForward(a + RingFrames);
}

void hwav::MoveWindowBack(int a)
{
    a = std::max(a, 0);
    const int shift = WindowStart - a;
    WindowStart = a;
    WindowEnd = a + RingFrames;
    // Going back, the new frames go in front of RingPosition and may wrap. With RingPosition 10000
    // and shift 30000, d becomes 111072: 20000 frames fill the ring's end and 10000 its beginning.
    int d = RingPosition - shift;
    if (d >= 0) {
        Refill(d, a, shift);
    } else if (shift < RingFrames) {
        d += RingFrames;
        Refill(d, a, RingFrames - d);
        Refill(0, a + (RingFrames - d), RingPosition);
    } else {
        Refill(0, a, RingFrames);
        d = 0;
    }
    RingPosition = d;
    Offset = d - WindowStart;
}

void hwav::MoveWindowForward(int a)
{
    // The window stops at the end of the file, so it stays full and its start may lie before the
    // frame asked for.
    a = std::min(a, Length);
    const int shift = a - WindowEnd;
    const int oldEnd = WindowEnd;
    WindowStart = a - RingFrames;
    // New frames overwrite the oldest ones from RingPosition on. With RingPosition 100000 and
    // shift 65536, 31072 frames go to the ring's end and 34464 to slot 0. A shift of RingFrames or
    // more keeps nothing and reloads the ring.
    int d = RingPosition + shift;
    if (d <= RingFrames) {
        Refill(RingPosition, oldEnd, shift);
    } else {
        d -= RingFrames;
        if (d < RingPosition) {
            Refill(RingPosition, oldEnd, RingFrames - RingPosition);
            Refill(0, oldEnd + (RingFrames - RingPosition), d);
        } else {
            Refill(0, WindowStart, RingFrames);
            d = 0;
        }
    }
    RingPosition = d;
    WindowEnd = a;
    Offset = d - WindowStart;
}

void hwav::Refill(int slot, int frame, int count)
{
    if (count <= 0)
        return;
    int got = 0;
    if (Reader.Seek(static_cast<unsigned>(frame)))
        got = ReadFrames(slot, count);
    // Frames that did not arrive become silence; otherwise older samples would show up under the
    // new frame numbers.
    std::fill(Ring.begin() + static_cast<std::ptrdiff_t>(slot + got) * Channels,
              Ring.begin() + static_cast<std::ptrdiff_t>(slot + count) * Channels, 0);
}
