// The quit and the end of the desktop session with changed documents of every kind open: the quit asks
// about every document before it closes any, so that a Cancel at any question keeps every window with
// its changes; the session manager's request asks as the quit does but closes nothing, and cancels the
// session's end on Cancel; SIGTERM, SIGHUP, SIGINT and the session manager's end of the session end
// the program's own run without questions, from every window and every loop, with its settings
// written and every file (a recording too) left as a kill would leave it; and a lost session manager
// does not end the program.
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/SessionEnd.h"
#include "app/ui/StartupWizard.h"
#include "app/ui/TranscriptionWizard.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "foundation/HFile.h"
#include "foundation/LongTask.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/MessageBoxes.h"
#include "model/MidData.h"
#include "platform/BoundedServerAccess.h"
#include "platform/VirtualWaveDevices.h"
#include "realtime/ui/FormRealTime.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/WaveBounds.h"
#include "tests/support/WindowSystem.h"

#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSessionManager>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <X11/ICE/ICElib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace zarn::test;

const std::string MainWindowKey = std::string(TRegistry::ProgramKey) + "\\Main Window";

bool MainWindowSettingsWritten()
{
    TRegistry registry;
    const bool found = registry.OpenKey(MainWindowKey, false) && registry.ValueExists("Placement");
    registry.CloseKey();
    return found;
}

// A note-editor file of two notes.
void WriteNoteFile(const std::string& path)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(0, 11025, 36, -624, 0, 0, 1);
    notes->AddNote(11025, 22050, 40, -624, 0, 0, 1);
    CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take")->SaveToFile(path);
}

// The document windows of the main window, front first.
std::vector<TMDIChild*> DocumentWindows(TMainForm& form)
{
    std::vector<TMDIChild*> windows;
    const QList<QMdiSubWindow*> subs = form.GetMdiArea()->subWindowList(QMdiArea::StackingOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* window = qobject_cast<TMDIChild*>((*it)->widget()))
            windows.push_back(window);
    return windows;
}

class Quit : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramAsStarted();
        GetMidiWindowServices() = TMidiWindowServices();
        SetTempFolder(files.path().string());
    }
    void TearDown() override
    {
        SetBoxesUnanswerable(false);
        GetMidiWindowServices() = TMidiWindowServices();
        ShellTest::TearDown();
        SetTempFolder("");
    }

    // A note-editor file, opened and changed.
    void OpenChangedNoteFile(const std::string& name)
    {
        const std::string path = files.file(name);
        WriteNoteFile(path);
        Kept[path] = ReadFileBytes(path);
        OpenDocumentFile(path);
        Settle();
        TMDIChild* window = form->GetActiveDocumentWindow();
        ASSERT_NE(qobject_cast<TNoteEditorChild*>(window), nullptr);
        TMDIChild::GetDocument(window)->MarkUnsaved();
    }
    // A MIDI file, opened and transposed.
    void OpenTransposedMidiFile(const std::string& name)
    {
        auto data = TPtr<TMidData>::New();
        data->Notes->AddNote(0, 11025, 60, 0, 3, 1, 1);
        data->Notes->AddNote(11025, 22050, 64, 0, 3, 1, 1);
        const std::string path = files.file(name);
        data->SaveToFile(path);
        Kept[path] = ReadFileBytes(path);
        OpenDocumentFile(path);
        Settle();
        auto* window = qobject_cast<TMIDIChild*>(form->GetActiveDocumentWindow());
        ASSERT_NE(window, nullptr);
        GetMidiWindowServices().ExecuteTransposeDialog = [](int& value) {
            value = -2;
            return true;
        };
        window->doTranspose->trigger();
        ASSERT_FALSE(TMDIChild::GetDocument(window)->Saved);
    }
    // A recording not yet saved: its audio is in a temporary file, removed with the document.
    void OpenRecording()
    {
        Recording = files.file("z_Rec1.wav");
        WriteFileBytes(Recording, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 22050, 440))));
        TPtr<TWavData> document;
        TWavData::Open(Recording, document, true);
        ASSERT_NE(OpenWaveDocument(document), nullptr);
        Settle();
    }
    void Open(char kind, int index)
    {
        switch (kind) {
        case 'n':
            OpenChangedNoteFile("song" + std::to_string(index) + ".zne");
            break;
        case 'm':
            OpenTransposedMidiFile("song" + std::to_string(index) + ".mid");
            break;
        case 'r':
            OpenRecording();
            break;
        }
    }
    // No window has closed and every document keeps its changes; the files are as they were.
    void ExpectEverythingKept(const std::vector<QPointer<TMDIChild>>& windows)
    {
        ASSERT_EQ(DocumentWindows(*form).size(), windows.size());
        for (const QPointer<TMDIChild>& window : windows) {
            ASSERT_FALSE(window.isNull());
            EXPECT_FALSE(TMDIChild::GetDocument(window)->Saved) << window->windowTitle().toStdString();
        }
        ExpectFilesKept();
        if (!Recording.empty()) {
            EXPECT_TRUE(std::filesystem::exists(Recording)) << "the recording's audio";
        }
    }
    void ExpectFilesKept()
    {
        for (const auto& [path, bytes] : Kept)
            EXPECT_TRUE(ReadFileBytes(path) == bytes) << path;
    }
    // The save questions asked, from the one numbered `from` on.
    std::vector<std::string> Questions(std::size_t from = 0) const
    {
        std::vector<std::string> asked;
        for (const TMessageBox& box : boxes.Shown)
            if (box.Text.starts_with("Save "))
                asked.push_back(box.Text);
        asked.erase(asked.begin(), asked.begin() + std::ptrdiff_t(std::min(from, asked.size())));
        return asked;
    }

    TempDir files;
    std::map<std::string, std::vector<unsigned char>> Kept;
    std::string Recording;
};

