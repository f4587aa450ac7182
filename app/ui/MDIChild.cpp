/*
 * Ties a document to the window that shows it and carries out its saving and closing. The link
 * runs both ways, and the constructor, SetDocument and the destructor keep it in step with the
 * workspace state's list of documents. Save writes to the known path or goes on to SaveAs, which
 * gets a path from the replaceable dialog runner; both end in WriteFile and SaveToFile.
 */
#include "app/ui/MDIChild.h"

#include "app/MainWindowStore.h"
#include "app/ui/FileDialogs.h"
#include "foundation/Msgs.h"
#include "foundation/ui/WaitCursor.h"
#include "model/ZarnState.h"

#include <QCloseEvent>

#include <utility>

namespace {

TSaveDialogRunner& SaveDialogRunner()
{
    static TSaveDialogRunner runner = [](QWidget* parent, const TSaveDialogSpec& dialog,
                                         const std::string& initialName) {
        return RunSaveFileDialog(parent, dialog.Title, dialog.Filter, dialog.DefaultExt, initialName);
    };
    return runner;
}

std::string AllFilesFilter()
{
    return FileFilterEntry(TranslateText("All Files", 12994), "*.*", "*.*");
}

} // namespace

// RunSaveDialog calls the runner without testing it, so an empty one doesn't bring back the
// standard dialog; to do that, set the returned runner again.
TSaveDialogRunner SetSaveDialogRunner(TSaveDialogRunner runner)
{
    TSaveDialogRunner previous = std::move(SaveDialogRunner());
    SaveDialogRunner() = std::move(runner);
    return previous;
}

std::string MidiFileFilter()
{
    return FileFilterEntry(TranslateText("MIDI Files", 12992), "*.mid", "*.mid") + "|" + AllFilesFilter();
}

std::string WaveFileFilter()
{
    return FileFilterEntry(TranslateText("Wave Files", 12995), "*.wav", "*.wav") + "|" + AllFilesFilter();
}

std::string RunSaveDialog(QWidget* parent, const TSaveDialogSpec& dialog, const std::string& initialName)
{
    return SaveDialogRunner()(parent, dialog, initialName);
}

TMDIChild::TMDIChild(TPtr<TWinData> document, QWidget* parent) : QWidget(parent), Document(std::move(document))
{
    setWindowTitle(QStringLiteral("Generic MDI Child"));
    // A click where no control takes the keyboard brings it to the main area, not back to a button
    // that had it.
    setFocusPolicy(Qt::ClickFocus);
    SaveDlg.Filter = AllFilesFilter();
    if (Document) {
        Document->Window = this;
        ShowDocumentName();
        if (!Document->FilePath.empty())
            AddToRecentFiles(Document->FilePath);
    }
    // From here on GetDocument hands out this window's document. It is set before the document
    // joins the workspace state, so a lookup made during Add would already find it.
    Inited = true;
    if (Document && GetZarnState())
        GetZarnState()->Add(Document);
}

TMDIChild::~TMDIChild()
{
    // closeEvent has already removed the document of a window closed by the user, but a window can
    // also be destroyed without a close event. Remove can therefore be called twice for one
    // document.
    if (Document && GetZarnState())
        GetZarnState()->Remove(Document);
    Inited = false;
    // The back link is cleared only while it still points here; if another window has taken the
    // document over, its link stays.
    if (Document && Document->Window == this)
        Document->Window = nullptr;
}

void TMDIChild::SetMainArea(QWidget* area)
{
    // An area with a focus policy of its own keeps it. Through the proxy set below, focus given to
    // the window goes to the area.
    if (area->focusPolicy() == Qt::NoFocus)
        area->setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(area);
}

QWidget* TMDIChild::GetMainArea()
{
    return focusProxy() ? focusProxy() : this;
}

TPtr<TWinData>& TMDIChild::GetDocument(TMDIChild* window)
{
    static TPtr<TWinData> empty;
    if (window && window->Inited)
        return window->Document;
    // The reference returned here is shared by all calls without a ready window, so it is emptied
    // each time; otherwise a document assigned through it would turn up in a later call.
    empty = TPtr<TWinData>();
    return empty;
}

