#include "app/Startup.h"

#include "audio/FileCDA.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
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

void OpenCommandLineFiles(const std::vector<std::string>& arguments, const TCommandLineOpener& opener)
{
    if (arguments.empty())
        return;
    for (const std::string& path : arguments) {
        // A CD track path is no file, and opens all the same.
        if (FileAccess(path, 4) != 0 && !TFileCDA::IsVirtualTrackPath(GetLongFullPath(path)))
            continue;
        if (opener.IsAudioFile && opener.IsAudioFile(path) && opener.IsWaveWindowOpen && opener.IsWaveWindowOpen())
            continue;
        if (opener.OpenDocumentFile)
            opener.OpenDocumentFile(path);
    }
    if (opener.ArrangeWindows)
        opener.ArrangeWindows();
}

bool TStartupWizardGate::ShouldRun(bool wizardOption, bool hasArguments)
{
    if (Done)
        return false;
    Done = true;
    return wizardOption && !hasArguments;
}

namespace {

TDocumentOpener& DocumentOpener()
{
    static TDocumentOpener opener;
    return opener;
}

} // namespace

void SetDocumentOpener(TDocumentOpener opener)
{
    DocumentOpener() = std::move(opener);
}

void OpenDocumentFile(const std::string& path)
{
    if (DocumentOpener()) {
        DocumentOpener()(path);
        return;
    }
    ReportUnopenedFile(path);
}

void ReportUnopenedFile(const std::string& path)
{
    const char* caption = TranslateText("Error opening file", 10500);
    if (const std::string full = GetLongFullPath(path); !hfile(full).Exists() && !TFileCDA::IsVirtualTrackPath(full))
        ShowErrorBox(caption, TranslateText("File does not exist", 10168));
    else
        ShowErrorBox(caption, TranslateText("Unknown file type", 10495));
}
