// Reads a MIDI file with an independent reader (Debian's python3-mido) rather than our own parser, so
// that a mistake shared by our writer and our reader cannot pass.
#pragma once

#include <string>
#include <vector>

namespace zarn::test {

// One note as the independent reader pairs them: begin and end in seconds, channel (0-15), key.
struct TTimedNote {
    double begin = 0, end = 0;
    int channel = 0, key = 0;
};

// Pairs note-ons with note-offs per channel and key the way players do (a note-on of a sounding key
// ends the sounding note there, a note-off of a silent key is ignored), sorted by begin, end, channel
// and key. scriptPath is where the reader's script is written. Failures are test failures.
std::vector<TTimedNote> ReadWithIndependentReader(const std::string& midiPath, const std::string& scriptPath);

} // namespace zarn::test
