// The tapping tool: bar lines placed by tapping a key or the mouse in time with the music while the
// editor plays the source audio or the notes.
//
// TNETapKeyFilter decides what a key does in the tool (a held key taps once, Esc stops or closes);
// TNETappingTool is the tool window's logic (idle and active states, Start, Stop, Reset, Close),
// reaching the editor through TNECurrentState; TNETapping is the editor's side: it starts and stops
// tapping playback through TNEPlayback and turns each tap into a bar line with the tap-bar operation,
// all taps of one run being one undo step. Plain classes; everything runs on the window's thread.
#pragma once

#include "editor/model/BarOperations.h"
#include "editor/model/NEEditorModel.h"

#include <cstdint>
#include <memory>

class TNEPlayback;

// Keys by Windows virtual-key code (VirtualKeyOf in audio/ui/LatencyForm.h maps Qt's keys).
class TNETapKeyFilter {
public:
    static constexpr int EscapeKey = 27;
    enum TAction {
        kaNone,    // the key is not the tool's: the focused control gets it
        kaIgnored, // the tool swallows the key (a held tap key, a tap key while active)
        kaTap,     // tap now
        kaStop,    // Esc while active: stop tapping
        kaClose,   // Esc while idle: close the tool
    };
    // The printable, navigation, keypad, function (but not F1, the help key) and punctuation keys;
    // not the system keys (Windows, menu, sleep).
    static bool IsTapKey(int virtualKey);

    // A key goes down (autoRepeat: the system repeats a held key).
    TAction KeyDown(int virtualKey, bool autoRepeat, bool active);
    // A key goes up; true when the tool swallows it.
    bool KeyUp(int virtualKey, bool autoRepeat, bool active);
    // Back to "the next press may tap" (the tool changed state).
    void Reset()
    {
        KeyReleased = true;
        ButtonDown = false;
    }

    bool IsKeyReleased() const { return KeyReleased; }
    // The tap button is shown down while a tap key is held.
    bool IsButtonDown() const { return ButtonDown; }
    void SetButtonDown(bool down) { ButtonDown = down; }

private:
    bool KeyReleased = true;
    bool ButtonDown = false;
};

// The tool window's logic.
class TNETappingTool {
public:
    // The tool opens over an editor: remembers it and its view start, and goes idle.
    void Open(TNECurrentState* state, bool audioAvailable);
    // Starts tapping playback (speed: percent for the notes); true when it started (the tool is
    // then active).
    bool Start(bool showPosition, bool useAudio, int speedPercent);
    void Stop();
    // Stops and scrolls back to where the view was when the tool opened; the tapped bars stay.
    void Reset();
    // The tool closes (Close, Esc while idle, the window's close box).
    void Close();
    // A tap with the mouse on the tap button: taps when active.
    bool MouseTap();
    // Keys reach the tool before its controls (kaClose: the caller closes the window, which calls
    // Close).
    TNETapKeyFilter::TAction KeyDown(int virtualKey, bool autoRepeat);
    bool KeyUp(int virtualKey, bool autoRepeat) { return Keys.KeyUp(virtualKey, autoRepeat, Active); }
    // The idle (false) or tapping (true) state.
    void SetActive(bool active);

    bool IsActive() const { return Active; }
    bool IsAudioAvailable() const { return AudioAvailable; }
    bool IsTapButtonDown() const { return Keys.IsButtonDown(); }
    bool IsKeyReleased() const { return Keys.IsKeyReleased(); }
    int32_t GetViewStart() const { return ViewStart; }

private:
    TNECurrentState* State = nullptr;
    TNETapKeyFilter Keys;
    bool Active = false;
    bool AudioAvailable = true;
    int32_t ViewStart = 0;
};

// What the editor's tapping needs of the window.
class INETappingWindow {
public:
    virtual ~INETappingWindow() = default;
    // The window's play mode (its commands show it).
    virtual void SetTappingPlayMode(int mode) = 0;
    // The tapping tool's controls return to idle.
    virtual void SetTappingToolIdle() = 0;
};

// The editor's side of tapping.
class TNETapping {
public:
    TNETapping(TNEEditorModel& model, TNEPlayback& playback, INETappingWindow& window);
    ~TNETapping();
    TNETapping(const TNETapping&) = delete;
    TNETapping& operator=(const TNETapping&) = delete;

    // Around the tool: while it is open the editor is tapping; when it closes the play mode it had
    // before comes back.
    void ToolOpened();
    void ToolClosed();
    bool IsToolOpen() const { return ToolOpen; }

    // Stops any playback and plays to the end from the view start in the chosen mode (the source
    // audio, else the notes, slowly when the speed is not 100); taps are taken while it plays.
    bool StartTappingPlayback(bool showPosition, bool useAudio, int speedPercent);
    // Commits the taps as one undo step; the view catches up with the play position first when it
    // did not follow it.
    void StopTappingPlayback();
    // A bar line at the play position.
    void TapBarAtPlayPosition();
    // Playback ended by itself while tapping.
    void PlaybackEnded();
    bool IsTappingPlayback() const { return bool(Operation); }
    // The time a tap now stands for: the play position corrected as the view shows it (latency;
    // for notes played slowly the latency is scaled by the speed, as the player's clock runs on
    // score time).
    int32_t GetTapTime() const;

private:
    TNEEditorModel& Model;
    TNEPlayback& Playback;
    INETappingWindow& Window;
    std::unique_ptr<TTapBar_BarOperation> Operation;
    bool ToolOpen = false;
    int SavedPlayMode = 0;
};
