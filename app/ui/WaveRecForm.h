// TWaveRecForm: the modal "Wave Recorder" dialog. A two-channel level meter while the input is
// monitored, the format (rate, channels, bits), and Record, Pause and Stop into a WAV file: a new
// temporary file "z_Rec<n>.wav" or a file chosen in a save dialog, as the general option "Record to
// Temporary Files" says. The letter R records or pauses whatever control has the focus. Done hands
// the recording over (modal result 5); Cancel, Esc and the close box end without one, deleting a
// temporary recording, while a file chosen in the save dialog keeps what was recorded into it (in
// place of an older file, as after Stop). At the session's end (SessionEnding) closing leaves
// everything on disk as a kill would, but whole: the take where it is written, a cut take where it
// is held, an older file as it is; no box is shown. When a failed
// write (a full disk, the file-size limit, the format's 4 GB) or a lost input device (its sound
// server stopped, it was unplugged) cuts a recording short, the take stays
// where it is and an older file as it was; a box says so, where the take is and what Done and Cancel
// (or closing) will do with it, and they then do exactly that: there Cancel leaves an older file as
// it was. A cut found only as Done, Cancel or the close box is pressed is told the same way, and the
// dialog stays for the answer. A take that cannot be prepared ("Prepare recording") leaves nothing
// made for it: no temporary file, no chosen file that was not there. An input device lost while only
// the meter runs stops the meter (Level unticked) and is told once; the next Record or Level starts
// capturing afresh.
//
// TWaveRecPlugin ("Wave Recorder") keeps the last format between runs of the program through the
// plug-in state store and runs the dialog; RecordAndOpenWave opens the recording as an audio
// document. The capture runs on the recorder's thread; the dialog reads its state, levels and data
// size on its 50 ms timer.
#pragma once

#include "app/WaveRecState.h"
#include "audio/WaveFileRecorder.h"
#include "foundation/HFile.h"
#include "foundation/Plugins.h"
#include "foundation/Ptr.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/DialogBases.h"

#include <QPointer>

#include <functional>
#include <span>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;
class TWinData;

// The modal result of Done with a recording.
constexpr int WaveRecResultKept = 5;

class TWaveRecForm : public TPlacedDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 10674;

    explicit TWaveRecForm(QWidget* parent = nullptr);
    ~TWaveRecForm() override;

    TWaveFileRecorder& GetRecorder() { return Recorder; }
    // The file being recorded (empty when none).
    const TPtr<hfile>& GetFile() const { return File; }
    bool IsMonitoring() const { return Monitoring; }
    bool HasResult() const { return Result; }

    // The format the controls show.
    unsigned SelectedRate() const;
    unsigned short SelectedChannels() const;
    unsigned short SelectedBits() const;

    // Hands the recording over: its path and whether it is a temporary file; the file then stays on
    // disk and the dialog forgets it.
    void TakeRecording(std::string& path, bool& temporary);

    QComboBox* SamplesPerSecCombo;
    QGroupBox* SamplesPerSecGBox;
    QGroupBox* ChannelsGroupBox;
    QRadioButton* StereoRB;
    QRadioButton* MonoRB;
    QGroupBox* BPSGroupBox;
    QRadioButton* RB16;
    QRadioButton* RB8;
    QGroupBox* RecDataGBox;
    QLabel* TimeL;
    QLabel* BytesL;
    QProgressBar* LeftPBar;
    QProgressBar* RightPBar;
    QCheckBox* MeterCBox;
    QPushButton* DoneBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QToolBar* ToolBar;
    QAction *doRecord, *doPause, *doStop, *doMixer;
    QTimer* Timer1;

public slots:
    void Timer1Timer();
    void DoneBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void MeterCBoxClick();
    void FormatControlClick();
    bool doPrepareExecute();
    void doRecordExecute();
    void doPauseExecute();
    void doStopExecute();
    void doMixerExecute();
    // The letter R: pauses while recording, records otherwise.
    void FormKeyPress();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    // Ends everything as a kill would leave it on disk, but whole (the session's end).
    void LeaveAsKilled();
    void Reset();
    void SwitchMeter(bool on, bool report);
    void UpdateControls();
    void ShowTimeAndBytes();
    void UpdateMeters();
    // Shows the recorder's last error text under the caption (nothing when it has none).
    void ReportError(const char* caption, int id);
    // Once per recording that failed (a write cut it short, or it could not take the file's place):
    // ends it and says so. True when the box told of a take cut short that now waits for the answer.
    bool ReportWriteFailure();
    // What the answers do with the take that a failed write cut short.
    TCutTakeAnswers CutAnswers() const;
    // Keeps or drops the cut take (nothing without one); a take that could not be kept as planned
    // is told with where it is.
    void AnswerCutTake(bool keep);

    TWaveFileRecorder Recorder;
    TPtr<hfile> File;
    bool Result = false;
    bool Monitoring = false;
    bool WriteFailureShown = false;
};

// The recorder plug-in: its state and the dialog it is attached to.
class TWaveRecPlugin : public TGenPlugin<TWaveRecState> {
public:
    TWaveRecPlugin() : TGenPlugin<TWaveRecState>("Wave Recorder") {}

    void StateToDialog() override;
    void DialogToState() override;
    TWaveRecState& GetRecState() { return FState; }
    // The dialog (not owned; forgotten when it is destroyed); none leaves StateToDialog and
    // DialogToState without effect.
    void Attach(TWaveRecForm* form) { Form = form; }
    TWaveRecForm* GetForm() const { return Form; }
    // StateToDialog, the dialog modally, DialogToState; the dialog's result (5: a recording).
    int Run();
    void GetRecording(std::string& path, bool& temporary);

private:
    QPointer<TWaveRecForm> Form;
};

// The one plug-in (made on first use, destroyed when the program ends).
TWaveRecPlugin& GetWaveRecPlugin();
// The application's recorder dialog, owned by the main window (centred on it); made on first use
// and again after the main window that owned it is gone.
TWaveRecForm& WaveRecForm();

// Opens an audio document in the audio window (set by the program; tests set fakes).
using TWaveDocumentOpener = std::function<void(const TPtr<TWinData>& document)>;
TWaveDocumentOpener SetWaveDocumentOpener(TWaveDocumentOpener opener);

// Runs the recorder; with a recording, opens it as an audio document (with its temporary flag) and
// its window. True when a recording was opened. Exceptions pass to the caller.
bool RecordAndOpenWave();

std::span<const TCaption> GetWaveRecFormCaptions();
void TranslateWaveRecForm(TWaveRecForm* form);
