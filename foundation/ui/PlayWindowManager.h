// IPlayWindowManager: the play control a document window offers the main window (the audio, MIDI and
// note-editor windows each embed one that points back to the window). The interface has no state and
// no owner of its own: a manager lives and dies with its window.
#pragma once

class QToolBar;

class IPlayWindowManager {
public:
    virtual void Stop() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void GoToEnd() = 0;
    virtual void GoToStart() = 0;
    virtual bool IsPlaying() = 0;
    virtual int GetPosition() = 0; // samples at 22050 Hz
    // The window's extra tool bar, or null.
    virtual QToolBar* GetExtraBar() { return nullptr; }

protected:
    ~IPlayWindowManager() = default;
};
