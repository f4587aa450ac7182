// The shell's document window around the note editor: a TMDIChild that holds one TNoteEditor (the
// editor's own main window with its docks and toolbars) and answers the shell's questions for it.
// The editor lives below the shell and cannot derive from TMDIChild; this window is the bridge, and
// OpenNoteEditorWindow, which the program's wiring puts on the document road, is the only way one is
// made.
#pragma once

#include "app/ui/MDIChild.h"
#include "editor/window/ui/NoteEditor.h"

#include <QPointer>

#include <functional>

class TNoteEditorChild : public TMDIChild, private INoteEditorHost {
    Q_OBJECT
public:
    static constexpr int HelpContext = 20000;

    explicit TNoteEditorChild(const TPtr<TNEData>& document, QWidget* parent = nullptr);
    ~TNoteEditorChild() override;

    TNoteEditor* GetEditor() const { return Editor; }
    TNESaveResult GetLastSaveResult() const { return LastSaveResult; }

    bool CanSaveAsMIDI() override { return true; }
    // The editor's own play control.
    IPlayWindowManager* GetPlayManager() override { return Editor ? &Editor->GetPlayManager() : nullptr; }
    bool AskToSaveOnClose() override { return true; }
    // Saved, or a MIDI file written (the window keeps its document, which stays unsaved): the close
    // question ends either way instead of asking again.
    bool Save() override;
    bool SaveToFile(const std::string& path) override;
    // The editor is the window a user works in: it asks for the whole work area (the main window
    // clamps it).
    QSize sizeHint() const override { return {1600, 1200}; }
    // The editor's floating panels show only while this is the current window.
    void SetCurrentInWorkspace(bool current) override;
    bool CloseQuery() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Tells the editor when the audio window's playback stopped.
    class TNEWaveWindowListener final : public IWaveWindowListener {
    public:
        void OnWaveStopped() override
        {
            if (Stopped)
                Stopped();
        }
        std::function<void()> Stopped;
    };

    // The audio window the editor plays in from now on (null: none); the one it leaves loses the
    // editor's listener.
    void UseAudioWindow(TMDIChild* window);
    void BindSavedPath(const std::string& path) override;
    QWidget* MakeTipsPanel(QWidget* parent) override;
    // The source's audio window, through the shared audio-window services.
    bool FindSourceAudioWindow(bool open) override;
    void SelectSourceAudioRangeAndPause(int32_t begin, int32_t end) override;
    void PlaySourceAudio(std::function<void()> stopped) override;
    void StopSourceAudio() override;
    bool IsSourceAudioPlaying() override;
    int32_t GetSourceAudioPosition() override;
    std::string BrowseSourceAudio(const std::string& path) override;
    bool ExecuteMidiProperties(const TPtr<TNotes>& notes, const std::string& caption) override;

    TNoteEditor* Editor = nullptr;
    QPointer<TMDIChild> Wave;
    TNEWaveWindowListener Listener;
    TNESaveResult LastSaveResult = TNESaveResult::Failed;
};

// Opens a window on a note-editor document. A document that has a window already is refused with
// "Window is already opened on this data."; a window that fails to initialise is destroyed and the
// failure passes on. The window goes into the main window's MDI area.
TNoteEditorChild* OpenNoteEditorWindow(const TPtr<TWinData>& document);
