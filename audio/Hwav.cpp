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
    Length = static_cast<int>(std::min<unsigned>(Reader.GetLength(), INT_MAX - RingFrames));
    FileName = path;
    if (FirstFileName.empty())
        FirstFileName = path;

    const int held = std::min(Length, RingFrames);
    Ring.assign(static_cast<std::size_t>(Channels) * static_cast<std::size_t>(held), 0);
    const int read = ReadFrames(0, held);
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
    return static_cast<int>(ReadUntilShort(static_cast<unsigned>(frames), [&](unsigned done, unsigned wanted) {
        return Reader.Read(&Ring[(static_cast<std::size_t>(slot) + done) * Channels], wanted);
    }));
}

void hwav::GetSamples(std::vector<int>& out, int start, int count)
{
    if (count < 0)
        count = 0;
    out.assign(static_cast<std::size_t>(count), 0);
    const long long end = static_cast<long long>(start) + count;
    if (end < 0 || start >= Length)
        return;
    int* dst = out.data();
    if (start < 0) {
        dst += -static_cast<long long>(start);
        count += start;
        start = 0;
    }
    if (static_cast<long long>(start) + count > Length)
        count = Length - start;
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
    const std::int16_t* ring = Ring.data();
    if (Channels == 1) {
        for (int i = 0; i < count; ++i)
            dst[i] = ring[(start + i + Offset) & RingMask];
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int slot = (start + i + Offset) & RingMask;
        const int left = ring[slot * 2];
        const int right = ring[slot * 2 + 1];
        switch (ChannelMode) {
        case ModeLeft:
            dst[i] = left;
            break;
        case ModeRight:
            dst[i] = right;
            break;
        case ModeMean:
            dst[i] = (left + right) / 2;
            break;
        default:
            dst[i] = (left - right) / 2;
            break;
        }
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
    a = std::min(a, Length);
    const int shift = a - WindowEnd;
    const int oldEnd = WindowEnd;
    WindowStart = a - RingFrames;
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
    std::fill(Ring.begin() + static_cast<std::ptrdiff_t>(slot + got) * Channels,
              Ring.begin() + static_cast<std::ptrdiff_t>(slot + count) * Channels, 0);
}
