// The modal progress window behind which every long task runs: a description, a progress bar, a
// comment line, Pause/Resume and Cancel. It polls the task every 50 ms; the worker never touches
// the window. While it exists, RunLongTask (foundation/LongTask.h) runs tasks on it. For the stages
// of a command of several (TLongTaskSequence) it stays shown from the first stage to the command's
// end, and an Esc or Cancel between two stages cancels the command. Only Cancel (or Esc) and the
// program's own closing of the window stop a task: minimising the window, or the main window with
// it, does not, and the window comes back when the main window does.
#pragma once

#include "foundation/ui/Captions.h"
#include "foundation/ui/DialogBases.h"

#include "foundation/LongTask.h"

#include <string>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TiLongOperationForm : public TPlacedDialog {
    Q_OBJECT

public:
    static constexpr int HelpContext = 10680;

    // Becomes the program's progress window (iLongOperationForm) until it is destroyed.
    explicit TiLongOperationForm(QWidget* parent = nullptr);
    ~TiLongOperationForm() override;

    // Runs the task behind the window, as RunLongTask describes. The title (shortened to 50
    // characters) becomes the caption, the description (shortened to 55) the top line, and the
    // comment the bottom line.
    void Execute(TLongTask& task, const std::string& title, const std::string& description, const std::string& comment);

    // Pause stops the task at its next check point; Resume lets it go on.
    void SetPaused(bool paused);
    bool IsPaused() const { return Paused; }
    // Cancels the task: a paused task runs on to its next check point, which stops it.
    void RequestCancel();
    // True while the worker of a paused run is actually standing still.
    bool IsWorkerHeld() const;

    QLabel* LDescription;
    QProgressBar* ProgressBar;
    QLabel* CommentLabel;
    QPushButton* PauseB;
    QPushButton* CancelBtn;
    QTimer* Timer1;

    void Timer1Timer();
    void PauseBClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormClose
    // Only the program's hiding ends a stage; a minimise hides the window for the window system alone.
    void hideEvent(QHideEvent* event) override;
    // Esc presses Cancel; the window itself closes only when the task has finished (and, in a
    // command of several stages, when the command has ended).
    void reject() override;

private:
    class TBackWithOwner;

    void RunModal(TLongTaskWorker& worker);
    // A stage of a command of several: the window shows until the command ends (EndSequence).
    void RunStage();
    void TakeInput();
    void EndSequence();

    TLongTaskWorker* Worker = nullptr;
    bool Paused = false;
    // The loop of a stage of a command of several stages (null otherwise).
    QEventLoop* StageLoop = nullptr;
    // Brings the window back with the window it belongs to while it is shown (null until first shown).
    TBackWithOwner* BackWithOwner = nullptr;
    TLongTaskRunner PreviousRunner;
    TLongTaskSequenceView PreviousSequenceView;
};

// The program's one progress window (null until the program has made it).
extern TiLongOperationForm* iLongOperationForm;

// The window's texts: caption "Processing...", "Cancel" and "Pause".
extern const std::span<const TCaption> LongOperationFormCaptions;
void TranslateLongOperationForm(TiLongOperationForm* form);
