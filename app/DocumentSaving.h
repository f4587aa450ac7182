// The save and close-query rules of document windows, without the window: the name a save dialog
// offers first, and the question asked before an unsaved document's window closes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The name placed in the folder of the document's file when it names no folder of its own, so that
// the save dialog starts beside the document; unchanged when the document has no file.
std::string InDocumentFolder(const std::string& name, const std::string& documentPath);

// The name the save dialog opens with. A window that may not save in place, or a document without
// a file, offers its save name, with the default extension added when it has another one; a
// document with a file offers its path. Either loses its last extension:
//   ("take", "mid") -> "take";  ("take.wav", "wav") -> "take";  ("take.mp3", "wav") -> "take.mp3";
//   path "/a/song.mid" -> "/a/song".
std::string SaveAsInitialName(bool canSaveInPlace, const std::string& filePath, const std::string& saveName,
                              const std::string& defaultExtension);

// What the close query asks of a document window.
class ISaveQueryTarget {
public:
    virtual ~ISaveQueryTarget() = default;
    virtual bool CanSave() = 0;
    virtual bool IsDocumentSaved() = 0;
    virtual bool AskToSaveOnClose() = 0;
    virtual std::string GetCaption() = 0;
    // Saves under the current name or asks for one; false when the save failed or was cancelled.
    virtual bool Save() = 0;
};

// The question asked before an unsaved document's window closes: "Save <caption> ?" in English,
// worded as the language needs around the caption.
std::string SaveQuestion(const std::string& caption);

// Whether QuerySave asks about the window: its document is unsaved and the window asks before it
// closes.
bool AsksToSave(ISaveQueryTarget& window);

// Whether the window may close. An unsaved document whose window asks before closing gets the
// question "Save <caption> ?" with Yes, No, Cancel and No to All: Cancel keeps the window, No closes
// it, Yes saves (and asks again when saving fails). No to All closes this window and, inside a
// TCloseAllScope, every later window of the same close-all without asking. Once boxes cannot be
// answered (BoxesUnanswerable), also while the question is open, the window closes unsaved, as No
// closes it.
bool QuerySave(ISaveQueryTarget& window);

// One window of a close-all.
struct TClosingWindow {
    // Asks the window's close query; true when the window agreed to close. The answer holds for the
    // close that follows, which does not ask again.
    std::function<bool()> Query;
    // The close-all does not go on: the window stays as it is, and its next close asks again.
    std::function<void()> Withdraw;
    // Closes the window that agreed; false when it stayed.
    std::function<bool()> Close;
};

// Closes every window only when every one agrees: the close queries are asked in order (in one
// TCloseAllScope) before any window closes. A refusal withdraws the agreements given before it and
// closes nothing, so a document answered "No" is discarded only when the close-all goes on. True when
// every window closed.
bool CloseAllWindows(const std::vector<TClosingWindow>& windows);

// One close-all (closing the program or every window): a No to All answered inside it lasts until
// it ends. Outside any scope a No to All only concerns the window that asked.
class TCloseAllScope {
public:
    TCloseAllScope();
    ~TCloseAllScope();
    TCloseAllScope(const TCloseAllScope&) = delete;
    TCloseAllScope& operator=(const TCloseAllScope&) = delete;
};
