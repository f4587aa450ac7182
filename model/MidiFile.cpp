#include "model/MidiFile.h"

#include "foundation/Streams.h"
#include "platform/ByteOrder.h"

namespace {

// Writes a meta event with delta 0; the length counts bytes, not characters.
void PutText(std::vector<unsigned char>& out, unsigned char metaType, const std::string& text)
{
    out.push_back(0x00);
    out.push_back(0xFF);
    out.push_back(metaType);
    hmid::AppendVarLen(out, static_cast<unsigned>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

// Track 0 exists from the start, so even an empty file has a track to carry the conductor events.
hmid::hmid()
{
    tracks.reserve(256);
    GetTrack(0);
}

// Grows the list up to the number asked for: asking for track 5 when only track 0 exists also
// creates 1 to 4, which are then written as empty tracks. Growth can move the list, so do not keep
// the reference across a call that may add a track.
hmid::tagTrack& hmid::GetTrack(unsigned track)
{
    if (track >= tracks.size()) {
        size_t first = tracks.size();
        tracks.resize(size_t(track) + 1);
        for (size_t i = first; i < tracks.size(); ++i)
            tracks[i].events.reserve(512);
    }
    return tracks[track];
}

void hmid::SetTrackName(unsigned char track, const std::string& name)
{
    // Clearing the name of a track that does not exist must not create it, or the file would gain
    // empty tracks.
    if (track >= tracks.size() && name.empty())
        return;
    GetTrack(track).name = name;
}

void hmid::AppendVarLen(std::vector<unsigned char>& out, unsigned v)
{
    // Four groups of seven bits hold no more than this, so larger values are clamped.
    if (v > 0x0FFFFFFF)
        v = 0x0FFFFFFF;
    // Groups go out highest first, with the top bit set on each byte but the last. For 480 the
    // bytes are 0x83 and 0x60: 480 >> 7 is 3, and the low seven bits are 0x60. This first group
    // needs no mask because the clamp leaves it at most 0x7F.
    if (v > 0x1FFFFF)
        out.push_back(static_cast<unsigned char>((v >> 21) | 0x80));
    if (v > 0x3FFF)
        out.push_back(static_cast<unsigned char>(((v >> 14) & 0x7F) | 0x80));
    if (v >= 128)
        out.push_back(static_cast<unsigned char>(((v >> 7) & 0x7F) | 0x80));
    out.push_back(static_cast<unsigned char>(v & 0x7F));
}

void hmid::AddDelta(unsigned char track, unsigned ticks)
{
    AppendVarLen(GetTrack(track).events, ticks);
}

unsigned char hmid::ChannelNibble(unsigned char track, unsigned char channel)
{
    // 255 means that the track number serves as the channel. Channels count from 1, so channel 10
    // gives nibble 9, and track 0 with 255 wraps to 15.
    unsigned ch = channel == 255 ? track : channel;
    // Only the low four bits fit into a status byte; numbers outside 1..16 wrap instead of
    // spilling into another status.
    return static_cast<unsigned char>((ch - 1) & 0x0F);
}

void hmid::AddNoteOn(unsigned char track, unsigned char key, unsigned char velocity, unsigned char channel)
{
    auto& ev = GetTrack(track).events;
    // The status byte is written for each event, without running status, so an event never depends
    // on the one before it.
    ev.push_back(static_cast<unsigned char>(0x90 | ChannelNibble(track, channel)));
    ev.push_back(key & 0x7F);
    ev.push_back(velocity & 0x7F);
}

void hmid::AddNoteOff(unsigned char track, unsigned char key, unsigned char channel)
{
    auto& ev = GetTrack(track).events;
    ev.push_back(static_cast<unsigned char>(0x80 | ChannelNibble(track, channel)));
    ev.push_back(key & 0x7F);
    ev.push_back(0);
}

void hmid::AddProgramChange(unsigned char track, unsigned char program, unsigned char channel)
{
    auto& ev = GetTrack(track).events;
    ev.push_back(static_cast<unsigned char>(0xC0 | ChannelNibble(track, channel)));
    ev.push_back(program & 0x7F);
}

void hmid::AddTempo(int microsecondsPerQuarter)
{
    // Tempo changes go to track 0 whatever track the notes are on. The value takes three bytes,
    // high byte first: 500000 becomes 07 A1 20, and bits above the 24th are lost.
    auto& ev = GetTrack(0).events;
    uint32_t t = static_cast<uint32_t>(microsecondsPerQuarter);
    ev.push_back(0xFF);
    ev.push_back(0x51);
    ev.push_back(0x03);
    ev.push_back(static_cast<unsigned char>(t >> 16));
    ev.push_back(static_cast<unsigned char>(t >> 8));
    ev.push_back(static_cast<unsigned char>(t));
}

std::vector<unsigned char> hmid::BuildConductor() const
{
    std::vector<unsigned char> c;
    if (!copyright.empty())
        PutText(c, 0x02, copyright);
    // The metre's lower number is stored as a power of two, so 6/8 is written as 6 and 3.
    const unsigned char timeSig[] = {
        0x00, 0xFF, 0x58, 0x04, static_cast<unsigned char>(numerator), static_cast<unsigned char>(denominatorExponent),
        0x18, 0x08};
    c.insert(c.end(), std::begin(timeSig), std::end(timeSig));
    const unsigned char keySig[] = {
        0x00, 0xFF, 0x59, 0x02, static_cast<unsigned char>(key), static_cast<unsigned char>(minor)};
    c.insert(c.end(), std::begin(keySig), std::end(keySig));
    uint32_t t = static_cast<uint32_t>(tempo);
    const unsigned char tempoEv[] = {0x00,
                                     0xFF,
                                     0x51,
                                     0x03,
                                     static_cast<unsigned char>(t >> 16),
                                     static_cast<unsigned char>(t >> 8),
                                     static_cast<unsigned char>(t)};
    c.insert(c.end(), std::begin(tempoEv), std::end(tempoEv));
    return c;
}

void hmid::WriteHeader(std::vector<unsigned char>& out) const
{
    const char* magic = "MThd";
    out.insert(out.end(), magic, magic + 4);
    AppendBe32(out, 6);
    AppendBe16(out, 1);
    // Track numbers run to 255, so the count can reach 256: the full 16 bits are written.
    AppendBe16(out, static_cast<unsigned>(tracks.size() > 0xFFFF ? 0xFFFF : tracks.size()));
    AppendBe16(out, static_cast<unsigned>(division));
}

void hmid::WriteTrack(std::vector<unsigned char>& out, const std::string& name,
                      const std::vector<unsigned char>& prefix, const std::vector<unsigned char>& events)
{
    std::vector<unsigned char> nameEvent;
    if (!name.empty())
        PutText(nameEvent, 0x03, name);
    const char* magic = "MTrk";
    out.insert(out.end(), magic, magic + 4);
    // The length covers all that follows it, including the 4 bytes of the end-of-track event. A
    // track named "Bass" with 7 event bytes and no prefix gives 8 + 0 + 7 + 4 = 19.
    AppendBe32(out, static_cast<uint32_t>(nameEvent.size() + prefix.size() + events.size() + 4));
    out.insert(out.end(), nameEvent.begin(), nameEvent.end());
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), events.begin(), events.end());
    const unsigned char eot[] = {0x00, 0xFF, 0x2F, 0x00};
    out.insert(out.end(), std::begin(eot), std::end(eot));
}

std::vector<unsigned char> hmid::GetBytes() const
{
    std::vector<unsigned char> out;
    // Only a capacity estimate: 14 bytes of file header, 8 of chunk header per track, and spare
    // room for the small fixed events. A wrong guess would cost a reallocation, not correctness.
    size_t total = 14;
    for (const auto& t : tracks)
        total += 8 + t.events.size() + t.name.size() + 16;
    out.reserve(total + copyright.size() + 32);
    WriteHeader(out);
    const std::vector<unsigned char> conductor = BuildConductor();
    const std::vector<unsigned char> none;
    // The conductor events have delta 0, so the first event of track 0 still counts its time from
    // the start.
    for (size_t i = 0; i < tracks.size(); ++i)
        WriteTrack(out, tracks[i].name, i == 0 ? conductor : none, tracks[i].events);
    return out;
}

void hmid::Write(TBaseStream& stream) const
{
    const std::vector<unsigned char> bytes = GetBytes();
    stream.PutBytes(bytes.data(), int(bytes.size()));
}
