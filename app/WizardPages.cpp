/*
 * Runs two wizards as page machines that reach their windows only through IWizardView. GoToPage
 * shows a page, replaces all four handlers and records the page GoBack returns to; the handlers
 * call the private steps, which change the page again or set a modal result. The start-up wizard
 * runs the transcription wizard through a service and reads its result to go back or to end. A
 * service may be left empty, and the code tests for that before calling it.
 */
#include "app/WizardPages.h"

#include "app/WizardHooks.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

#include <stdexcept>

#include <exception>

// ---------------------------------------------------------------------------------------------
// Start-up wizard

TStartupWizardPages::TStartupWizardPages(IWizardView& view, TStartupWizardServices services)
    : Services(std::move(services)), View(view)
{
}

void TStartupWizardPages::GoToPage(int page)
{
    switch (page) {
    case 1:
        View.ShowPage(1);
        // The handlers capture this, so the object must outlive the view's use of them.
        View.SetHandlers(
            {}, [this] { ChooseAction(); }, [this] { Cancel(); }, {});
        Back = 0;
        break;
    case 2:
    case 4:
        // The transcription wizard runs inside this set-up and ends it with a page change or a result.
        Transcribe(page == 4);
        // If the wizard came back, the nested GoToPage has already set Current and Back; going on
        // to the end would overwrite page 1 or 3 with 2 or 4.
        return;
    case 3:
        View.ShowPage(3);
        View.SetHandlers([this] { GoBack(); }, [this] { Record(); }, [this] { Cancel(); }, {});
        Back = 1;
        break;
    case 6:
        View.ShowPage(6);
        View.SetHandlers([this] { GoBack(); }, {}, {}, [this] { StartRealTime(); });
        Back = 1;
        break;
    default:
        break;
    }
    Current = page;
}

void TStartupWizardPages::GoBack()
{
    GoToPage(Back);
}

void TStartupWizardPages::Cancel()
{
    View.SetModalResult(WizardResultCancel);
}

void TStartupWizardPages::ChooseAction()
{
    // A missing selection service counts as None, which leaves the wizard on its page.
    switch (Services.SelectedAction ? Services.SelectedAction() : TStartupAction::None) {
    case TStartupAction::ShowQuickStart:
        if (Services.ShowHelp)
            Services.ShowHelp(QuickStartHelpContext);
        View.SetModalResult(WizardResultCancel);
        break;
    case TStartupAction::RealTime:
        GoToPage(6);
        break;
    case TStartupAction::Record:
        GoToPage(3);
        break;
    case TStartupAction::Transcribe:
        GoToPage(2);
        break;
    case TStartupAction::Close:
        View.SetModalResult(WizardResultCancel);
        break;
    case TStartupAction::None:
        break;
    }
}

void TStartupWizardPages::Transcribe(bool recordMode)
{
    if (Services.HideWizard)
        Services.HideWizard();
    // Without a runner the result is WizardResultBack, so the user lands on page 3 in record mode
    // and on page 1 otherwise.
    const int result = Services.RunTranscribeWizard ? Services.RunTranscribeWizard(recordMode) : WizardResultBack;
    if (result == WizardResultBack) {
        if (Services.ShowWizardAgain)
            Services.ShowWizardAgain();
        GoToPage(recordMode ? 3 : 1);
    } else
        View.SetModalResult(result);
}

void TStartupWizardPages::Record()
{
    // Page 4 runs the transcription wizard in record mode at once; when no recording was opened,
    // the wizard stays on page 3.
    if (Services.RecordAndOpenWave && Services.RecordAndOpenWave())
        GoToPage(4);
}

void TStartupWizardPages::StartRealTime()
{
    if (Services.HideWizard)
        Services.HideWizard();
    if (Services.StartRealTimeRecognition)
        Services.StartRealTimeRecognition();
    View.SetModalResult(WizardResultOk);
}

// ---------------------------------------------------------------------------------------------
// Transcription wizard

TTranscribeWizardPages::TTranscribeWizardPages(IWizardView& view, TTranscribeWizardServices services)
    : Services(std::move(services)), View(view)
{
}

