// Large note-editor documents for measuring what opening and saving take, and for saves that cannot
// finish.
#pragma once

#include "editor/model/NEData.h"

namespace zarn::test {

// A document of `notes` notes of up to 2 s and, one in ten, of 20 to 70 s, on 16 tracks, with bars of
// 2 s over them (about 20 notes a second), and `frames` spectral frames of 50 ms with a level in every
// band. The same counts give the same document.
TPtr<TNEData> MakeMeasuredDocument(int notes, int frames);

// A document of 4000 notes of 0.8 s, one a second: its file and its MIDI file take far more than a
// page each.
inline TPtr<TNEData> MakeFourThousandNotes()
{
    TPtr<TNEData> doc = TPtr<TNEData>::New();
    doc->Notes = TPtr<TNotes>::New();
    for (uint32_t i = 0; i < 4000; ++i)
        doc->Notes->AddNote(i * 1000, i * 1000 + 800, static_cast<uint8_t>(40 + i % 40), 0, 0, 1, 1);
    doc->TotalLength = 4000 * 1000;
    return doc;
}

} // namespace zarn::test
