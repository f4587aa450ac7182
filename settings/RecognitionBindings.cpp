/*
 * Converts between stored recognition settings and what the dialog's lists and spin edit show.
 * Methods and sensitivity have one function for each direction, and the names ListOnsetPresets
 * returns are what OnsetPresetIndex searches for a stored name. Nothing is kept between calls.
 */
#include "settings/RecognitionBindings.h"

#include "foundation/Msgs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace {

std::string Upper(std::string text)
{
    // The cast matters: toupper is undefined for negative char values other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

int MethodEntryFor(int method, int currentEntry)
{
    switch (method) {
    case 3:
        return 2;
    case 9:
        return 1;
    case 4:
        return currentEntry;
    default:
        // An unlisted method such as 5 shows as entry 0, and storing that entry then writes 10.
        return 0;
    }
}

int MethodForEntry(int entry)
{
    constexpr int methods[MethodEntryCount] = {10, 9, 3};
    return entry >= 0 && entry < MethodEntryCount ? methods[entry] : -1;
}

std::vector<std::string> KeyListEntries()
{
    const std::string flat = TranslateText("flat", 11451);
    const std::string flats = TranslateText("flats", 11452);
    const std::string sharp = TranslateText("sharp", 11453);
    const std::string sharps = TranslateText("sharps", 11454);
    // The order is fixed by the index: entry 7 is key 0, entry 0 is key -7.
    return {
        "7 " + flats + " (Cb/Abm)",  "6 " + flats + " (Gb/Ebm)",
        "5 " + flats + " (Db/Bm)",   "4 " + flats + " (Ab/Fm)",
        "3 " + flats + " (Eb/Cm)",   "2 " + flats + " (B/Gm)",
        "1 " + flat + " (F/Dm)",     "0 (C/Am)",
        "1 " + sharp + " (G/Em)",    "2 " + sharps + " (D/Hm)",
        "3 " + sharps + " (A/F#m)",  "4 " + sharps + " (E/C#m)",
        "5 " + sharps + " (H/G#m)",  "6 " + sharps + " (F#/D#m)",
        "7 " + sharps + " (C#/A#m)",
    };
}

std::vector<std::string> ListOnsetPresets(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto& path = entry.path();
        if (path.extension() == ".mts" && !entry.is_directory(error))
            names.push_back(path.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int OnsetPresetIndex(const std::vector<std::string>& names, const std::string& name)
{
    const std::string wanted = Upper(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (Upper(names[i]) == wanted)
            return static_cast<int>(i);
    }
    // Also the answer for an empty list, so check the size before indexing with it.
    return 0;
}

std::string OnsetNameWithoutExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

double OnsetSensitivityToShown(int value)
{
    return value * 0.1;
}

int OnsetSensitivityFromShown(double shown)
{
    // A value just below its decimal, such as 12.299999999, would truncate to 122; the small
    // addition makes it 123.
    return static_cast<int>(std::trunc(shown * 10 + 1e-6));
}
