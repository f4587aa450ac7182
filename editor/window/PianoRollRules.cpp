/*
 * Works out what the piano roll shows from plain numbers and notes, without touching a window. The
 * status texts all start from one set of translated labels, to which the values of a note are
 * appended; for a selection, the first note's texts are built and the fields that differ are put
 * back to their labels. The caption functions work in sequence: a row height gives a level, and
 * the level gives a picture size. Nothing is kept between calls.
 */
#include "editor/window/PianoRollRules.h"

#include "editor/model/NoteFields.h"
#include "foundation/Msgs.h"
#include "model/MusicNames.h"

#include <algorithm>
#include <cmath>

namespace {

std::string Seconds(int64_t samples)
{
    // Times count 22050 samples to the second, so 33075 samples are 1.5 seconds.
    return FormatDecimal(double(samples) / 22050.0, 3);
}

TNoteStatusTexts Labels()
{
    // The order is the panel order, and the functions below address panels by these positions.
    return {"",
            TranslateText("Time:", 951),
            TranslateText("Key: ", 952),
            TranslateText("Vel: ", 953),
            TranslateText("Dur: ", 954),
            TranslateText("Chnl: ", 955),
            TranslateText("Track: ", 956),
            TranslateText("Patch: ", 957)};
}

} // namespace

int GetCaptionImageIndex(const char* name)
{
    if (!name || !*name)
        return 0;
    int index = 0;
    switch (name[0]) {
    case 'D':
        index = 3;
        break;
    case 'E':
        index = 6;
        break;
    case 'F':
        index = 9;
        break;
    case 'G':
        index = 12;
        break;
    case 'A':
        index = 15;
        break;
    case 'H':
        index = 18;
        break;
    case 'B':
        index = 21;
        break;
    default:
        break;
    }
    // Pictures come in threes: plain, sharp, flat. "F#" gives 9 + 1 = 10 and "Bb" 21 + 2 = 23.
    // Reading name[1] is fine for a one-letter name, as it is then the terminator.
    if (name[1] == '#')
        index += 1;
    else if (name[1] == 'b')
        index += 2;
    return index;
}

int GetCaptionLevel(int rowHeight)
{
    if (rowHeight < 1)
        return 0;
    // Adding 0.5 before truncation rounds the logarithm: height 11 gives 3.96 and level 3, height
    // 12 gives 4.08 and level 4. From height 46 on the result exceeds 5 and is capped.
    const int level = static_cast<int>(std::log(double(rowHeight)) / std::log(2.0) + 0.5);
    return level < 2 ? 0 : std::min(level, 5);
}

TCaptionSize GetCaptionSize(int level)
{
    switch (level) {
    case 2:
        return {12, 5};
    case 3:
        return {14, 8};
    case 4:
        return {30, 16};
    case 5:
        return {48, 32};
    default:
        return {};
    }
}

int GetRulerBarNumberLeft(int lineX, int textWidth, int rulerWidth)
{
    constexpr int halo = 1;
    const int last = rulerWidth - textWidth - halo;
    // The last test also keeps the bounds of the clamp in order. With a ruler of 100 and a text of
    // 20, last is 79: a line at 50 gives 40, at 3 gives 1, at 98 gives 79.
    if (lineX < 0 || lineX >= rulerWidth || last < halo)
        return -1;
    return std::clamp(lineX - textWidth / 2, halo, last);
}

int GetNoteOutlineWidth(int rowHeight, bool thick)
{
    // The width is at least 1, even for a row height of 0 or less; height 16 gives 3 when thick
    // and 2 otherwise.
    return std::max(0, rowHeight) / (thick ? 8 : 16) + 1;
}

TNoteStatusTexts GetNoteStatusTexts(const TSimpleNote& note)
{
    TNoteStatusTexts texts = Labels();
    const int key = note.GetPitch();
    texts[0] = note.HasFlag(TNoteFlags::fSounding) ? "" : TranslateText("Mute", 472);
    texts[1] += Seconds(note.GetTime());
    texts[2] += std::string(GetNoteName(key, true)) + "-" + std::to_string(key / 12);
    texts[3] += std::to_string(note.GetVelocity());
    // Both times are widened before the subtraction, so it cannot wrap in a narrower type.
    texts[4] += Seconds(int64_t(note.GetEnd()) - int64_t(note.GetTime()));
    texts[5] += std::to_string(note.Channel);
    texts[6] += std::to_string(note.GetTrack());
    texts[7] += GetProgramName(std::min<int>(note.Patch, 127));
    return texts;
}

TNoteStatusTexts GetEmptyStatusTexts()
{
    return Labels();
}

TNoteStatusTexts GetSelectionStatusTexts(const std::vector<TNote*>& selection)
{
    if (selection.empty())
        return Labels();
    TNoteStatusTexts texts = GetNoteStatusTexts(*selection.front());
    texts[0].clear();
    const std::vector<bool> ints = MakeIntFields().GetUniform(selection);   // time, duration, level
    const std::vector<bool> bytes = MakeByteFields().GetUniform(selection); // key, channel, track, patch
    const TNoteStatusTexts labels = Labels();
    // Pairs each field's flag with its panel. Duration comes before level among the fields but
    // after it on the status bar, hence 2 with 3 and 1 with 4. If the field order in NoteFields
    // changes, these indices must follow.
    const std::pair<bool, int> fields[] = {{ints[0], 1},  {bytes[0], 2}, {ints[2], 3}, {ints[1], 4},
                                           {bytes[1], 5}, {bytes[2], 6}, {bytes[3], 7}};
    for (const auto& [uniform, panel] : fields)
        if (!uniform)
            texts[size_t(panel)] = labels[size_t(panel)];
    return texts;
}

std::string GetSelectedCountText(size_t count)
{
    return TranslateText("Selected: ", 10287) + std::to_string(count);
}
