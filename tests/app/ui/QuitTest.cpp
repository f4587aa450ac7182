// The quit and the end of the desktop session with changed documents of every kind open: the quit asks
// about every document before it closes any, so that a Cancel at any question keeps every window with
// its changes; the session manager's request asks as the quit does and cancels the session's end on
// Cancel; and SIGTERM ends the program's own run without questions, with its settings written, also
// while a box is open.
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/SessionEnd.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "foundation/HFile.h"
#include "foundation/ui/MessageBoxes.h"
#include "model/MidData.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ModalGuard.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>
#include <QSpontaneKeyEvent>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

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
        GetGenData()->StartupWizard = false;
        InstallAudioFileProbe();
        WireProgramWithoutWizard();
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

// Stands in for the session manager.
struct TFakeSessionRequest : ISessionSaveRequest {
    bool AllowsInteraction() override
    {
        ++Asked;
        return Interaction;
    }
    void Cancel() override { ++Cancelled; }
    bool Interaction = true;
    int Asked = 0;
    int Cancelled = 0;
};

// The session manager's request to save: with leave to talk to the user, the quit's questions, and a
// Cancel cancels the session's end with every window kept; without it, no question, the windows stay
// and the settings are written.
TEST_F(Quit, TheSessionManagersRequestAsksAsTheQuitDoes)
{
    Start();
    OpenChangedNoteFile("a.zne");
    OpenTransposedMidiFile("b.mid");
    std::vector<QPointer<TMDIChild>> windows;
    for (TMDIChild* window : DocumentWindows(*form))
        windows.emplace_back(window);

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

    request.Interaction = true;
    boxes.Answer(mrNo);
    boxes.Answer(mrCancel);
    AnswerSessionSave(*form, request);
    EXPECT_EQ(request.Cancelled, 1);
    EXPECT_EQ(Questions().size(), 2u) << boxes.Transcript();
    EXPECT_TRUE(form->isVisible());
    ExpectEverythingKept(windows);

    boxes.Answer(mrNo);
    boxes.Answer(mrNo);
    AnswerSessionSave(*form, request);
    EXPECT_EQ(request.Cancelled, 1);
    EXPECT_EQ(Questions().size(), 4u) << boxes.Transcript();
    EXPECT_FALSE(form->isVisible()) << "the program ends as its quit";
    Settle();
    EXPECT_TRUE(DocumentWindows(*form).empty());
    ExpectFilesKept();
    EXPECT_TRUE(Exit());
}

// The program's run as main runs it, in a process of its own, with two note files of its command line
// changed: SIGTERM ends it ("idle"; "box": while the quit's first question is open in a real box), or
// the session manager asks it to save without leave to talk to the user ("session": the user quits
// later; "die": the session manager then ends the session).
constexpr const char* SessionEndVariable = "ZARN_TEST_SESSION_END";

TEST_F(Quit, TheSessionsEndInItsOwnProcess)
{
    const char* how = std::getenv(SessionEndVariable);
    if (!how)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string step = how;
    const std::vector<std::string> arguments = {files.file("a.zne"), files.file("b.zne")};
    for (const std::string& path : arguments) {
        WriteNoteFile(path);
        Kept[path] = ReadFileBytes(path);
    }
    form = std::make_unique<TMainForm>(arguments);
    TMainForm* main = form.get();
    std::unique_ptr<TQtMessageBoxes> realBoxes;
    std::shared_ptr<TArrangedModal> arranged;
    bool boxSeen = false;
    bool sessionAnswered = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (DocumentWindows(*main).size() < 2 || boxSeen || sessionAnswered)
            return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (step == "box" && box) {
            boxSeen = true;
            ::kill(::getpid(), SIGTERM);
            return;
        }
        if (realBoxes)
            return; // the quit is on its way
        for (TMDIChild* window : DocumentWindows(*main))
            TMDIChild::GetDocument(window)->MarkUnsaved();
        if (step == "idle") {
            watch.stop();
            ::kill(::getpid(), SIGTERM);
        } else if (step == "box") {
            // The user's Ctrl+Q: its first question comes up in a real box.
            realBoxes = std::make_unique<TQtMessageBoxes>(main);
            arranged = ArrangeModal("QMessageBox");
            QTimer::singleShot(0, main, [main] { main->doExit->trigger(); });
        } else {
            sessionAnswered = true;
            auto* manager = QCoreApplication::instance()->findChild<QSessionManager*>();
            ASSERT_NE(manager, nullptr);
            emit static_cast<QGuiApplication*>(QCoreApplication::instance())->commitDataRequest(*manager);
            EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
            EXPECT_EQ(DocumentWindows(*main).size(), 2u);
            EXPECT_TRUE(MainWindowSettingsWritten());
            if (step == "die") {
                // Then the session manager's word that the session ends, as Qt passes it on.
                std::filesystem::remove(TRegistry::DefaultStoreFile());
                QEvent quit(QEvent::Quit);
                QSpontaneKeyEvent::setSpontaneous(&quit);
                // (sendEvent would make it the program's own)
                QCoreApplication::instance()->notify(QCoreApplication::instance(), &quit);
                return;
            }
            boxes.Answer(mrNo);
            boxes.Answer(mrNo);
            main->close();
        }
    });
    watch.start();
    EXPECT_EQ(RunMainWindow(*form), 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Settle();
    EXPECT_TRUE(DocumentWindows(*form).empty());
    ExpectFilesKept();
    EXPECT_TRUE(MainWindowSettingsWritten());
    if (step == "box") {
        EXPECT_TRUE(boxSeen);
    }
    if (step != "session") {
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    }
    realBoxes.reset();
}

TEST(SessionEnd, SIGTERMAndTheSessionManagerEndTheProgramsOwnRun)
{
    if (std::getenv(SessionEndVariable))
        GTEST_SKIP();
    for (const char* step : {"idle", "box", "session", "die"}) {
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
