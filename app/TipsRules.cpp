/*
 * Picks tips by the ending of their names, times them by the mouse's rest and finds a language's
 * data folder; only the countdown keeps state between calls.
 */
#include "app/TipsRules.h"

#include <filesystem>

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

bool IsTipName(const std::string& name)
{
    return name.size() >= 5 && (EndsWith(name, "HTML") || EndsWith(name, "HTM"));
}

std::vector<std::string> CollectTipNames(const std::vector<std::string>& names)
{
    std::vector<std::string> tips;
    for (const std::string& name : names)
        if (IsTipName(name))
            tips.push_back(name);
    return tips;
}

// Tick does not restart the countdown: unless TipShown follows a true result, the next resting
// tick returns true again. The tick that brings 53 back to 0 still returns false.
bool TTipsCountdown::Tick(int x, int y)
{
    bool show = false;
    if (Countdown != 0)
        Countdown = (Countdown + 1) % Ticks;
    else
        show = x == LastX && y == LastY;
    LastX = x;
    LastY = y;
    return show;
}

std::string LanguageFolder(const std::string& folder, const std::string& language)
{
    // A '/' or a dot name could lead out of the folder or back to it.
    if (language.empty() || language.find('/') != std::string::npos || language == "." || language == "..")
        return folder;
    const std::string localized = folder + "/" + language;
    std::error_code error;
    return std::filesystem::is_directory(localized, error) ? localized : folder;
}
