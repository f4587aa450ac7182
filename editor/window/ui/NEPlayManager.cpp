/*
 * Passes the main window's transport calls on to the bound editor window; with a null window the
 * commands do nothing, IsPlaying answers false, the position is 0 and the extra bar is null.
 */
#include "editor/window/ui/NEPlayManager.h"

#include "editor/window/ui/NoteEditor.h"

void TNEPlayManager::Stop()
{
    if (Window)
        Window->StopPlaying();
}

void TNEPlayManager::Play()
{
    if (Window)
        Window->Play();
}

void TNEPlayManager::Pause()
{
    if (Window)
        Window->Pause();
}

void TNEPlayManager::GoToEnd()
{
    if (Window)
        Window->GoToEnd();
}

void TNEPlayManager::GoToStart()
{
    if (Window)
        Window->GoToStart();
}

bool TNEPlayManager::IsPlaying()
{
    return Window && Window->IsPlaying();
}

int TNEPlayManager::GetPosition()
{
    return Window ? Window->GetPlayPosition() : 0;
}

QToolBar* TNEPlayManager::GetExtraBar()
{
    return Window ? Window->ExtraBar : nullptr;
}
