// Start-up services of the program that do not need a window.
#pragma once

#include "foundation/FileCheck.h"

#include <functional>
#include <string>
#include <vector>

// The folder for temporary files: the options' folder when it is writable (IsFolderWritable: a full
// one is), else the system's temporary folder, else, when the system names none, the program folder.
// Sets it for CreateTempFile and returns it. A folder that is full at start-up stays the folder: a
// recording there says "No space left on device", as it does when the disk runs full later.
std::string ApplyTempFolder(const std::string& optionsFolder);

// What opening the command-line documents needs of the shell.
struct TCommandLineOpener {
    // Whether the path is a regular file that can be read (CheckReadableFile when empty).
    std::function<TFileCheck(const std::string& path)> CheckFile;
    // Shows the one message that lists the arguments which were not opened, each with its reason.
    std::function<void(const std::string& text)> ReportSkipped;
    std::function<bool()> IsWaveWindowOpen;
    std::function<bool(const std::string& path)> IsAudioFile;
    std::function<void(const std::string& path)> OpenDocumentFile; // reports its own errors
    std::function<void()> ArrangeWindows;
    // Runs the task in a later turn of the program's event loop, so that what the user does while a
    // file opens is seen before the next one opens (at once when empty).
    std::function<void(std::function<void()> task)> Later;
    // Whether the user asked to quit: then no further file opens (none quits when empty).
    std::function<bool()> QuitAsked;
};

// Opens each argument in order, each file after the first in a turn of its own (opener.Later). An
// argument that is no readable regular file (missing, a folder, a pipe or device, no permission) is
// not opened, not even probed for its kind; after the windows are arranged one message names every
// such argument with its reason. An audio file is skipped silently while an audio window is open.
// Every message shown while a file opens names that file (see TBoxFileScope). Once a quit is asked
// for, nothing more opens, and neither the arrangement nor the message follows. With no arguments
// nothing happens at all.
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