// Two note files, and a note file, a transposed MIDI file and a recording: the quit's Cancel at the
// first, a middle and the last question (after No or Yes at those before it) keeps every window with
// its changes and removes nothing; the next quit asks about every document again, and its No to each
// closes them all unsaved.
TEST_F(Quit, ACancelAtAnyQuestionKeepsEveryWindowAsItWas)
{
    struct TCase {
        const char* Kinds;   // n: note file, m: MIDI file after Transpose, r: recording
        const char* Answers; // N: No, C: Cancel
    };
    for (const TCase& step : {TCase{"nn", "C"}, TCase{"nn", "NC"}, TCase{"nmr", "C"}, TCase{"nmr", "NC"},
                              TCase{"nmr", "NNC"}, TCase{"rmn", "NNC"}, TCase{"mrn", "NC"}}) {
        SCOPED_TRACE(std::string(step.Kinds) + " answered " + step.Answers);
        Kept.clear();
        Recording.clear();
        boxes.Shown.clear();
        Start();
        const std::string kinds = step.Kinds;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            Open(kinds[i], int(i));
        std::vector<QPointer<TMDIChild>> windows;
        for (TMDIChild* window : DocumentWindows(*form))
            windows.emplace_back(window);
        ASSERT_EQ(windows.size(), kinds.size());

        for (const char* answer = step.Answers; *answer; ++answer)
            boxes.Answer(*answer == 'N' ? mrNo : mrCancel);
        EXPECT_FALSE(Exit()) << "the program stays";
        EXPECT_EQ(Questions().size(), std::strlen(step.Answers)) << boxes.Transcript();
        ExpectEverythingKept(windows);
        const std::vector<std::string> first = Questions();

        // Every document is asked about again, in the same order.
        for (std::size_t i = 0; i < kinds.size(); ++i)
            boxes.Answer(mrNo);
        EXPECT_TRUE(Exit());
        const std::vector<std::string> second = Questions(first.size());
        ASSERT_EQ(second.size(), kinds.size()) << boxes.Transcript();
        EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
        ExpectFilesKept();
        if (!Recording.empty()) {
            EXPECT_FALSE(std::filesystem::exists(Recording)) << "the recording is discarded with the quit";
        }
    }
}

// A Yes before the Cancel saves that document, which stays open, saved; the others keep their changes.
TEST_F(Quit, AYesBeforeTheCancelSavesAndKeepsTheWindow)
{
    Start();
    OpenChangedNoteFile("a.zne");
    OpenChangedNoteFile("b.zne");
    const std::vector<TMDIChild*> windows = DocumentWindows(*form);
    boxes.Answer(mrYes);
    boxes.Answer(mrCancel);
    EXPECT_FALSE(Exit());
    ASSERT_EQ(DocumentWindows(*form), windows);
    EXPECT_TRUE(TMDIChild::GetDocument(windows[0])->Saved);
    EXPECT_FALSE(TMDIChild::GetDocument(windows[1])->Saved);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
    EXPECT_EQ(Questions().size(), 3u) << "the saved document is not asked about again";
}

