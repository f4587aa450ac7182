#include "app/ui/NoteEditorChild.h"

#include "app/ui/MainForm.h"
#include "app/ui/TipsFrame.h"
#include "foundation/Msgs.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

TNoteEditorChild::TNoteEditorChild(const TPtr<TNEData>& document, QWidget* parent)
    : TMDIChild(TPtr<TWinData>(document), parent)
{
    setObjectName(QStringLiteral("NoteEditorChild"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Editor = new TNoteEditor(document, this, this);
    layout->addWidget(Editor);
    // The editor's menus appear in the main window's menu bar while this window is active.
    Editor->BuildMainMenu(this)->hide();
    SaveDlg.DefaultExt = Editor->SaveDlgDefaultExt;
    SaveDlg.Filter = Editor->SaveDlgFilter;
    SaveDlg.Title = Editor->SaveDlgTitle;
}

TNoteEditorChild::~TNoteEditorChild() = default;

bool TNoteEditorChild::Save()
{
    LastSaveResult = TNESaveResult::Failed;
    const bool saved = TMDIChild::Save();
    return saved || LastSaveResult == TNESaveResult::WrittenNotBound;
}

bool TNoteEditorChild::SaveToFile(const std::string& path)
{
    LastSaveResult = Editor->SaveToFile(path);
    return LastSaveResult == TNESaveResult::Saved;
}

void TNoteEditorChild::BindSavedPath(const std::string& path)
{
    TMDIChild::SaveToFile(path);
}

QWidget* TNoteEditorChild::MakeTipsPanel(QWidget* parent)
{
    return new TTipsFrame(parent);
}

void TNoteEditorChild::closeEvent(QCloseEvent* event)
{
    // The view options and the layout are kept also when the user keeps the window open.
    Editor->BeforeCloseQuery();
    TMDIChild::closeEvent(event);
    if (event->isAccepted())
        Editor->FormClose();
}

TNoteEditorChild* OpenNoteEditorWindow(const TPtr<TWinData>& document)
{
    TPtr<TNEData> data = DynamicPtrCast<TNEData>(document);
    if (data.IsEmpty())
        throw std::runtime_error("Internal error. Unknown data type.");
    if (data->Window)
        throw TWindowAlreadyOpened(TranslateText("Window is already opened on this data.", 10400));
    auto* window = new TNoteEditorChild(data);
    try {
        window->GetEditor()->Initialize();
    } catch (...) {
        delete window;
        throw;
    }
    if (TMainForm* form = GetMainForm())
        form->AddDocumentWindow(window);
    else
        window->show();
    return window;
}