void TTranscribeWizardPages::Start(bool recordMode)
{
    // Set before the page change, because page 2 picks its Back handler from RecordMode.
    RecordMode = recordMode;
    GoToPage(recordMode ? 2 : 1);
}

void TTranscribeWizardPages::GoToPage(int page)
{
    const auto cancel = [this] { View.SetModalResult(WizardResultCancel); };
    switch (page) {
    case 1:
        View.ShowPage(1);
        View.SetHandlers(CallerBack, [this] { Open(); }, cancel, {});
        Back = 0;
        break;
    case 2:
        View.ShowPage(2);
        // In record mode page 2 is the first page, so Back leaves through CallerBack; otherwise it
        // returns to page 1.
        View.SetHandlers(
            RecordMode ? CallerBack : [this] { GoBack(); }, [this] { Transcribe(); }, cancel, {});
        Back = RecordMode ? 0 : 1;
        break;
    case 3:
        View.ShowPage(3);
        View.SetHandlers([this] { GoBack(); }, [this] { EditorChoice(); }, cancel, {});
        Back = 2;
        break;
    case 4:
        View.ShowPage(4);
        View.SetHandlers([this] { GoBack(); }, {}, {}, [this] { View.SetModalResult(WizardResultOk); });
        Back = 3;
        break;
    default:
        break;
    }
    Current = page;
}

void TTranscribeWizardPages::GoBack()
{
    GoToPage(Back);
}

void TTranscribeWizardPages::Open()
{
    const std::string path = Services.FileName ? Services.FileName() : std::string();
    if (Services.OpenDocumentFile)
        Services.OpenDocumentFile(path);
    // The result is set even when the file is not shown; the wizard then stays on page 1. When it
    // is shown, page 2 is set up for the next showing.
    View.SetModalResult(WizardResultShowAgain);
    if (Services.IsFileShown && Services.IsFileShown(path))
        GoToPage(2);
}

void TTranscribeWizardPages::Transcribe()
{
    // Without an audio window there is nothing to transcribe (a MIDI or note-editor file may have
    // been opened on the first page): say so and let the user choose an audio file.
    if (!Services.IsAudioWindowOpen || !Services.IsAudioWindowOpen()) {
        ShowErrorBox(TranslateText("Transcribe Wizard", 874),
                     TranslateText("There is no audio window to transcribe. Please open an audio file first.", 10393));
        GoToPage(1);
        return;
    }
    const char* caption = TranslateText("Error in conversion process", 10396);
    try {
        // Thrown here so that a missing hook takes the same path as a failed conversion: an error
        // box, then WizardResultBack.
        if (!Services.TranscribeWaveWindow)
            throw std::runtime_error(ConversionUnavailableText());
        Services.TranscribeWaveWindow();
        // With the automatic option on, the question on page 3 is skipped, though Back on page 4
        // still leads there.
        GoToPage(Services.AutoOpenNoteEditor && Services.AutoOpenNoteEditor() ? 4 : 3);
        View.SetModalResult(WizardResultShowAgain);
    } catch (const std::exception& error) {
        ShowExceptionBox(caption, error);
        View.SetModalResult(WizardResultBack);
    } catch (...) {
        ShowUnknownError(caption);
        View.SetModalResult(WizardResultBack);
    }
}

void TTranscribeWizardPages::EditorChoice()
{
    // Page 4 follows whether or not an editor was asked for.
    if (Services.ShowNoteEditorChosen && Services.ShowNoteEditorChosen() && Services.OpenNoteEditorForActiveMidiWindow)
        Services.OpenNoteEditorForActiveMidiWindow();
    GoToPage(4);
}

void TTranscribeWizardPages::FormShow()
{
    // A copy by value, so later changes to the live settings do not alter it.
    SavedSettings = *GetAlgData();
}

// Needs an earlier FormShow, or SavedSettings would overwrite the live settings with contents
// never copied from them. The restore comes before the refresh, so that the equalizer is refreshed
// from the restored values.
void TTranscribeWizardPages::FormClose()
{
    *GetAlgData() = SavedSettings;
    if (Services.RefreshEqualizer)
        Services.RefreshEqualizer();
}
