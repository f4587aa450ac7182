// The note editor's side of the tapping tool: the command, the forwards of the editor state, and
// the end of tapping playback.
#include "editor/window/ui/NETappingForm.h"
#include "editor/window/ui/NoteEditor.h"

#include <QAction>

void TNoteEditor::ConnectTapping()
{
    Tapping = std::make_unique<TNETapping>(Model, *Playback, static_cast<INETappingWindow&>(*this));
    // The command (F5) runs through the action table: RegisterCommands.
}

void TNoteEditor::RunTappingTool()
{
    if (!Initialized || Tapping->IsToolOpen())
        return;
    Playback->SetPlayState(7);
    Tapping->ToolOpened();
    BarGrid = true;
    if (doToggleBarsGrid)
        doToggleBarsGrid->setChecked(true);
    RequestInvalidate();
    ShowTappingTool(this, &Model.State, SpectrumPresent && Document->GSData);
    Tapping->ToolClosed();
    RequestInvalidate();
}

bool TNoteEditor::StartTappingPlayback(bool showPosition, bool useAudio, int speedPercent)
{
    return Tapping->StartTappingPlayback(showPosition, useAudio, speedPercent);
}

void TNoteEditor::StopTappingPlayback()
{
    Tapping->StopTappingPlayback();
}

void TNoteEditor::TapBarAtPlayPosition()
{
    Tapping->TapBarAtPlayPosition();
}

void TNoteEditor::TappingPlaybackEnded()
{
    Tapping->PlaybackEnded();
}

void TNoteEditor::SetTappingToolIdle()
{
    SetTappingToolIdleControls();
}
