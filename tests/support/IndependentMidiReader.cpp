/*
 * Runs a Python script over MIDI files and turns the lines it prints into readings. The functions
 * for one file go through ReadFilesWithIndependentReader, which gets the text from RunScript and
 * parses it word by word: a "file" line starts a reading and the lines after it fill that one. The
 * script's print formats and the parser's branches must therefore change together. After a test
 * failure the caller still gets whatever was parsed.
 */
#include "tests/support/IndependentMidiReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace zarn::test {

namespace {

// The system's interpreter, which has the python3-mido package (scripts/deps.sh installs it).
constexpr const char* Python = "/usr/bin/python3";

// Over each file named on the command line, after a line "file": its tempo events, time signatures
// and note-ons over all tracks and the tick of its last note event, then its notes paired the way
// players pair them.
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
            elif m.type == 'time_signature':
                print('metre %d %d %d' % (tick, m.numerator, m.denominator))
            elif m.type in ('note_on', 'note_off'):
                last = max(last, tick)
                if m.type == 'note_on' and m.velocity > 0:
                    print('on %d' % tick)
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

// The output of the reader on the files; a failure to run it is a test failure.
std::string RunScript(const std::vector<std::string>& midiPaths, const std::string& scriptPath)
{
    WriteFileText(scriptPath, FilesScript);
    // Single quotes keep a path with spaces in it one argument for the shell.
    std::string command = std::string(Python) + " '" + scriptPath + "'";
    for (const std::string& path : midiPaths)
        command += " '" + path + "'";
    // Python's error text joins the output, so a traceback appears in the failure messages below.
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return "";
    }
    std::string output;
    char buffer[256];
    // A line longer than 255 characters comes in pieces, which are joined again here.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // The exit status is 0 only when the script ran to its end; the text read so far is returned
    // either way.
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

} // namespace

TTempoReport ReadTempoWithIndependentReader(const std::string& midiPath, const std::string& scriptPath)
{
    std::vector<TFileReading> readings = ReadFilesWithIndependentReader({midiPath}, scriptPath);
    // No reading means that no "file" line came; the default report then has LastNoteTick -1.
    return readings.empty() ? TTempoReport{} : std::move(readings.front().Tempo);
}

std::vector<TTimedNote> ReadWithIndependentReader(const std::string& midiPath, const std::string& scriptPath)
{
    std::vector<TFileReading> readings = ReadFilesWithIndependentReader({midiPath}, scriptPath);
    return readings.empty() ? std::vector<TTimedNote>{} : std::move(readings.front().Notes);
}

std::vector<TFileReading> ReadFilesWithIndependentReader(const std::vector<std::string>& midiPaths,
                                                         const std::string& scriptPath)
{
    const std::string output = RunScript(midiPaths, scriptPath);
    std::vector<TFileReading> readings;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        if (word == "file") {
            readings.emplace_back();
        } else if (readings.empty()) {
            // Text before the first "file" line, such as an error message, has no reading to go
            // into.
            break;
        } else if (word == "tempo") {
            TTempoEvent e;
            lines >> e.tick >> e.microseconds;
            readings.back().Tempo.Tempi.push_back(e);
        } else if (word == "metre") {
            TMetreEvent e;
            lines >> e.tick >> e.numerator >> e.denominator;
            readings.back().Tempo.Metres.push_back(e);
        } else if (word == "on") {
            long tick = 0;
            lines >> tick;
            readings.back().Tempo.NoteTicks.push_back(tick);
        } else if (word == "last") {
            // The script prints note-ons track by track, so ticks can fall back where a new track
            // begins: 0, 480, 240 becomes 0, 240, 480. "last" follows the file's "on" lines, so
            // the list is complete here.
            std::sort(readings.back().Tempo.NoteTicks.begin(), readings.back().Tempo.NoteTicks.end());
            lines >> readings.back().Tempo.LastNoteTick;
        } else if (word == "note") {
            TTimedNote n;
            // The notes arrive sorted by the script, with times rounded to a microsecond.
            lines >> n.begin >> n.end >> n.channel >> n.key;
            readings.back().Notes.push_back(n);
        } else {
            break;
        }
    }
    // An unknown word or a malformed number stops the loop before the end of the text, so eof
    // stays unset; the count catches a run that ended before some file.
    EXPECT_TRUE(lines.eof() && readings.size() == midiPaths.size()) << output;
    return readings;
}

} // namespace zarn::test
