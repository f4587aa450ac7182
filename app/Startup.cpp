#include "app/Startup.h"

#include "audio/FileCDA.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "platform/Paths.h"

#include <filesystem>
#include <memory>
#include <system_error>

std::string ApplyTempFolder(const std::string& optionsFolder)
{
    std::string folder;
    std::error_code error;
    if (!optionsFolder.empty() && IsFolderWritable(optionsFolder))
        folder = optionsFolder;
    else if (const std::string system = GetTempFolder();
             !system.empty() && std::filesystem::is_directory(system, error))
        folder = system; // full or not: what cannot be written there says why when it is written
    else
        folder = GetProgramFolder();
    SetTempFolder(folder);
    return folder;
}

namespace {

// Where the opening of the command-line arguments stands between two turns of the event loop.
struct TCommandLineRun {
    std::vector<std::string> Arguments;
    TCommandLineOpener Opener;
    std::size_t Next = 0;
    std::string Skipped;
};

void OpenCommandLineFrom(const std::shared_ptr<TCommandLineRun>& run)
{
    const TCommandLineOpener& opener = run->Opener;
    const auto quitAsked = [&opener] { return opener.QuitAsked && opener.QuitAsked(); };
    while (run->Next < run->Arguments.size()) {
        if (quitAsked())
            return;
        const std::string& path = run->Arguments[run->Next++];
        // A CD track path is no file, and opens all the same.
        if (!TFileCDA::IsVirtualTrackPath(GetLongFullPath(path))) {
            const TFileCheck check = opener.CheckFile ? opener.CheckFile(path) : CheckReadableFile(path);
            if (check != TFileCheck::Readable) {
                run->Skipped += "\n" + path + " - " + FileCheckText(check);
                continue;
            }
        }
        if (opener.IsAudioFile && opener.IsAudioFile(path) && opener.IsWaveWindowOpen && opener.IsWaveWindowOpen())
            continue;
        if (opener.OpenDocumentFile) {
            {
                // A message says which file it is about, of one file as of several.
                const TBoxFileScope naming(path);
                opener.OpenDocumentFile(path);
            }
            // The next one in a turn of its own: a quit asked for meanwhile is seen first.
            if (opener.Later && run->Next < run->Arguments.size()) {
                opener.Later([run] { OpenCommandLineFrom(run); });
                return;
            }
        }
    }
    if (quitAsked())
        return;
    if (opener.ArrangeWindows)
        opener.ArrangeWindows();
    if (!run->Skipped.empty() && opener.ReportSkipped)
        opener.ReportSkipped(TranslateText("These files named on the command line were not opened:", 13103) +
                             run->Skipped);
}

} // namespace

void OpenCommandLineFiles(const std::vector<std::string>& arguments, const TCommandLineOpener& opener)
{
    if (arguments.empty())
        return;
    auto run = std::make_shared<TCommandLineRun>();
    run->Arguments = arguments;
    run->Opener = opener;
    OpenCommandLineFrom(run);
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
