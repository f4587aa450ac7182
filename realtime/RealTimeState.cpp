/*
 * Saves and restores the settings as one signed, versioned record; WriteBinary and ReadBinary go
 * through the same fields in the same order, so a change in one needs the same change in the
 * other.
 */
#include "realtime/RealTimeState.h"

#include "foundation/Streams.h"

namespace {

constexpr const char* Signature = "TRealTimeState";
constexpr std::uint32_t Version = 1;

} // namespace

void TRealTimeState::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, Signature);
    ReadVersion(stream, Version);
    // The fields go into a local object first and reach the members only in the final move, after
    // the last read has returned.
    TRealTimeState read;
    ReadString(stream, read.Algorithm);
    std::int32_t gate = 0, polyphony = 0, harmFilter = 0;
    ReadLong(stream, gate);
    ReadLong(stream, polyphony);
    ReadLong(stream, harmFilter);
    unsigned char recognize = 0, play = 0;
    ReadByte(stream, recognize);
    ReadByte(stream, play);
    read.Gate = gate;
    read.Polyphony = polyphony;
    read.HarmFilter = harmFilter;
    read.RecognizeNow = recognize != 0;
    read.PlayMidi = play != 0;
    // A record that ends early leaves the state as it was.
    *this = std::move(read);
}

void TRealTimeState::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, Signature);
    WriteVersion(stream, Version);
    WriteString(stream, Algorithm);
    WriteLong(stream, Gate);
    WriteLong(stream, Polyphony);
    WriteLong(stream, HarmFilter);
    WriteByte(stream, RecognizeNow ? 1 : 0);
    WriteByte(stream, PlayMidi ? 1 : 0);
}