// A quit asked for while the interface thread waits for a sound server that is held (Play in an audio window): the key
// or the click on the main window's close button waits in the queue meanwhile, and the box about the server that
// follows the wait takes neither. The quit comes once the box is answered, as the quit does (a Cancel at its question
// keeps everything); any other key pressed then is dropped, neither answering the box nor quitting.
TEST_F(Quit, AQuitAskedForWhileASoundServerIsWaitedForComesAfterTheBox)
{
    TVirtualWaveScope wave;
    TWaveBoundsScope bounds(300);
    Start();
    OpenRecording();
    ASSERT_NE(GetWaveWindow(), nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWindow* window = form->windowHandle();
    // Ctrl+Q as the window system delivers it while the loop runs: the quit asks its question.
    UserClicksKeyLater(window, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
    boxes.Answer(mrCancel);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Questions().size() == 1; })) << boxes.Transcript();

    struct TCase {
        const char* name;
        std::function<void()> input;
        bool quits;
    };
    const TCase cases[] = {
        {"Ctrl+Q", [window] { UserClicksKeyLater(window, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11")); },
         true},
        {"the close button", [window] { UserClosesLater(window); }, true},
        {"Q", [window] { UserClicksKeyLater(window, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")); }, false},
        {"Enter", [window] { UserClicksKeyLater(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); },
         false},
        {"Esc", [window] { UserClicksKeyLater(window, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")); },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t asked = Questions().size();
        const unsigned waiting = GetWaveAccessesWaiting();
        wave->Hold();
        std::thread user([&wave, &c] {
            while (wave->BlockedOpens() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            c.input();
        });
        std::vector<QString> shown;
        {
            TQtMessageBoxes realBoxes(form.get());
            auto arranged = ArrangeModal("QMessageBox");
            QTimer answer;
            answer.setInterval(5);
            QObject::connect(&answer, &QTimer::timeout, [&shown] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                shown.push_back(box->text());
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                (ok ? ok : box->button(QMessageBox::Cancel))->click();
            });
            answer.start();
            GetWaveWindow()->doPlayAll->trigger();
        }
        user.join();
        wave->Answer();
        ASSERT_EQ(shown.size(), 1u) << shown.back().toStdString();
        EXPECT_EQ(shown[0].toStdString(),
                  "The wave output device stopped answering: its sound server does not respond.");
        if (c.quits) {
            boxes.Answer(mrCancel);
            EXPECT_TRUE(ProcessEventsUntil([&] { return Questions().size() == asked + 1; })) << boxes.Transcript();
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
        Settle();
        EXPECT_EQ(Questions().size(), asked + (c.quits ? 1 : 0)) << boxes.Transcript();
        EXPECT_TRUE(form->isVisible());
        ASSERT_NE(GetWaveWindow(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(Recording));
    }
}

// The user while a real box is up: Esc, or a click on one of its buttons, as the window system delivers it.
enum class TAnswer { Esc, ClickYes };

void UserAnswers(QMessageBox* box, TAnswer answer)
{
    if (answer == TAnswer::Esc)
        UserClicksKeyLater(box->windowHandle(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    else
        UserClicksLater(box->button(QMessageBox::Yes));
}

// A question that a timer or a queued call asks while the input of a wait for a held sound server is taken, before
// the box about that server: the user's first Esc or click answers it. Then the box about the server comes.
TEST_F(Quit, AQuestionAskedWhileTheInputOfAWaitIsTakenTakesTheUsersAnswer)
{
    TVirtualWaveScope wave;
    TWaveBoundsScope bounds(300);
    Start();
    OpenRecording();
    ASSERT_NE(GetWaveWindow(), nullptr);
    const std::string question = "Go on?";
    struct TCase {
        const char* name;
        bool timer; // a timer asks; otherwise a queued call
        TAnswer answer;
        int expected;
    };
    for (const TCase& c : {TCase{"a queued call, Esc", false, TAnswer::Esc, mrNo},
                           TCase{"a queued call, a click on Yes", false, TAnswer::ClickYes, mrYes},
                           TCase{"a timer, Esc", true, TAnswer::Esc, mrNo},
                           TCase{"a timer, a click on Yes", true, TAnswer::ClickYes, mrYes}}) {
        SCOPED_TRACE(c.name);
        const unsigned waiting = GetWaveAccessesWaiting();
        int answered = mrNone;
        int tries = 0;
        std::vector<QString> shown;
        {
            TQtMessageBoxes realBoxes(form.get());
            auto arranged = ArrangeModal("QMessageBox");
            const auto ask = [&] { answered = ShowQuestionBox("Question", question); };
            if (c.timer)
                QTimer::singleShot(1, qApp, ask);
            else
                QMetaObject::invokeMethod(qApp, ask, Qt::QueuedConnection);
            // The user answers the question; the box about the server is clicked away. A question that takes no
            // input is answered by the program after three tries, so that the test ends.
            QTimer user;
            user.setInterval(20);
            QObject::connect(&user, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                if (box->text().toStdString() != question) {
                    shown.push_back(box->text());
                    box->button(QMessageBox::Ok)->click();
                } else if (tries < 3) {
                    ++tries;
                    UserAnswers(box, c.answer);
                } else {
                    box->button(QMessageBox::No)->click();
                }
            });
            user.start();
            wave->Hold();
            GetWaveWindow()->doPlayAll->trigger();
        }
        wave->Answer();
        EXPECT_EQ(tries, 1);
        EXPECT_EQ(answered, c.expected);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].toStdString(),
                  "The wave output device stopped answering: its sound server does not respond.");
        ASSERT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
        Settle();
    }
    EXPECT_TRUE(Questions().empty()) << boxes.Transcript();
}

// A wait for a slow sound server that answered (Play waits a moment, then plays), then, with the program running
// again, Ctrl+Q twice in a row: the quit asks its question once, and its Cancel keeps the program. The input after the
// wait is the user's: the question takes nothing of it as asked during a wait.
TEST_F(Quit, AWaitThatEndedLeavesTheInputAfterItAlone)
{
    TVirtualWaveScope wave;
    TWaveBoundsScope bounds(3000);
    Start();
    OpenRecording();
    ASSERT_NE(GetWaveWindow(), nullptr);
    wave->Hold();
    std::thread server([&wave] {
        while (wave->BlockedOpens() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wave->Answer();
    });
    GetWaveWindow()->doPlayAll->trigger();
    server.join();
    GetWaveWindow()->doStop->trigger();
    Settle();

    std::vector<QString> shown;
    {
        TQtMessageBoxes realBoxes(form.get());
        auto arranged = ArrangeModal("QMessageBox");
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            shown.push_back(box->text());
            box->button(QMessageBox::Cancel)->click();
        });
        user.start();
        QWindow* window = form->windowHandle();
        UserClicksKeyLater(window, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
        UserClicksKeyLater(window, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !shown.empty() && !QApplication::activeModalWidget(); }));
        Settle();
        Settle();
    }
    ASSERT_EQ(shown.size(), 1u) << shown.back().toStdString();
    EXPECT_TRUE(shown[0].startsWith("Save ")) << shown[0].toStdString();
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(GetWaveWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(Recording));
}

// Ctrl+T, both options on, the sound server held: the Real-time window shows after the lookup of its input device
// was given up, with no box. Ctrl+Q or the main window's close button pressed meanwhile comes after the wait: the
// window goes again and the quit asks its question (a Cancel keeps everything).
TEST_F(Quit, AQuitAskedForWhileTheRealTimeWindowOpensComesAfterTheWait)
{
    TVirtualWaveScope wave;
    TWaveBoundsScope bounds(300);
    Start();
    OpenRecording();
    GetRealTimePlugin().GetRealTimeState() = TRealTimeState{}; // both options on
    QWindow* window = form->windowHandle();
    struct TCase {
        const char* name;
        std::function<void()> input;
    };
    const TCase cases[] = {
        {"Ctrl+Q", [window] { UserClicksKeyLater(window, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11")); }},
        {"the close button", [window] { UserClosesLater(window); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t asked = Questions().size();
        const unsigned waiting = GetWaveAccessesWaiting();
        wave->Hold();
        std::thread user([&wave, &c] {
            while (wave->BlockedOpens() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            c.input();
        });
        boxes.Answer(mrCancel);
        bool stayed = false;
        {
            auto arranged = ArrangeModal("FormRealTime");
            // A window the quit does not reach would stay: it is closed, so that the test ends.
            QTimer late;
            late.setSingleShot(true);
            QObject::connect(&late, &QTimer::timeout, [&stayed] {
                if (auto* shown = qobject_cast<TFormRealTime*>(QApplication::activeModalWidget())) {
                    stayed = true;
                    shown->reject();
                }
            });
            late.start(10000);
            form->doStartRealtime->trigger();
        }
        user.join();
        wave->Answer();
        EXPECT_FALSE(stayed);
        EXPECT_TRUE(ProcessEventsUntil([&] { return Questions().size() == asked + 1; })) << boxes.Transcript();
        ASSERT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
        Settle();
        EXPECT_EQ(Questions().size(), asked + 1) << boxes.Transcript();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(std::filesystem::exists(Recording));
        // What the user chose stays chosen.
        EXPECT_TRUE(GetRealTimePlugin().GetRealTimeState().RecognizeNow);
        EXPECT_TRUE(GetRealTimePlugin().GetRealTimeState().PlayMidi);
    }
}

// A call queued before the Real-time window opens after a wait for a held server runs in the window's own loop: one
// that closes the window ends the opening. Run while the window was still showing, it would leave the window's loop
// running for good with nothing shown (the test then runs out of its time).
TEST_F(Quit, ACallQueuedBeforeAWindowThatEndsAWaitRunsInItsLoop)
{
    TVirtualWaveScope wave;
    TWaveBoundsScope bounds(300);
    Start();
    GetRealTimePlugin().GetRealTimeState() = TRealTimeState{}; // both options on
    const unsigned waiting = GetWaveAccessesWaiting();
    wave->Hold();
    bool closed = false;
    {
        auto arranged = ArrangeModal("FormRealTime");
        QMetaObject::invokeMethod(
            qApp,
            [&closed] {
                if (auto* shown = qobject_cast<TFormRealTime*>(QApplication::activeModalWidget())) {
                    closed = true;
                    shown->reject();
                }
            },
            Qt::QueuedConnection);
        form->doStartRealtime->trigger();
    }
    wave->Answer();
    EXPECT_TRUE(closed);
    ASSERT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
    Settle();
}

// Stands in for the session manager.
struct TFakeSessionRequest : ISessionSaveRequest {
    bool AllowsInteraction() override
    {
        ++Asked;
        return Interaction;
    }
    void Cancel() override { ++Cancelled; }
    bool Lost() const override { return Gone; }
    bool Interaction = true;
    bool Gone = false;
    int Asked = 0;
    int Cancelled = 0;
};

// The session manager's request to save, at a checkpoint or before the session ends: nothing closes.
// Without leave to talk to the user no question, and the settings are written. With it, the quit's
// questions: No leaves the document unsaved and its file as it was, a Cancel stops the questions and
// cancels the session's end, Yes saves; the next request asks about what is still unsaved.
TEST_F(Quit, TheSessionManagersRequestAsksAndClosesNothing)
{
    Start();
    OpenRecording();
    OpenTransposedMidiFile("b.mid");
    OpenChangedNoteFile("a.zne");
    std::vector<QPointer<TMDIChild>> windows;
    for (TMDIChild* window : DocumentWindows(*form))
        windows.emplace_back(window);
    ASSERT_EQ(windows.size(), 3u);

    TFakeSessionRequest request;
    request.Interaction = false;
    ASSERT_FALSE(MainWindowSettingsWritten());
    AnswerSessionSave(*form, request);
    EXPECT_EQ(request.Cancelled, 0);
    EXPECT_TRUE(Questions().empty()) << boxes.Transcript();
    EXPECT_TRUE(form->isVisible());
    ExpectEverythingKept(windows);
    EXPECT_TRUE(MainWindowSettingsWritten());
    EXPECT_FALSE(BoxesUnanswerable());

    // Without a change to ask about, the leave to ask is not asked for: the manager would hold up the
    // session's end for it.
    {
        std::vector<bool> saved;
        for (const QPointer<TMDIChild>& window : windows) {
            saved.push_back(TMDIChild::GetDocument(window)->Saved);
            TMDIChild::GetDocument(window)->Saved = true;
        }
        TFakeSessionRequest unchanged;
        AnswerSessionSave(*form, unchanged);
        EXPECT_EQ(unchanged.Asked, 0);
        EXPECT_TRUE(Questions().empty()) << boxes.Transcript();
        for (std::size_t i = 0; i < windows.size(); ++i)
            TMDIChild::GetDocument(windows[i])->Saved = saved[i];
    }

    request.Interaction = true;
    struct TCase {
        const char* Answers; // N: No, C: Cancel
        int Cancelled;       // the session's ends cancelled so far
    };
    for (const TCase& step : {TCase{"NC", 1}, TCase{"C", 2}, TCase{"NNN", 2}, TCase{"NNN", 2}}) {
        SCOPED_TRACE(step.Answers);
        const std::size_t before = Questions().size();
        for (const char* answer = step.Answers; *answer; ++answer)
            boxes.Answer(*answer == 'N' ? mrNo : mrCancel);
        AnswerSessionSave(*form, request);
        EXPECT_EQ(request.Cancelled, step.Cancelled);
        EXPECT_EQ(Questions(before).size(), std::strlen(step.Answers)) << boxes.Transcript();
        EXPECT_TRUE(form->isVisible());
        Settle();
        ExpectEverythingKept(windows);
    }

    // Yes saves the front document, which is not asked about again.
    boxes.Answer(mrYes);
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    AnswerSessionSave(*form, request);
    EXPECT_TRUE(TMDIChild::GetDocument(windows[0])->Saved);
    EXPECT_FALSE(TMDIChild::GetDocument(windows[1])->Saved);
    EXPECT_FALSE(TMDIChild::GetDocument(windows[2])->Saved);
    EXPECT_EQ(DocumentWindows(*form).size(), 3u);
    const std::size_t before = Questions().size();
    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
    EXPECT_EQ(Questions(before).size(), 2u) << boxes.Transcript();
}

// A session manager that goes away ends its request as if it had refused the leave to ask, at any
// step: before the program asks for the leave, while it waits for it, or at a question (answered No
// or Cancel as it goes). No question follows, no Cancel is passed on to the manager, the settings
// are written, and every document stays open with its changes, its file untouched.
TEST_F(Quit, ASessionManagerThatGoesEndsItsRequestAsARefusal)
{
    Start();
    OpenChangedNoteFile("a.zne");
    OpenChangedNoteFile("b.zne");
    std::vector<QPointer<TMDIChild>> windows;
    for (TMDIChild* window : DocumentWindows(*form))
        windows.emplace_back(window);

    // Stands in for the session manager, which goes away at the step it is told.
    struct TGoingRequest : TFakeSessionRequest, IMessageBoxPresenter {
        bool AllowsInteraction() override
        {
            Gone = Gone || Step == "waiting";
            return TFakeSessionRequest::AllowsInteraction();
        }
        int Show(const TMessageBox& box) override
        {
            Gone = true;
            return Boxes->Show(box);
        }
        std::string Step;
        IMessageBoxPresenter* Boxes = nullptr;
    };
    struct TCase {
        const char* Step;
        int Asked;             // the requests for leave to ask sent to the manager
        std::size_t Questions; // the questions asked
    };
    for (const TCase& step :
         {TCase{"before", 0, 0}, TCase{"waiting", 1, 0}, TCase{"No", 1, 1}, TCase{"Cancel", 1, 1}}) {
        SCOPED_TRACE(step.Step);
        std::filesystem::remove(TRegistry::DefaultStoreFile());
        const std::size_t before = Questions().size();
        TGoingRequest request;
        request.Step = step.Step;
        request.Gone = request.Step == "before";
        request.Boxes = &boxes;
        if (step.Questions > 0)
            boxes.Answer(request.Step == "Cancel" ? mrCancel : mrNo);
        IMessageBoxPresenter* const previous = SetMessageBoxPresenter(&request);
        AnswerSessionSave(*form, request);
        SetMessageBoxPresenter(previous);
        EXPECT_EQ(request.Asked, step.Asked);
        EXPECT_EQ(Questions(before).size(), step.Questions) << boxes.Transcript();
        EXPECT_EQ(request.Cancelled, 0);
        EXPECT_TRUE(MainWindowSettingsWritten());
        EXPECT_FALSE(BoxesUnanswerable());
        EXPECT_TRUE(form->isVisible());
        Settle();
        ExpectEverythingKept(windows);
    }
}

// A session manager that goes away: the connection library's handler of a broken connection, whose
// default ends the program, is replaced while the program runs, and a write to its socket does not
// end the program by SIGPIPE. Dropping the connection quiets its
// socket, which at its end would read as ready for ever, and leaves a descriptor for the library to
// close.
TEST_F(Quit, ALostSessionManagerIsDroppedAndTheProgramGoesOn)
{
    Start();
    {
        const TSessionEnd sessionEnd(*form);
        const IceIOErrorHandler installed = IceSetIOErrorHandler(nullptr);
        const IceIOErrorHandler fallback = IceSetIOErrorHandler(installed);
        EXPECT_NE(installed, fallback) << "the library's own handler, which exits";
    }
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::close(ends[1]); // the session manager is gone
    // A write to it fails, which the library reports as a broken connection, instead of ending the
    // program by SIGPIPE.
    const char byte = 0;
    EXPECT_EQ(::write(ends[0], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    pollfd watched{ends[0], POLLIN, 0};
    ASSERT_EQ(::poll(&watched, 1, 0), 1);
    DropLostConnection(ends[0]);
    watched.revents = 0;
    EXPECT_EQ(::poll(&watched, 1, 0), 0);
    EXPECT_EQ(::close(ends[0]), 0);
}

// A long task that runs until it is cancelled.
struct TUntilCancelled : TLongTask {
    void Run() override
    {
        for (;;) {
            CheckLongTaskCancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// The program's run as main runs it, in a process of its own, with two note files of its command line
// changed and (but for "session") a recording in an audio window, not yet saved. The session ends:
//  - SIGHUP (a terminal that closes): "hangup"; SIGINT (its Ctrl+C): "interrupt";
//  - SIGTERM: "idle"; "wait" while the session manager's request waits for leave to talk to the user
//    (in a loop without a window, which only the manager's answer would end); "box" while the quit's first question is
//    open in a real box; "startup" on the start-up wizard's real-time page, which has no Cancel; "transcription" on the
//    transcription wizard's last page, which has none either; "progress" while a transcription runs behind the progress
//    window; "start" before the main window exists; "held" while the audio window's Play waits for a sound server that
//    is held, with no bound that would end the wait before the test does;
//  - the session manager: "session" asks to save without leave to talk to the user, and the user
//    quits later; "die" asks so and then ends the session; "checkpoint" asks with leave to talk, every
//    question answered No, and then ends the session.
// Every file stays as it was (the recording too), the settings are written, and the run ends with 0.
constexpr const char* SessionEndVariable = "ZARN_TEST_SESSION_END";

TEST_F(Quit, TheSessionsEndInItsOwnProcess)
{
    const char* how = std::getenv(SessionEndVariable);
    if (!how)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string step = how;
    // As a program started from a terminal has them, whatever the test program was started with.
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    const std::vector<std::string> arguments = {files.file("a.zne"), files.file("b.zne")};
    for (const std::string& path : arguments) {
        WriteNoteFile(path);
        Kept[path] = ReadFileBytes(path);
    }
    // What the program writes to its error output while the session ends.
    const std::string errors = files.file("errors.txt");
    const int savedErrors = ::dup(STDERR_FILENO);
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errorFile, 0);
    ::dup2(errorFile, STDERR_FILENO);
    ::close(errorFile);
    std::shared_ptr<TVirtualWaveBackend> held;
    std::optional<TWaveBoundsScope> patient;
    std::thread signaller;
    if (step == "held") {
        held = std::make_shared<TVirtualWaveBackend>();
        SetWaveBackend(held);
        patient.emplace(600000);
    }
    if (step == "start") {
        // As main: the program prepares for the session's end first; the signal comes at once.
        PrepareForSessionEnd();
        ::kill(::getpid(), SIGTERM);
    }
    form = std::make_unique<TMainForm>(arguments);
    TMainForm* main = form.get();
    TiLongOperationForm progress(main);
    std::unique_ptr<TQtMessageBoxes> realBoxes;
    std::shared_ptr<TArrangedModal> arranged;
    std::unique_ptr<TTranscribeWizardForm> transcription;
    SetWaveTranscriber([](TWaveChild&, const TPtr<TWavData>&) {
        TUntilCancelled task;
        RunLongTask(task, "Transcribe", "", "");
    });
    const auto modalIs = [](const char* name) {
        QWidget* modal = QApplication::activeModalWidget();
        auto* wizard = qobject_cast<TPagedWizard*>(modal);
        return modal && modal->inherits(name) && (!wizard || wizard->IsRunning());
    };
    const int endSignal = step == "hangup" ? SIGHUP : step == "interrupt" ? SIGINT : SIGTERM;
    const auto terminate = [endSignal] { ::kill(::getpid(), endSignal); };
    bool arranging = true;   // the step's window is still to be opened
    bool terminated = false; // SIGTERM is sent
    std::size_t asked = 0;   // the questions of the checkpoint
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (terminated || DocumentWindows(*main).size() < 2)
            return;
        if (arranging) {
            arranging = false;
            for (TMDIChild* window : DocumentWindows(*main))
                TMDIChild::GetDocument(window)->MarkUnsaved();
            if (step != "session") {
                OpenRecording();
                Kept[Recording] = ReadFileBytes(Recording);
            }
            if (step == "box") {
                // The user's Ctrl+Q: its first question comes up in a real box.
                realBoxes = std::make_unique<TQtMessageBoxes>(main);
                arranged = ArrangeModal("QMessageBox");
                QTimer::singleShot(0, main, [main] { main->doExit->trigger(); });
            } else if (step == "startup") {
                arranged = ArrangeModal("TStartUpWizardForm");
                QTimer::singleShot(0, main, [] { RunStartupWizard(); });
            } else if (step == "transcription") {
                arranged = ArrangeModal("TTranscribeWizardForm");
                transcription = std::make_unique<TTranscribeWizardForm>();
                QTimer::singleShot(0, main, [&transcription] { transcription->Run({}, nullptr, false); });
            } else if (step == "progress") {
                QTimer::singleShot(0, main, [] { GetWaveWindow()->doTranscribe->trigger(); });
            } else if (step == "held") {
                // The signal comes while the interface thread waits in the open.
                held->Hold();
                terminated = true;
                signaller = std::thread([held, terminate] {
                    while (held->BlockedOpens() == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    terminate();
                });
                QTimer::singleShot(0, main, [] { GetWaveWindow()->doPlayAll->trigger(); });
            } else if (step == "idle" || step == "hangup" || step == "interrupt") {
                terminated = true;
                terminate();
            } else if (step == "wait") {
                // The manager's leave comes only once the wait is ended from outside, as Qt's does.
                struct TWaitingRequest : ISessionSaveRequest {
                    bool AllowsInteraction() override
                    {
                        QEventLoop wait;
                        QTimer::singleShot(0, Terminate);
                        wait.exec();
                        return true;
                    }
                    void Cancel() override { ADD_FAILURE() << "the session's end is not cancelled"; }
                    bool Lost() const override { return false; }
                    std::function<void()> Terminate;
                } request;
                request.Terminate = [&terminated, &terminate] {
                    terminated = true;
                    terminate();
                };
                AnswerSessionSave(*main, request);
                EXPECT_TRUE(terminated);
                EXPECT_TRUE(MainWindowSettingsWritten());
            } else {
                TFakeSessionRequest request;
                request.Interaction = step == "checkpoint";
                for (int i = 0; i < 3 && request.Interaction; ++i)
                    boxes.Answer(mrNo);
                AnswerSessionSave(*main, request);
                EXPECT_EQ(request.Cancelled, 0);
                asked = Questions().size();
                EXPECT_EQ(asked, request.Interaction ? 3u : 0u) << boxes.Transcript();
                EXPECT_EQ(DocumentWindows(*main).size(), step == "session" ? 2u : 3u) << "nothing closes";
                EXPECT_TRUE(main->isVisible());
                EXPECT_TRUE(MainWindowSettingsWritten());
                ExpectFilesKept();
                if (step == "session") {
                    boxes.Answer(mrNo);
                    boxes.Answer(mrNo);
                    main->close();
                    return;
                }
                // Then the session manager's word that the session ends, as Qt passes it on.
                terminated = true;
                std::filesystem::remove(TRegistry::DefaultStoreFile());
                QEvent quit(QEvent::Quit);
                QSpontaneKeyEvent::setSpontaneous(&quit);
                // (sendEvent would make it the program's own)
                QCoreApplication::instance()->notify(QCoreApplication::instance(), &quit);
            }
            return;
        }
        if (step == "box" && modalIs("QMessageBox")) {
            terminated = true;
            terminate();
        } else if (step == "startup" && modalIs("TStartUpWizardForm")) {
            auto* wizard = static_cast<TStartUpWizardForm*>(QApplication::activeModalWidget());
            wizard->RBttnRealTime->setChecked(true);
            wizard->NextButton->click();
            EXPECT_FALSE(wizard->CancelButton->isVisible()) << "the page has no Cancel";
            terminated = true;
            terminate();
        } else if (step == "transcription" && modalIs("TTranscribeWizardForm")) {
            transcription->Pages().GoToPage(4);
            EXPECT_FALSE(transcription->CancelButton->isVisible()) << "the page has no Cancel";
            terminated = true;
            terminate();
        } else if (step == "progress" && modalIs("TiLongOperationForm")) {
            terminated = true;
            terminate();
        }
    });
    watch.start();
    EXPECT_EQ(RunMainWindow(*form), 0);
    if (held) {
        held->Answer();
        signaller.join();
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Settle();
    EXPECT_TRUE(DocumentWindows(*form).empty());
    ExpectFilesKept();
    EXPECT_TRUE(MainWindowSettingsWritten());
    if (step == "start") {
        EXPECT_TRUE(arranging) << "no file of the command line opened";
    } else {
        EXPECT_TRUE(terminated || step == "session");
    }
    if (step != "session") {
        EXPECT_EQ(Questions().size(), asked) << boxes.Transcript();
    }
    realBoxes.reset();
    SetWaveTranscriber({});
    std::fflush(stderr);
    ::dup2(savedErrors, STDERR_FILENO);
    ::close(savedErrors);
    const std::vector<unsigned char> bytes = ReadFileBytes(errors);
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_EQ(written.find("Error in conversion process"), std::string::npos) << written;
    EXPECT_EQ(written.find("canceled"), std::string::npos) << written;
}

TEST(SessionEnd, TheEndSignalsAndTheSessionManagerEndTheProgramsOwnRun)
{
    if (std::getenv(SessionEndVariable))
        GTEST_SKIP();
    for (const char* step : {"idle", "hangup", "interrupt", "wait", "box", "startup", "transcription", "progress",
                             "held", "start", "session", "die", "checkpoint"}) {
        TempDir root;
        EXPECT_EQ(
            RunTestInOwnProcess("Quit.TheSessionsEndInItsOwnProcess",
                                {std::string(SessionEndVariable) + "=" + step, "XDG_DATA_HOME=" + root.file("data"),
                                 "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                                std::chrono::seconds(120)),
            0)
            << step << " (-1: the program did not end)";
    }
}

} // namespace
