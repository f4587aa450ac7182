#include "app/ui/ShellWindows.h"

#include "app/ui/FileDialogs.h"
#include "app/ui/MDIChild.h"
#include "app/ui/MainForm.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/WindowOwner.h"
#include "model/ZarnState.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

QMdiSubWindow* SubWindowOf(QWidget* window)
{
    for (QWidget* widget = window; widget; widget = widget->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(widget))
            return sub;
    return nullptr;
}

// Runs one of the main window's open dialogs (kept as objects with their title, filter, default
// extension and last file), pre-filled with the path when one is given, else with the last file.
std::string RunMainDialog(const char* name, const std::string& givenPath)
{
    TMainForm* form = GetMainForm();
    QObject* dialog = form ? form->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
    if (!dialog)
        return {};
    if (!givenPath.empty())
        dialog->setProperty("fileName", QString::fromStdString(givenPath));
    const auto text = [dialog](const char* property) { return dialog->property(property).toString().toStdString(); };
    const std::string path =
        RunOpenFileDialog(form, text("title"), text("filter"), text("defaultExt"), text("fileName"));
    if (!path.empty())
        dialog->setProperty("fileName", QString::fromStdString(path));
    return path;
}

} // namespace

TMDIChild* GetActiveDocumentWindow()
{
    TMainForm* form = GetMainForm();
    return form ? form->GetActiveDocumentWindow() : nullptr;
}

void BringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    if (QMdiSubWindow* sub = SubWindowOf(window)) {
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        // Asked for from a floating bar or panel of another document, it takes the keyboard there.
        GiveKeyboardToNewWindow(sub);
        return;
    }
    ShowAsAsked(window);
}

bool CloseAudioWindowIfAllowed()
{
    TMDIChild* audio = GetZarnState() ? GetZarnState()->GetWaveWindow() : nullptr;
    if (!audio)
        return true;
    bool close = true;
    if (GetGenData()->AskClosePreviousWave)
        close = ShowMessageDialog(TranslateText("Only one Audio file may be opened at a time.\n Would you like to "
                                                "close previous Audio file?",
                                                10153),
                                  1, false, "", "", -1) == mrYes;
    if (close) {
        QPointer<QWidget> closing = SubWindowOf(audio);
        if (!closing)
            closing = audio;
        // The window goes at once, and with it its document and the document's temporary file: a
        // recording answered "No" must not take the disk's room while the recorder's or an opening's
        // own loop runs, where the deferred deletion would wait. Every road here comes from the main
        // window, a wizard or another document window, never from the audio window itself.
        if (closing->close() && closing)
            QCoreApplication::sendPostedEvents(closing, QEvent::DeferredDelete);
    }
    return !GetZarnState()->GetWaveWindow();
}

std::string BrowseOpenFile()
{
    return RunMainDialog("OpenDialog", "");
}

std::string BrowseOriginalAudioFile(const std::string& path)
{
    return RunMainDialog("WavOpenDialog", path);
}
