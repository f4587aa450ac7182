// The page state machines of the start-up wizard and the transcription wizard, without windows. Each
// page change tells the view which page to show and which handler each button has (a button without
// a handler is disabled, Back and Next, or hidden, Finish and Cancel); a handler that ends the run
// sets the modal result through the view. The wizard windows are thin views over these classes.
//
// Modal results: 1 finished (OK), 2 cancelled, 3 back to the caller or a conversion error, 87 "show
// the transcription wizard again" (it ends the modal loop so that the program can open windows).
#pragma once

#include "foundation/AlgData.h"

#include <functional>
#include <string>

enum : int {
    WizardResultOk = 1,
    WizardResultCancel = 2,
    WizardResultBack = 3,
    WizardResultShowAgain = 87,
};

class IWizardView {
public:
    using THandler = std::function<void()>;
    virtual ~IWizardView() = default;
    // Shows the page's panel (hiding the others) and fills its text.
    virtual void ShowPage(int page) = 0;
    virtual void SetHandlers(THandler back, THandler next, THandler cancel, THandler finish) = 0;
    // Ends the modal loop with the result.
    virtual void SetModalResult(int result) = 0;
};

// ---------------------------------------------------------------------------------------------
// The start-up wizard: 1 welcome (choose an action), 2 and 4 the transcription wizard in normal and
// record mode (this wizard hidden behind it), 3 record, 6 real time.

enum class TStartupAction { None, Transcribe, Record, RealTime, ShowQuickStart, Close };

struct TStartupWizardServices {
    std::function<TStartupAction()> SelectedAction; // the checked radio button
    std::function<void(int helpContext)> ShowHelp;
    // Runs the transcription wizard (normal or record mode) and returns its result.
    std::function<int(bool recordMode)> RunTranscribeWizard;
    std::function<bool()> RecordAndOpenWave;
    std::function<void()> StartRealTimeRecognition;
    std::function<void()> HideWizard;
    // Shows this wizard again after the transcription wizard went back (at its place and height).
    std::function<void()> ShowWizardAgain;
};

class TStartupWizardPages {
public:
    static constexpr int QuickStartHelpContext = 10200;

    TStartupWizardPages(IWizardView& view, TStartupWizardServices services);

    void GoToPage(int page);
    void GoBack();
    int CurrentPage() const { return Current; }
    int BackPage() const { return Back; }

    TStartupWizardServices Services;

private:
    void ChooseAction();
    void Transcribe(bool recordMode);
    void Record();
    void StartRealTime();
    void Cancel();

    IWizardView& View;
    int Current = 0;
    int Back = 0;
};

// ---------------------------------------------------------------------------------------------
// The transcription wizard: 1 open file, 2 preset (then transcribe), 3 result (open the note
// editor?), 4 finish. It works on the program's recognition settings but puts back, on every close,
// the copy it took when it was shown.

struct TTranscribeWizardServices {
    std::function<std::string()> FileName;                         // the edit box's text
    std::function<void(const std::string& path)> OpenDocumentFile; // reports its own errors
    std::function<bool(const std::string& path)> IsFileShown;      // an open window shows the file
    std::function<bool()> IsAudioWindowOpen;
    std::function<void()> TranscribeWaveWindow; // throws on failure
    std::function<bool()> AutoOpenNoteEditor;   // the general option "Auto open Sarvel Editor"
    std::function<bool()> ShowNoteEditorChosen; // "Yes, start Sarvel Editor now" is checked
    std::function<void()> OpenNoteEditorForActiveMidiWindow;
    std::function<void()> RefreshEqualizer;
};

class TTranscribeWizardPages {
public:
    TTranscribeWizardPages(IWizardView& view, TTranscribeWizardServices services);

    // The caller's back handler (empty: Back is disabled where it would be used).
    void SetCallerBack(std::function<void()> back) { CallerBack = std::move(back); }
    // Starts a run: page 2 in record mode, else page 1.
    void Start(bool recordMode);

    void GoToPage(int page);
    void GoBack();
    int CurrentPage() const { return Current; }
    int BackPage() const { return Back; }
    bool IsRecordMode() const { return RecordMode; }

    // The window was shown: copy the program's recognition settings aside.
    void FormShow();
    // The window closed: put the copy back and refresh the equalizer window from it.
    void FormClose();

    TTranscribeWizardServices Services;

private:
    void Open();
    void Transcribe();
    void EditorChoice();

    IWizardView& View;
    std::function<void()> CallerBack;
    halgdat SavedSettings;
    bool RecordMode = false;
    int Current = 0;
    int Back = 0;
};