int TMDIChild::GetDocumentKind(TMDIChild* window)
{
    const TPtr<TWinData>& document = GetDocument(window);
    // 0 stands for no document, also for a null window or one not yet set up.
    return document ? document->GetDataType() : 0;
}

void TMDIChild::SetDocument(TPtr<TWinData> document)
{
    // The old document must leave the state and lose its link before Document is overwritten, as
    // nothing here refers to it afterwards. The window title and the recent files are not touched.
    if (Document && GetZarnState())
        GetZarnState()->Remove(Document);
    if (Document && Document->Window == this)
        Document->Window = nullptr;
    Document = std::move(document);
    if (Document) {
        Document->Window = this;
        if (GetZarnState())
            GetZarnState()->Add(Document);
    }
}

// True means that nothing is left to do, so a window that can't save also answers true. A document
// without a path, or one that can't be written in place, goes to SaveAs.
bool TMDIChild::Save()
{
    if (!CanSave())
        return true;
    if (CanSaveInPlace() && Document && !Document->FilePath.empty())
        return WriteFile(Document->FilePath);
    return SaveAs();
}

bool TMDIChild::SaveAs()
{
    if (!CanSave())
        return true;
    const std::string path = Document ? Document->FilePath : std::string();
    const std::string name =
        InDocumentFolder(SaveAsInitialName(CanSaveInPlace(), path, GetSaveName(), SaveDlg.DefaultExt), path);
    const std::string chosen = RunSaveDialog(this, SaveDlg, name);
    // The dialog was cancelled; false tells the caller that nothing was written.
    if (chosen.empty())
        return false;
    return WriteFile(chosen);
}

bool TMDIChild::SaveAsMIDI()
{
    if (!CanSaveAsMIDI())
        return true;
    // The dialog offers and saves MIDI files under the MIDI title for its time ("song.zne" offers
    // "song.mid"); the window's own come back.
    const TSaveDialogSpec own = SaveDlg;
    // SaveAs reads SaveDlg itself, so the MIDI settings have to be placed in the member before the
    // call.
    SaveDlg.DefaultExt = "mid";
    SaveDlg.Filter = MidiFileFilter();
    SaveDlg.Title = TranslateText("Save MIDI File", 48);
    const bool saved = SaveAs();
    SaveDlg = own;
    return saved;
}

bool TMDIChild::WriteFile(const std::string& path)
{
    // A large document takes seconds to write, and the interface turns to no event meanwhile: the
    // hourglass shows, over windows painted anew where the save dialog stood.
    xGraphics::TWaitCursor wait;
    return SaveToFile(path);
}

std::string TMDIChild::GetSaveName()
{
    return Document ? Document->Name : std::string();
}

bool TMDIChild::SaveToFile(const std::string& path)
{
    // The document takes the new path first, because ShowDocumentName then reads the name back
    // from it for the title.
    if (Document)
        Document->SetFileName(path);
    ShowDocumentName();
    AddToRecentFiles(path);
    return true;
}

bool TMDIChild::IsDocumentSaved()
{
    return !Document || Document->Saved;
}

std::string TMDIChild::GetCaption()
{
    return windowTitle().toStdString();
}

// The agreement given in a close-all counts for one close: the exchange clears the flag as it
// reads it, so a later close asks again.
void TMDIChild::closeEvent(QCloseEvent* event)
{
    // The close query, unless a close-all asked it already: the document leaves the workspace state as
    // soon as the window may close.
    if (!std::exchange(CloseAgreed, false) && !CloseQuery()) {
        event->ignore();
        return;
    }
    if (Document && GetZarnState())
        GetZarnState()->Remove(Document);
    event->accept();
}

void TMDIChild::ShowDocumentName()
{
    if (!Document)
        return;
    const QString name = QString::fromStdString(Document->GetName());
    setWindowTitle(name);
    setStatusTip(name);
}
