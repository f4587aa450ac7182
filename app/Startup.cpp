#include "app/Startup.h"

#include "foundation/HFile.h"
#include "foundation/System.h"
#include "platform/Paths.h"

std::string ApplyTempFolder(const std::string& optionsFolder)
{
    std::string folder;
    if (!optionsFolder.empty() && IsFolderWritable(optionsFolder))
        folder = optionsFolder;
    else if (const std::string system = GetTempFolder(); !system.empty() && IsFolderWritable(system))
        folder = system;
    else
        folder = GetProgramFolder();
    SetTempFolder(folder);
    return folder;
}
