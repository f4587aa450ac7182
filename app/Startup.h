// Start-up services of the program that do not need a window.
#pragma once

#include <string>

// The folder for temporary files: the options' folder when it is writable, else the system's
// temporary folder when writable, else the program folder. Sets it for CreateTempFile and returns it.
std::string ApplyTempFolder(const std::string& optionsFolder);
