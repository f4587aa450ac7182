/*
 * Stores the recording format in a binary stream and computes what the recorder shows: rate
 * entries, elapsed time, grouped byte counts, the meter bar, the enabled controls and the text
 * about a recording cut short. Apart from the two stream methods, these are functions of their
 * arguments alone, so they can be called in any order.
 */
#include "app/WaveRecState.h"

#include "app/ShellHelpers.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"

#include <algorithm>
#include <cmath>

// The fields are set only after all three reads, so a read that throws leaves the old format
// whole.
void TWaveRecState::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "TWaveRecState");
    ReadVersion(stream, 0);
    std::int32_t bits = 0, rate = 0, channels = 0;
    ReadLong(stream, bits);
    ReadLong(stream, rate);
    ReadLong(stream, channels);
    Bits = bits;
    Rate = rate;
    Channels = channels;
}

// The order of signature, version, bits, rate and channels must stay that of ReadBinary, which has
// no field names to go by.
void TWaveRecState::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "TWaveRecState");
    WriteVersion(stream, 0);
    WriteLong(stream, Bits);
    WriteLong(stream, Rate);
    WriteLong(stream, Channels);
}

namespace {

// The index is the entry number, so reordering changes what a stored or selected entry means. The
// two functions below write the count 3 out and must follow when a rate is added.
constexpr int Rates[] = {11025, 22050, 44100};

} // namespace

// An unlisted rate gives -1, which WaveEntryRate turns into 0, not back into a rate.
int WaveRateEntry(int rate)
{
    for (int i = 0; i < 3; ++i)
        if (Rates[i] == rate)
            return i;
    return -1;
}

int WaveEntryRate(int entry)
{
    return entry >= 0 && entry < 3 ? Rates[entry] : 0;
}

unsigned RecordedMs(std::uint64_t dataBytes, unsigned bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return 0;
    // The product is 64 bits wide, and the fraction is dropped: 88200 bytes at 44100 per second
    // give 2000 ms.
    return static_cast<unsigned>(dataBytes * 1000 / bytesPerSecond);
}

std::string FormatRecordedTime(std::uint64_t dataBytes, unsigned bytesPerSecond)
{
    return FormatTimeMs(RecordedMs(dataBytes, bytesPerSecond));
}

std::string FormatByteCount(std::uint64_t bytes, const std::string& separator)
{
    std::string digits = std::to_string(bytes);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three, so "1234567"
        // is split before the 2 and the 5; i > 0 keeps it from leading "123".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text;
}

int MeterBarPosition(double levelDb)
{
    // Six steps per decibel from -40 up: -40 gives 0, -20 gives 120 and 0 gives 240.
    const double position = std::trunc((levelDb + 40) * 6);
    // Clamping comes before the cast because an infinite level has no int value.
    return static_cast<int>(std::clamp(position, 0.0, 240.0));
}

TWaveRecControls WaveRecControlsFor(int recorderState, bool cutTakeWaits)
{
    switch (recorderState) {
    case 1:
        return {true, true, false, false};
    case 2:
        return {false, true, true, false};
    default:
        // Only in this row does a waiting cut take count: it turns the first flag off.
        return {!cutTakeWaits, false, false, true};
    }
}

TCutTakeAnswers CutTakeAnswers(const TCutTake& take)
{
    if (take.Temporary)
        return {false,
                SubstituteText(TranslateText("The recording was cut short.\n%s\nWhat was recorded until then is in "
                                             "%s.\nDone opens it. Cancel or closing the recorder deletes it.",
                                             13164),
                               {take.Reason, take.Path})};
    // This test must precede the comparison with Chosen, or two empty paths would pass for a kept
    // file.
    if (take.Path.empty())
        return {false,
                SubstituteText(TranslateText("The recording was cut short.\n%s\nWhat was recorded until then is "
                                             "held back.\nDone writes it into %s. Cancel or closing the "
                                             "recorder drops it.",
                                             13167),
                               {take.Reason, take.Chosen})};
    if (take.Path == take.Chosen)
        return {true,
                SubstituteText(TranslateText("The recording was cut short.\n%s\nWhat was recorded until then is "
                                             "kept in %s.\nDone opens it. Cancel or closing the recorder leaves "
                                             "it there.",
                                             13165),
                               {take.Reason, take.Path})};
    // Chosen is passed twice because the text names it twice, and each %s needs its own value.
    return {
        false,
        SubstituteText(TranslateText("The recording was cut short.\n%s\nWhat was recorded until then is in %s.\nDone "
                                     "puts it in place of %s and opens it. Cancel or closing the recorder deletes "
                                     "it and leaves %s as it was.",
                                     13166),
                       {take.Reason, take.Path, take.Chosen, take.Chosen})};
}
