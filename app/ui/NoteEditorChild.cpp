#include "app/ui/NoteEditorChild.h"

#include "app/ui/MainForm.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/ShellWindows.h"
#include "app/ui/TipsFrame.h"
#include "app/ui/WaveChild.h"
#include "foundation/Msgs.h"
#include "model/GSData.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QVBoxLayout>

#include <utility>

TNoteEditorChild::TNoteEditorChild(const TPtr<TNEData>& document, QWidget* parent)
    : TMDIChild(TPtr<TWinData>(document), parent)
{
    setObjectName(QStringLiteral("NoteEditorChild"));
    setProperty("helpContext", HelpContext);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Editor = new TNoteEditor(document, this, this);
    layout->addWidget(Editor);
    SetMainArea(Editor->EditPanel);
    Editor->dxTrackEditorDockPanel->setProperty("helpContext", 20500);
    Editor->PositionBarPanel->setProperty("helpContext", 20510);
    // The editor's menus appear in the main window's menu bar while this window is active.
    Editor->BuildMainMenu(this)->hide();
    SaveDlg.DefaultExt = Editor->SaveDlgDefaultExt;
    SaveDlg.Filter = Editor->SaveDlgFilter;
    SaveDlg.Title = Editor->SaveDlgTitle;
}

TNoteEditorChild::~TNoteEditorChild()
{
    // The editor stops its playback through this window: it goes first, while this window is whole.
    delete std::exchange(Editor, nullptr);
    // The audio window must not call back into a closed editor.
    UseAudioWindow(nullptr);
}

void TNoteEditorChild::UseAudioWindow(TMDIChild* window)
{
    if (Wave == window)
        return;
    // The listener goes with the editor: the window it leaves keeps no pointer to it.
    if (auto* wave = dynamic_cast<TWaveChild*>(Wave.data()))
        wave->DetachListener(&Listener);
    Wave = window;
}

void TNoteEditorChild::SetCurrentInWorkspace(bool current)
{
    if (Editor)
        Editor->SetCurrentInWorkspace(current);
}

bool TNoteEditorChild::FindSourceAudioWindow(bool open)
{
    if (open && Editor) {
        const TMidiWindowServices& services = GetMidiWindowServices();
        const TPtr<TNEData>& document = Editor->GetDocument();
        if (!services.OpenSourceWaveWindow || !document->GSData)
            return false;
        UseAudioWindow(services.OpenSourceWaveWindow(document->GSData, true));
    }
    return bool(Wave);
}

void TNoteEditorChild::SelectSourceAudioRangeAndPause(int32_t begin, int32_t end)
{
    if (const auto& select = GetMidiWindowServices().SelectWaveRangeAndPause; select && Wave)
        select(Wave, begin, end);
}

void TNoteEditorChild::PlaySourceAudio(std::function<void()> stopped)
{
    Listener.Stopped = std::move(stopped);
    if (const auto& play = GetMidiWindowServices().PlayWaveWindow; play && Wave)
        play(Wave, &Listener);
}

void TNoteEditorChild::StopSourceAudio()
{
    if (const auto& stop = GetMidiWindowServices().StopWaveWindow; stop && Wave)
        stop(Wave);
}

bool TNoteEditorChild::IsSourceAudioPlaying()
{
    IPlayWindowManager* manager = Wave ? Wave->GetPlayManager() : nullptr;
    return manager && manager->IsPlaying();
}

std::string TNoteEditorChild::BrowseSourceAudio(const std::string& path)
{
    const auto& browse = GetMidiWindowServices().BrowseOriginalAudioFile;
    return browse ? browse(path) : BrowseOriginalAudioFile(path);
}

bool TNoteEditorChild::ExecuteMidiProperties(const TPtr<TNotes>& notes, const std::string& caption)
{
    return ExecuteMidiPropertiesDialog(notes, caption);
}

int32_t TNoteEditorChild::GetSourceAudioPosition()
{
    const auto& position = GetMidiWindowServices().GetWavePlayerPosition;
    return position ? position() : 0;
}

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

bool TNoteEditorChild::CloseQuery()
{
    // The view options and the layout are kept also when the user keeps the window open.
    Editor->BeforeCloseQuery();
    return TMDIChild::CloseQuery();
}

void TNoteEditorChild::closeEvent(QCloseEvent* event)
{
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
    // The editor is made in the main window's workspace: the windows of its floating panels, which a
    // stored layout shows as the editor is made, belong to the main window from the first.
    TMainForm* form = GetMainForm();
    QMdiArea* workspace = form ? form->GetMdiArea() : nullptr;
    auto* window = new TNoteEditorChild(data, workspace);
    // The view is laid out for the size the window will have, so that it opens on the notes.
    if (workspace)
        if (const QSize area = workspace->viewport()->size(); !area.isEmpty())
            window->resize(area.boundedTo(window->sizeHint()));
    try {
        window->GetEditor()->Initialize();
    } catch (...) {
        delete window;
        throw;
    }
    if (form)
        form->AddDocumentWindow(window);
    else
        window->show();
    return window;
}
