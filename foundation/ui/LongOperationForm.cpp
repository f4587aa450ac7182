#include "foundation/ui/LongOperationForm.h"

#include "foundation/Msgs.h"
#include "foundation/System.h"
#include "foundation/ui/WindowOwner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TiLongOperationForm* iLongOperationForm = nullptr;

namespace {

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* MakeLine(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(406, 24);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Whether `window` is a window the progress window belongs to: its parent's window, or one that
// window belongs to in turn (the main window under a dialog that asked for the task).
bool IsOwnerOf(const QWidget* window, const QWidget* form)
{
    for (const QWidget* owner = form->parentWidget(); owner; owner = owner->window()->parentWidget())
        if (owner->window() == window)
            return true;
    return false;
}

constexpr TCaption LongOperationFormTable[] = {
    {"", TCaptionKind::Caption, 943, "Processing..."},
    {"CancelBtn", TCaptionKind::Caption, 30, "Cancel"},
    {"PauseB", TCaptionKind::Caption, 53, "Pause"},
};

} // namespace

const std::span<const TCaption> LongOperationFormCaptions(LongOperationFormTable);

void TranslateLongOperationForm(TiLongOperationForm* form)
{
    ApplyCaptions(form, LongOperationFormCaptions);
}

TiLongOperationForm::TiLongOperationForm(QWidget* parent)
    // A dialog's frame of a fixed size with a title and no buttons: a window manager that keeps its
    // minimise and close buttons on every window lets the window be minimised (the task runs on) and
    // asks to close it (refused while the task runs).
    : TPlacedDialog(parent,
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("iLongOperationForm");
    setModal(true);
    setCursor(Qt::WaitCursor);
    setProperty("helpContext", HelpContext);

    LDescription = MakeLine(this, "LDescription");
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedSize(384, 24);
    CommentLabel = MakeLine(this, "CommentLabel");
    PauseB = new QPushButton(this);
    PauseB->setObjectName("PauseB");
    PauseB->setAutoDefault(false);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(50);

    auto* lines = new QVBoxLayout;
    lines->addWidget(LDescription);
    lines->addWidget(ProgressBar, 0, Qt::AlignHCenter);
    lines->addWidget(CommentLabel);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(PauseB);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* layout = new QGridLayout(this);
    layout->addLayout(lines, 0, 0);
    layout->addLayout(buttons, 0, 1);
    KeepFixedSize(this, QSize(515, 128));

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(PauseB, &QPushButton::clicked, this, [this] { PauseBClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    TranslateLongOperationForm(this);

    iLongOperationForm = this;
    PreviousRunner =
        SetLongTaskRunner([this](TLongTask& task, const std::string& title, const std::string& description,
                                 const std::string& comment) { Execute(task, title, description, comment); });
    PreviousSequenceView = SetLongTaskSequenceView({[this] { TakeInput(); }, [this] { EndSequence(); }});
}

TiLongOperationForm::~TiLongOperationForm()
{
    if (iLongOperationForm == this) {
        iLongOperationForm = nullptr;
        SetLongTaskRunner(std::move(PreviousRunner));
        SetLongTaskSequenceView(std::move(PreviousSequenceView));
    }
}

void TiLongOperationForm::Execute(TLongTask& task, const std::string& title, const std::string& description,
                                  const std::string& comment)
{
    // A window belongs to the interface thread; a task started elsewhere runs without one.
    if (QThread::currentThread() != thread()) {
        ExecuteLongTask(task, [](TLongTaskWorker&) {});
        return;
    }
    ExecuteLongTask(task, [&](TLongTaskWorker& worker) {
        // Set up only once the run is ours: a refused second run leaves the window alone.
        setWindowTitle(Q(CompactPath(title, 50)));
        LDescription->setText(Q(CompactPath(description, 55)));
        CommentLabel->setText(Q(comment));
        Paused = false;
        PauseB->setText(QString::fromUtf8(TranslateText("Pause", 10157)));
        // The bar starts at 0 and keeps its last maximum until the task reports its own.
        ProgressBar->setValue(0);
        RunModal(worker);
    });
}

// While the progress window is shown and minimised: once a window it belongs to comes back (the
// user restores the main window, or brings it to the front), the progress window comes back with it,
// in front and with the keyboard. A window manager that minimises a window with its dialogs brings
// them back together; one that lets the dialog go alone leaves it to this.
class TiLongOperationForm::TBackWithOwner : public QObject {
public:
    explicit TBackWithOwner(TiLongOperationForm* form) : QObject(form), Form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::WindowStateChange && type != QEvent::Show && type != QEvent::WindowActivate) ||
            watched == Form || !watched->isWidgetType() || !Form->isVisible() || !Form->isMinimized())
            return false;
        const auto* window = static_cast<const QWidget*>(watched);
        if (window->isWindow() && !window->isMinimized() && IsOwnerOf(window, Form))
            QMetaObject::invokeMethod(
                Form,
                [form = Form] {
                    if (form->isVisible() && form->isMinimized())
                        ShowAsAsked(form);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    TiLongOperationForm* Form;
};

void TiLongOperationForm::RunModal(TLongTaskWorker& worker)
{
    Worker = &worker;
    CancelBtn->setEnabled(true);
    Timer1->start();
    // A window hidden while it was minimised (its task ended meanwhile) would come up so.
    if (!isVisible() && isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (IsLongTaskSequenceRunning())
        RunStage();
    else
        exec();
    Timer1->stop();
    // The modal loop may end without the task (the application is quitting): stop it.
    if (!worker.IsFinished()) {
        worker.RequestCancel();
        worker.SetPaused(false);
    }
    Worker = nullptr;
}

void TiLongOperationForm::RunStage()
{
    // Shown (modal, as exec shows it) at the first stage and kept until the command ends: a key
    // pressed while the interface thread is between two stages waits for this window and reaches it.
    if (!isVisible())
        show();
    QEventLoop loop;
    StageLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    StageLoop = nullptr;
}

void TiLongOperationForm::TakeInput()
{
    if (QThread::currentThread() == thread() && isVisible())
        QCoreApplication::processEvents();
}

void TiLongOperationForm::EndSequence()
{
    if (QThread::currentThread() == thread() && !Worker && isVisible())
        hide();
}

void TiLongOperationForm::SetPaused(bool paused)
{
    Paused = paused;
    if (Worker)
        Worker->SetPaused(paused);
    PauseB->setText(paused ? QString::fromUtf8(TranslateText("Resume", 10156))
                           : QString::fromUtf8(TranslateText("Pause", 10157)));
}

void TiLongOperationForm::RequestCancel()
{
    if (Worker)
        Worker->RequestCancel();
    else
        CancelLongTaskSequence(); // between two stages of a command
    CancelBtn->setEnabled(false);
}

bool TiLongOperationForm::IsWorkerHeld() const
{
    return Worker && Worker->IsHeld();
}

void TiLongOperationForm::Timer1Timer()
{
    if (!Worker)
        return;
    TLongTask& task = Worker->GetTask();
    if (task.HasProgress()) {
        const int maximum = task.GetMax();
        ProgressBar->setMaximum(maximum);
        ProgressBar->setValue(std::clamp(task.GetPosition(), ProgressBar->minimum(), ProgressBar->maximum()));
    }
    if (Worker->IsFinished()) {
        Timer1->stop();
        if (StageLoop)
            StageLoop->quit(); // the window stays for the command's next stage
        else
            accept();
        return;
    }
    std::string comment;
    if (Worker->TakeComment(comment))
        CommentLabel->setText(Q(comment));
}

void TiLongOperationForm::PauseBClick()
{
    SetPaused(!Paused);
}

void TiLongOperationForm::CancelBtnClick()
{
    RequestCancel();
}

void TiLongOperationForm::showEvent(QShowEvent* event)
{
    // The window system's bringing the window back (from the task bar) is no new showing.
    if (!event->spontaneous()) {
        CancelBtn->setEnabled(true);
        if (!BackWithOwner)
            BackWithOwner = new TBackWithOwner(this);
        qApp->installEventFilter(BackWithOwner);
    }
    QDialog::showEvent(event);
}

void TiLongOperationForm::closeEvent(QCloseEvent* event)
{
    if (Worker && !Worker->IsFinished()) {
        event->ignore();
        return;
    }
    Timer1->stop();
    QDialog::closeEvent(event);
}

void TiLongOperationForm::hideEvent(QHideEvent* event)
{
    // Hidden by the program (the session's end closes every modal window): the stage's loop ends as
    // exec would. Minimised (alone or with the main window), put on another desktop or let go by a
    // window manager that restarts, the window is hidden only in the window system's view, as exec's
    // loop goes on too: the task runs on, and the window comes back with the main window.
    if (!event->spontaneous()) {
        if (StageLoop)
            StageLoop->quit();
        if (BackWithOwner)
            qApp->removeEventFilter(BackWithOwner);
    }
    QDialog::hideEvent(event);
}

void TiLongOperationForm::reject()
{
    // In a command of several stages an Esc cancels the command, also once a stage's task has
    // ended and between two stages.
    if ((Worker && !Worker->IsFinished()) || IsLongTaskSequenceRunning()) {
        if (CancelBtn->isEnabled())
            CancelBtnClick();
        return;
    }
    QDialog::reject();
}
