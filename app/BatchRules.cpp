/*
 * Checks a batch from plain values and returns ids, names and texts, so none of it needs a window.
 * Refusals travel as ids and become text in a separate step. The search for clashing names
 * compares sources only by what BatchOutputName makes of them, so that one function decides what
 * counts as the same output.
 */
#include "app/BatchRules.h"

#include "foundation/Msgs.h"

#include <algorithm>

int CheckBatchInput(std::size_t fileCount, bool saveMIDI, bool saveNoteEditor, const std::string& outputFolder)
{
    if (fileCount == 0)
        return 10140;
    if (!saveMIDI && !saveNoteEditor)
        return 10141;
    if (outputFolder.empty())
        return 10142;
    return 0;
}

std::string BatchRefusalText(int id)
{
    switch (id) {
    case 10140:
        return TranslateText("No files to convert", 10140);
    case 10141:
        return TranslateText("No files to save after conversion", 10141);
    case 10142:
        return TranslateText("Please select Output Directory", 10142);
    default:
        return {};
    }
}

// Cuts at the first dot, not the last: "/a/take.v2.wav" gives "take". A name without a dot stays
// whole because substr accepts npos as its length, and a name that starts with a dot gives an
// empty string.
std::string BatchOutputName(const std::string& source)
{
    const auto slash = source.find_last_of('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

std::vector<TBatchCollision> FindBatchCollisions(const std::vector<std::string>& sources)
{
    std::vector<TBatchCollision> groups;
    for (const std::string& source : sources) {
        const std::string name = BatchOutputName(source);
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const TBatchCollision& g) { return g.OutputName == name; });
        // The first source with a name opens its group, which keeps the groups in list order. A
        // path already in the group is skipped, so listing a file twice does not make a pair.
        if (group == groups.end())
            groups.push_back({name, {source}});
        else if (std::find(group->Sources.begin(), group->Sources.end(), source) == group->Sources.end())
            group->Sources.push_back(source);
    }
    // Groups of one source are no collision. For "/a/song.wav", "/b/song.mp3" and "/a/tune.wav"
    // the "song" group stays with two sources and "tune" is dropped.
    std::erase_if(groups, [](const TBatchCollision& g) { return g.Sources.size() < 2; });
    return groups;
}

std::string BatchCollisionText(const std::vector<TBatchCollision>& collisions)
{
    std::string text = TranslateText("These files would be saved under the same name in the output folder, "
                                     "one replacing the other:",
                                     10395);
    for (const TBatchCollision& collision : collisions) {
        text += "\n\n\"" + collision.OutputName + "\":";
        for (const std::string& source : collision.Sources)
            text += "\n    " + source;
    }
    text += "\n\n";
    text += TranslateText("Remove or rename them, or convert them in separate batches.", 10397);
    return text;
}
