// Whether the desktop session is ending: the program then ends as a kill would leave the user's
// disk. Nothing that a kill at that moment would have left on disk is removed or changed: recordings
// (a take being recorded, a take cut short that waits for its answer, an audio window's unsaved
// recording) stay where they are. The program never turns it off again; tests do.
#pragma once

void SetSessionEnding(bool ending);
bool SessionEnding();
