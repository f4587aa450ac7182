// What the note-editor model needs of its window. The window (editor/window) implements INEView;
// tests use a fake. Everything here runs on the window's thread.
#pragma once

#include <cstdint>

class TNote;

// Default attributes of new notes (the editor's options).
struct NENoteAttributes {
    int Velocity = 100;
    double Duration = 0.2; // seconds
    int Patch = 0;
    int Track = 1;
    int Channel = 1;
    double Time = 0;
    int Key = 48;
};

// Reads the mouse position in pixels relative to the main paint box.
class TCursorReader {
public:
    virtual ~TCursorReader() = default;
    virtual void ReadCursor(int32_t& x, int32_t& y) = 0;
};

class INEView {
public:
    virtual ~INEView() = default;

    // View queries and scrolling.
    virtual bool IsNoteVisible(const TNote* note) = 0;
    virtual void ScrollToTime(int32_t time) = 0;
    virtual void CenterOnNote(const TNote* note) = 0;

    // Repaint requests served by the window's repaint timer, and the position bar (note map).
    virtual void RequestInvalidate() = 0;
    virtual void RequestRepaint() = 0;
    virtual void RedrawPositionBar() = 0;

    // Stave bookkeeping.
    virtual void InvalidateStaveLayout() = 0;
    virtual void RemoveNoteFromStave(TNote* note) = 0;

    // Scroll range, view and track frames after a length or track change; moves the horizontal
    // scroll bar.
    virtual void UpdateScrollRangeX() = 0;
    virtual void SetScrollPositionX(int32_t position) = 0;
    virtual void RefreshView() = 0;
    virtual void SyncTrackFrames() = 0;

    // The resize edge: 0 and 1 switch the window to its drag state with that edge (start, end);
    // 2 restores the previous tool. GetResizeEdge reads back the dragged edge (2: none).
    virtual void SetResizeEdge(int edge) = 0;
    virtual int GetResizeEdge() = 0;

    // Samples covered by the document's spectral data; where playback begins.
    virtual uint32_t GetSpectralLength() = 0;
    virtual uint32_t GetPlayStartPosition() = 0;

    // The editor's options: default attributes of new notes, joining overlapping notes of one key.
    virtual NENoteAttributes GetDefaultNoteAttributes() = 0;
    virtual bool JoinOverlappingNotes() = 0;

    // The note clipboard changed: every open editor re-enables its copy, cut and paste commands.
    virtual void NoteClipboardChanged() = 0;
    // Tapping playback (the tapping tool: follow the play position, the source audio or the notes,
    // the notes' speed in percent; true when playback started) and the play-position timer without
    // playback (play states 6 and 7).
    virtual bool StartTappingPlayback(bool showPosition, bool useAudio, int speedPercent) = 0;
    virtual void StopTappingPlayback() = 0;
    virtual void TapBarAtPlayPosition() = 0;
    virtual bool StartRecordTimer() = 0;
    virtual bool StopPlayback() = 0;
    // The number of selected notes in the status bar. The model calls it after every change of the
    // selection's members (TNEEditorModel), so no road that changes the selection calls it itself.
    virtual void ShowSelectedCount(uint32_t count) { (void)count; }
};
