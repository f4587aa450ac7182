/*
 * Builds the names offered by a save dialog and runs the questions asked before windows close.
 * Closing several windows takes two passes, all queries first and the closing after, so a refusal
 * can still call everything off. Two file-level variables, managed by TCloseAllScope, carry a No
 * to All answer from one query to the next.
 */
#include "app/DocumentSaving.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

namespace {

// Counts nested scopes; NoToAll is cleared when the count leaves zero and when it returns there.
int CloseAllDepth = 0;
bool NoToAll = false;

// The text from the last '.' of the file name on ("" when it has none).
std::string::size_type ExtensionStart(const std::string& name)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, so "/a.b/song" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

std::string SaveAsInitialName(bool canSaveInPlace, const std::string& filePath, const std::string& saveName,
                              const std::string& defaultExtension)
{
    std::string name;
    if (!canSaveInPlace || filePath.empty()) {
        name = saveName;
        const auto dot = ExtensionStart(name);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        // Adding the default extension protects a different one from the cut below: "take.mp3"
        // with "wav" becomes "take.mp3.wav" and ends as "take.mp3".
        if (extension != "." + defaultExtension)
            name += "." + defaultExtension;
    } else
        name = filePath;
    return name.substr(0, ExtensionStart(name));
}

std::string InDocumentFolder(const std::string& name, const std::string& documentPath)
{
    const auto slash = documentPath.rfind('/');
    if (name.find('/') != std::string::npos || slash == std::string::npos)
        return name;
    return documentPath.substr(0, slash + 1) + name;
}

std::string SaveQuestion(const std::string& caption)
{
    return SubstituteText(TranslateText("Save %s ?", 12961), {caption});
}

bool AsksToSave(ISaveQueryTarget& window)
{
    return window.CanSave() && !window.IsDocumentSaved() && window.AskToSaveOnClose();
}

bool QuerySave(ISaveQueryTarget& window)
{
    if (!AsksToSave(window))
        return true;
    // Once No to All holds, the loop is skipped and the window may close without a question.
    while (!NoToAll && !BoxesUnanswerable()) {
        const int answer = ShowMessageDialog(SaveQuestion(window.GetCaption()), 2, false, "", "", -1);
        if (BoxesUnanswerable())
            return true; // the question went unanswered: the document is not kept
        switch (answer) {
        case mrCancel:
            return false;
        case mrNoToAll:
            // Outside a scope nothing would clear the flag, and later windows would close unasked,
            // so it is set only inside one.
            if (CloseAllDepth > 0)
                NoToAll = true;
            return true;
        case mrYes:
            if (window.Save())
                return true;
            break; // the save failed or its dialog was cancelled: ask again
        default:
            return true;
        }
    }
    return true;
}

bool CloseAllWindows(const std::vector<TClosingWindow>& windows)
{
    {
        // The inner block ends this scope before the first window closes, so the answer covers
        // only the queries.
        const TCloseAllScope closeAll;
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (!windows[i].Query()) {
                for (std::size_t agreed = 0; agreed < i; ++agreed)
                    windows[agreed].Withdraw();
                return false;
            }
    }
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (!windows[i].Close()) {
            // Windows before this one are already closed and cannot be brought back; only those
            // still waiting lose their agreement.
            for (std::size_t left = i + 1; left < windows.size(); ++left)
                windows[left].Withdraw();
            return false;
        }
    return true;
}

TCloseAllScope::TCloseAllScope()
{
    if (CloseAllDepth++ == 0)
        NoToAll = false;
}

TCloseAllScope::~TCloseAllScope()
{
    if (--CloseAllDepth == 0)
        NoToAll = false;
}
