// hmid: a Standard MIDI File being written. Tracks hold already encoded events (delta times, status
// and data bytes, meta events); hmid::Write puts out format 1 with the conductor events in front of
// track 0's own bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBaseStream;

class hmid {
public:
    struct tagTrack {
        std::string name;                  // written as a track-name meta event when not empty
        std::vector<unsigned char> events; // encoded events, without the end-of-track event
    };

    std::string copyright; // copyright meta event at the start of track 0 when not empty
    std::vector<tagTrack> tracks;
    int numerator = 4;           // time signature numerator (low byte written)
    int denominatorExponent = 2; // time signature denominator as a power of two
    int tempo = 500000;          // microseconds per quarter note at the start (24 bits written)
    int division = 120;          // ticks per quarter note
    int key = 0;                 // sharps (positive) or flats (negative)
    int minor = 0;               // 0 major, 1 minor

    hmid();

    // Makes sure the track exists, growing the list with empty tracks; existing tracks stay.
    tagTrack& GetTrack(unsigned track);
    // An empty name on a track that does not exist yet creates nothing.
    void SetTrackName(unsigned char track, const std::string& name);

    void AddDelta(unsigned char track, unsigned ticks);
    // Channels are 1-based (1 to 16); 255 stands for the channel numbered like the track.
    void AddNoteOn(unsigned char track, unsigned char key, unsigned char velocity, unsigned char channel);
    void AddNoteOff(unsigned char track, unsigned char key, unsigned char channel);
    void AddProgramChange(unsigned char track, unsigned char program, unsigned char channel);
    // Appends a tempo meta event to track 0; the caller appends its delta first.
    void AddTempo(int microsecondsPerQuarter);

    // The whole file as bytes. The model itself is not changed, so writing twice gives the same file.
    std::vector<unsigned char> GetBytes() const;
    // Puts the file out; a failing stream keeps its own failure state, which the caller tests.
    void Write(TBaseStream& stream) const;

    // Variable-length quantity of v (values above 0x0FFFFFFF are written as 0x0FFFFFFF).
    static void AppendVarLen(std::vector<unsigned char>& out, unsigned v);

private:
    std::vector<unsigned char> BuildConductor() const;
    void WriteHeader(std::vector<unsigned char>& out) const;
    static void WriteTrack(std::vector<unsigned char>& out, const std::string& name,
                           const std::vector<unsigned char>& prefix, const std::vector<unsigned char>& events);
    static unsigned char ChannelNibble(unsigned char track, unsigned char channel);
};
