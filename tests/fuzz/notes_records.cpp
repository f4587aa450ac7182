// Feeds arbitrary bytes to the readers of the note collection: the binary record (old "TNotes" form
// or "bXML"), the XML text, and handle records. Whatever is read must keep the index consistent and
// survive the operations that MIDI output and the editor run on it.
#include "model/Notes.h"
#include "model/ObjectRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

static volatile size_t g_sink;

static void Exercise(TNotes& notes)
{
    if (!notes.CheckIndex())
        std::abort();
    TNoteArray found;
    notes.GetAllNotes(found);
    size_t sum = found.size();
    const int64_t length = notes.GetLength();
    notes.GetNotesInRange(found, length / 3, length / 2);
    sum += found.size();
    notes.GetNotesInArea(found, 10, 70, 0, length);
    sum += found.size();
    if (!found.empty())
        found.front()->SetTime(found.front()->GetEnd());
    notes.UpdateLength();
    if (!notes.CheckIndex())
        std::abort();

    TBars bars = notes.Bars;
    bars.Normalize();
    TBarBeat beat;
    bars.FindNearestBeat(length / 2, 2000, beat);
    sum += bars.size() + size_t(bars.GetBeatLengthAt(length / 4));

    // What was read can be written and read back.
    TByteVector bytes;
    TMemStream out(bytes);
    notes.WriteBinary(out);
    TNotes again;
    TMemStream in(bytes);
    again.ReadBinary(in);
    if (again.GetNoteCount() != notes.GetNoteCount())
        std::abort();
    g_sink = sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    TByteVector bytes(data + 1, data + size);
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    try {
        if (mode == 0) {
            TMemStream in(bytes);
            notes->ReadBinary(in);
        } else if (mode == 1) {
            notes->FromXMLString(std::string(bytes.begin(), bytes.end()));
        } else {
            TMemStream in(bytes);
            ReadPtr(in, notes, "TNotes");
            if (notes.IsEmpty())
                return 0;
        }
    } catch (const std::exception&) {
        if (!notes.IsEmpty() && !notes->CheckIndex())
            std::abort();
        return 0;
    }
    try {
        Exercise(*notes);
    } catch (const std::exception&) {
    }
    return 0;
}
