// Large note-editor documents for measuring what opening and saving take.
#pragma once

#include "editor/model/NEData.h"

namespace zarn::test {

// A document of `notes` notes of up to 2 s and, one in ten, of 20 to 70 s, on 16 tracks, with bars of
// 2 s over them (about 20 notes a second), and `frames` spectral frames of 50 ms with a level in every
// band. The same counts give the same document.
TPtr<TNEData> MakeMeasuredDocument(int notes, int frames);

} // namespace zarn::test
