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

constexpr const char* TempoScript = R"(import sys, mido
last = -1
for track in mido.MidiFile(sys.argv[1]).tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type == 'set_tempo':
            print('tempo %d %d' % (tick, m.tempo))
        elif m.type in ('note_on', 'note_off'):
            last = max(last, tick)
print('last %d' % last)
)";

// Both scripts over each file named on the command line, each file's lines after a line "file".
constexpr const char* FilesScript = R"(import sys, mido
for path in sys.argv[1:]:
    print('file')
    last = -1
    for track in mido.MidiFile(path).tracks:
        tick = 0
        for m in track:
            tick += m.time
            if m.type == 'set_tempo':
                print('tempo %d %d' % (tick, m.tempo))
            elif m.type in ('note_on', 'note_off'):
                last = max(last, tick)
    print('last %d' % last)
    now, sounding, notes = 0.0, {}, []
    for m in mido.MidiFile(path):
        now += m.time
        if m.type not in ('note_on', 'note_off'):
            continue
        k = (m.channel, m.note)
        if k in sounding:
            notes.append((sounding.pop(k), now) + k)
        if m.type == 'note_on' and m.velocity > 0:
            sounding[k] = now
    for n in sorted(notes):
        print('note %.6f %.6f %d %d' % n)
)";

// The output of the script on the files; a failure to run it is a test failure.
std::string RunScript(const char* script, const std::vector<std::string>& midiPaths, const std::string& scriptPath)
{
    WriteFileText(scriptPath, script);
    std::string command = std::string(Python) + " '" + scriptPath + "'";
    for (const std::string& path : midiPaths)
        command += " '" + path + "'";
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return "";
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

} // namespace

TTempoReport ReadTempoWithIndependentReader(const std::string& midiPath, const std::string& scriptPath)
{
    const std::string output = RunScript(TempoScript, {midiPath}, scriptPath);
    TTempoReport report;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        if (word == "tempo") {
            TTempoEvent e;
            lines >> e.tick >> e.microseconds;
            report.Tempi.push_back(e);
        } else if (word == "last") {
            lines >> report.LastNoteTick;
        } else {
            ADD_FAILURE() << output;
            break;
        }
    }
    return report;
}

std::vector<TTimedNote> ReadWithIndependentReader(const std::string& midiPath, const std::string& scriptPath)
{
    const std::string output = RunScript(PairingScript, {midiPath}, scriptPath);
    std::vector<TTimedNote> notes;
    std::istringstream lines(output);
    TTimedNote n;
    while (lines >> n.begin >> n.end >> n.channel >> n.key)
        notes.push_back(n);
    EXPECT_TRUE(lines.eof()) << output;
    return notes;
}

std::vector<TFileReading> ReadFilesWithIndependentReader(const std::vector<std::string>& midiPaths,
                                                         const std::string& scriptPath)
{
    const std::string output = RunScript(FilesScript, midiPaths, scriptPath);
    std::vector<TFileReading> readings;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        if (word == "file") {
            readings.emplace_back();
        } else if (readings.empty()) {
            break;
        } else if (word == "tempo") {
            TTempoEvent e;
            lines >> e.tick >> e.microseconds;
            readings.back().Tempo.Tempi.push_back(e);
        } else if (word == "last") {
            lines >> readings.back().Tempo.LastNoteTick;
        } else if (word == "note") {
            TTimedNote n;
            lines >> n.begin >> n.end >> n.channel >> n.key;
            readings.back().Notes.push_back(n);
        } else {
            break;
        }
    }
    EXPECT_TRUE(lines.eof() && readings.size() == midiPaths.size()) << output;
    return readings;
}

} // namespace zarn::test
