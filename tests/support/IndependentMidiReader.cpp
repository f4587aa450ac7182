#include "tests/support/IndependentMidiReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace zarn::test {

namespace {

// The system's interpreter, which has the python3-mido package (scripts/deps.sh installs it).
constexpr const char* Python = "/usr/bin/python3";

constexpr const char* PairingScript = R"(import sys, mido
now, sounding, notes = 0.0, {}, []
for m in mido.MidiFile(sys.argv[1]):
    now += m.time
    if m.type not in ('note_on', 'note_off'):
        continue
    k = (m.channel, m.note)
    if k in sounding:
        notes.append((sounding.pop(k), now) + k)
    if m.type == 'note_on' and m.velocity > 0:
        sounding[k] = now
for n in sorted(notes):
    print('%.6f %.6f %d %d' % n)
)";

} // namespace

std::vector<TTimedNote> ReadWithIndependentReader(const std::string& midiPath, const std::string& scriptPath)
{
    WriteFileText(scriptPath, PairingScript);
    const std::string command = std::string(Python) + " '" + scriptPath + "' '" + midiPath + "' 2>&1";
    std::vector<TTimedNote> notes;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return notes;
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    TTimedNote n;
    while (lines >> n.begin >> n.end >> n.channel >> n.key)
        notes.push_back(n);
    EXPECT_TRUE(lines.eof()) << output;
    return notes;
}

} // namespace zarn::test
