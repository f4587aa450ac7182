/*
 * Cuts a version text at its dots and joins it again as a line for display, leaving out the part
 * before the last. Text that does not parse gives an empty line.
 */
#include "app/ProgramVersion.h"

#include "ZarnVersion.h"

#include <vector>

bool ParseFileVersion(const std::string& fileVersion, TProgramVersion& result)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // The text after the last dot is a part too, so a trailing dot yields an empty part, which is
    // refused below.
    for (;;) {
        const auto dot = fileVersion.find('.', start);
        parts.push_back(fileVersion.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() < 3)
        return false;
    for (const std::string& part : parts)
        if (part.empty())
            return false;
    std::string version = parts[0];
    for (std::size_t i = 1; i + 2 < parts.size(); ++i)
        version += '.' + parts[i];
    result.Version = version;
    result.Build = parts.back().substr(0, 1000);
    return true;
}

const char* GetProgramFileVersion()
{
    return ZARN_FILE_VERSION;
}

std::string ProgramVersionLine(const std::string& fileVersion)
{
    TProgramVersion parsed;
    if (!ParseFileVersion(fileVersion, parsed))
        return {};
    return "Version " + parsed.Version + " Build " + parsed.Build;
}
