// The checks of the batch conversion dialog before a batch starts, without a window.
#pragma once

#include <string>
#include <vector>

// The refusal of the Convert button, checked in this order: no files (10140 "No files to
// convert"), both switches off (10141 "No files to save after conversion"), no output folder (10142
// "Please select Output Directory"). 0 when the batch may start.
int CheckBatchInput(std::size_t fileCount, bool saveMIDI, bool saveNoteEditor, const std::string& outputFolder);
// The translated text of a refusal id of CheckBatchInput.
std::string BatchRefusalText(int id);

// The name every output of a source gets in the output folder: its file name up to the first '.'.
std::string BatchOutputName(const std::string& source);

// Sources whose outputs would land on one name in the output folder (the later would replace the
// earlier), as groups in list order; a path listed twice is the same source and does not collide.
struct TBatchCollision {
    std::string OutputName;
    std::vector<std::string> Sources;
};
std::vector<TBatchCollision> FindBatchCollisions(const std::vector<std::string>& sources);
// The message that lists the collisions and refuses the batch.
std::string BatchCollisionText(const std::vector<TBatchCollision>& collisions);
