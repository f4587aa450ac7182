// TNEPlayManager: the note editor's play control for the main window. Each operation runs the
// editor's own command (stop, play with the start mode, pause, forward, rewind); the position is the
// editor's latency-corrected play position and the extra tool bar is the editor's "ExtraBar" (the
// play-where and play-what choices and loop playback). The manager is embedded in its window and
// bound to it from construction on.
#pragma once

#include "foundation/ui/PlayWindowManager.h"

class TNoteEditor;

class TNEPlayManager final : public IPlayWindowManager {
public:
    explicit TNEPlayManager(TNoteEditor* window) : Window(window) {}
    void Stop() override;
    void Play() override;
    void Pause() override;
    void GoToEnd() override;
    void GoToStart() override;
    bool IsPlaying() override;
    int GetPosition() override;
    QToolBar* GetExtraBar() override;
    // Whether the manager is bound to an editor window (always, once built with one).
    bool IsAttached() const { return Window != nullptr; }

private:
    TNoteEditor* Window;
};
