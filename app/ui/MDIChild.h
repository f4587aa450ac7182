// TMDIChild: the base of every document window (audio, MIDI, note editor). It binds the window to
// its document data, keeps the caption equal to the document's display name, lists the document in
// the workspace state while the window lives, and supplies saving, saving as, saving as MIDI and the
// close query; each window kind answers the virtual questions and writes its own file.
//
// A document window lives in a sub-window of the main window's MDI area (TMainForm::AddDocumentWindow);
// closing the sub-window asks the close query first and deletes the window when it may close.
#pragma once

#include "app/DocumentSaving.h"
#include "foundation/Ptr.h"
#include "foundation/ui/PlayWindowManager.h"
#include "model/WinData.h"

#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>

class QToolBar;

// The listener an audio window tells when its playback stopped.
class IWaveWindowListener {
public:
    virtual void OnWaveStopped() = 0;

protected:
    ~IWaveWindowListener() = default;
};

// The window's save dialog: default extension (without the dot), filter in the '|'-separated form,
// title.
struct TSaveDialogSpec {
    std::string DefaultExt;
    std::string Filter;
    std::string Title;
};

// Runs a save dialog: the chosen path, or "" when cancelled. The default asks with QFileDialog;
// tests install a scripted one.
using TSaveDialogRunner =
    std::function<std::string(QWidget* parent, const TSaveDialogSpec& dialog, const std::string& initialName)>;
TSaveDialogRunner SetSaveDialogRunner(TSaveDialogRunner runner);
// Runs the installed save dialog.
std::string RunSaveDialog(QWidget* parent, const TSaveDialogSpec& dialog, const std::string& initialName);

// The save filters of the MIDI and wave windows, with the type names from the message table.
std::string MidiFileFilter();
std::string WaveFileFilter();

// The refusal of a second window on one document ("Window is already opened on this data."): a
// runtime_error, so every error box shows its text.
class TWindowAlreadyOpened : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMDIChild : public QWidget, public ISaveQueryTarget {
    Q_OBJECT
public:
    explicit TMDIChild(TPtr<TWinData> document, QWidget* parent = nullptr);
    ~TMDIChild() override;

    // The window's document when the window is initialised, else one program-wide empty handle.
    static TPtr<TWinData>& GetDocument(TMDIChild* window);
    // The document's kind when the window is initialised, else 0.
    static int GetDocumentKind(TMDIChild* window);
    bool IsInited() const { return Inited; }

    // Rebinds the window to another document (the caption stays).
    void SetDocument(TPtr<TWinData> document);

    bool Save() override;
    virtual bool SaveAs();
    bool CanSave() override { return true; }
    virtual bool CanSaveInPlace() { return true; }
    virtual bool IsWaveWindow() { return false; }
    virtual bool CanSaveAsMIDI() { return false; }
    virtual bool SaveAsMIDI();
    virtual IPlayWindowManager* GetPlayManager() { return nullptr; }
    virtual std::string GetSaveName();
    // Records the path in the document, sets caption and hint, adds the path to the recent files.
    // Window kinds write their file first and then call this.
    virtual bool SaveToFile(const std::string& path);
    bool AskToSaveOnClose() override { return false; }

    // Whether the window may close (asks to save an unsaved document).
    bool QuerySave() { return ::QuerySave(*this); }
    // The close query each close of the window asks first: QuerySave, with what the window kind does
    // on the way.
    virtual bool CloseQuery() { return QuerySave(); }
    // For a close-all, which asks every window before it closes any: asks the close query now, and
    // when the window agrees, its next close keeps that answer and does not ask again. A document
    // answered "No" keeps its changes until then.
    bool AgreeToClose() { return CloseAgreed = CloseQuery(); }
    // The close-all does not go on: the next close asks again.
    void WithdrawCloseAgreement() { CloseAgreed = false; }
    // The main window tells every document window, each time the current one changes, whether it is
    // the current one now.
    virtual void SetCurrentInWorkspace(bool current) { (void)current; }
    // The window's main area (the waveform, the note view, the position slider; without one the window
    // itself): the keyboard goes there as the window opens and when the user clicks in the window where
    // no control takes the keyboard (a bar, a panel, a button), so that the window's own keys work. A
    // button has the keyboard only when the user moves it there with Tab.
    QWidget* GetMainArea();

    TSaveDialogSpec SaveDlg;

protected:
    // Names the main area, a widget of the window.
    void SetMainArea(QWidget* area);

    void closeEvent(QCloseEvent* event) override;
    bool IsDocumentSaved() override;
    std::string GetCaption() override;

    TPtr<TWinData> Document;

private:
    // SaveToFile under the hourglass: the one way Save, Save As and Save as MIDI write the file.
    bool WriteFile(const std::string& path);
    void ShowDocumentName();
    bool Inited = false;
    bool CloseAgreed = false;
};
