// Feeds arbitrary bytes to the MIDI file reader: parsing, walking every event with its times, and
// the import into a note collection.
#include "model/MidiReader.h"
#include "model/Notes.h"

#include <cstddef>
#include <cstdint>

static volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MIDIParser::TMidiParser parser;
    if (parser.LoadFromMemory(data, size) != MIDIParser::mpOk)
        return 0;
    MIDIParser::TMidiEvent ev;
    unsigned sum = 0;
    while (parser.NextEventMs(ev, 0xFFFFFFFF) == MIDIParser::mpOk) {
        if (ev.data && ev.length)
            sum += ev.data[0] + ev.data[ev.length - 1]; // event data must lie inside the buffer
        sum += parser.TicksToMs(parser.GetPosition());
    }
    parser.Rewind();
    parser.NextEvent(ev, parser.GetPosition() + 1);

    TNotes notes;
    if (ImportMidi(notes, parser) == MIDIParser::mpOk)
        sum += unsigned(notes.GetNoteCount()) + unsigned(notes.Bars.size()) + notes.GetLength();
    g_sink = sum;
    return 0;
}
