// Start-up services of the program that do not need a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The folder for temporary files: the options' folder when it is writable, else the system's
// temporary folder when writable, else the program folder. Sets it for CreateTempFile and returns it.
std::string ApplyTempFolder(const std::string& optionsFolder);

// What opening the command-line documents needs of the shell.
struct TCommandLineOpener {
    std::function<bool()> IsWaveWindowOpen;
    std::function<bool(const std::string& path)> IsAudioFile;
    std::function<void(const std::string& path)> OpenDocumentFile; // reports its own errors
    std::function<void()> ArrangeWindows;
};

// Opens each argument in order: unreadable files are skipped, and so is an audio file while an
// audio window is open. The windows are arranged after the last argument; with no arguments nothing
// happens at all.
void OpenCommandLineFiles(const std::vector<std::string>& arguments, const TCommandLineOpener& opener);

// The start-up wizard starts on the first timer tick only, when its option is on and the command
// line holds no argument at all (whether or not an argument could be opened).
class TStartupWizardGate {
public:
    bool ShouldRun(bool wizardOption, bool hasArguments);

private:
    bool Done = false;
};

// The one road that opens a file in the right window kind (set by the program; tests set fakes).
// Without one, the file's existence is checked and any file is refused as of an unknown type.
using TDocumentOpener = std::function<void(const std::string& path)>;
void SetDocumentOpener(TDocumentOpener opener);
void OpenDocumentFile(const std::string& path);
// What OpenDocumentFile does without an opener: "File does not exist" or "Unknown file type" under
// "Error opening file". Openers call it for the kinds they do not open.
void ReportUnopenedFile(const std::string& path);
