// The program's version line for the about box. The file version ("major.minor.release.build") comes
// from the build (CMake writes it into a generated header); the about box shows it as
// "Version " + version + " Build " + build.
#pragma once

#include <string>

struct TProgramVersion {
    std::string Version; // every part but the last two, joined by '.' ("4.10" of "4.10.0.77")
    std::string Build;   // the last part ("77")
};

// Splits a file version on its dots: at least three parts, none empty. False (and nothing set) for
// anything else, so that the caller keeps its designed text.
bool ParseFileVersion(const std::string& fileVersion, TProgramVersion& result);

// The file version this program was built with, e.g. "4.10.0.312".
const char* GetProgramFileVersion();

// "Version 4.10 Build 312", or "" when the build gave no usable version.
std::string ProgramVersionLine(const std::string& fileVersion);
