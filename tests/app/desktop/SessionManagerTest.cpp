// The session manager's request to save, from a session manager of the test's own that speaks the
// session protocol to the program on a real X server: leave to talk to the user is asked for only
// when a document has changes; the program ends on SIGTERM while it waits for that leave (the
// manager neither grants the leave nor goes), its settings written, with 0, and without a word to
// the manager about an interaction it never allowed; and a manager that goes away at any step of
// its request ends the request as if it had refused the leave, and the program goes on.
#include "app/ShellPlugins.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramWiring.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SessionEnding.h"
#include "foundation/ui/MessageBoxes.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "app/ui/SessionClientRecord.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace zarn::test;
using std::chrono::milliseconds;

// ---- the scene: the program's run, with its session manager the test's -------------------------

bool MainWindowSettingsWritten()
{
    TRegistry registry;
    const bool found = registry.OpenKey(std::string(TRegistry::ProgramKey) + "\\Main Window", false) &&
        registry.ValueExists("Placement");
    registry.CloseKey();
    return found;
}

std::string Settings()
{
    return MainWindowSettingsWritten() ? "with settings" : "without settings";
}

// The file that a scene's standard error goes to, beside the test's other temporary files.
std::filesystem::path ErrorsFile(const std::string& scene)
{
    return std::filesystem::temp_directory_path() / (scene + ".errors");
}

// What is wrong with the program once a request is over: it has to run on as before, with its
// document open and changed, nothing asked and nothing ending. Empty when nothing is.
std::string WhatIsWrong(TMainForm& main, const TPtr<TMidData>& midi)
{
    std::string wrong;
    if (!main.isVisible())
        wrong += " the main window is closed;";
    if (!main.GetActiveDocumentWindow())
        wrong += " the document is closed;";
    if (midi->Saved)
        wrong += " the document is saved;";
    if (BoxesUnanswerable())
        wrong += " no box can be answered;";
    if (SessionEnding())
        wrong += " the session ends;";
    return wrong;
}

IceConn ManagerConnection = nullptr;

void NoteConnection(IceConn connection, IcePointer, Bool opening, IcePointer*)
{
    if (opening)
        ManagerConnection = connection;
}

// A round trip to the session manager once the program's run is over: the manager answers in order,
// so once its reply to the ping has come, so has every reply to what the program sent it before (an
// error included, which the session library writes to the standard error).
void RoundTripToTheManager()
{
    IceAddConnectionWatch(&NoteConnection, nullptr);
    IceRemoveConnectionWatch(&NoteConnection, nullptr);
    bool replied = false;
    if (!ManagerConnection ||
        !IcePing(
            ManagerConnection, [](IceConn, IcePointer data) { *static_cast<bool*>(data) = true; }, &replied))
        return;
    const auto deadline = std::chrono::steady_clock::now() + Patient(std::chrono::seconds(30));
    while (!replied && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{IceConnectionNumber(ManagerConnection), POLLIN, 0};
        if (::poll(&watched, 1, 100) > 0 &&
            IceProcessMessages(ManagerConnection, nullptr, nullptr) != IceProcessMessagesSuccess)
            return;
    }
}

// The program as main runs it, on a clean store and without the start-up wizard, with a MIDI
// document that has changes (or none, "unchanged"). Its standard error goes to ErrorsFile. It says
// "ready" once the document is open, "waiting" once it waits in a loop without a window (the wait for
// the manager's leave to talk to the user), and "asked" once a box shows. Where the manager stays,
// its last replies are read before the end.
//  - "waiting": SIGTERM comes as soon as it waits;
//  - "unchanged": SIGTERM comes once the settings are written;
//  - "lost-<step>": the manager goes at that step of its request; the box is answered No in
//    "lost-answered" and left to the program in the others. Once the program's own loop runs again
//    with the settings written and no box open, the program says "went on" (with what is wrong, if
//    anything is) and SIGTERM comes.
// At the end it says "ended" with the run's result.
int SessionScene(const std::string& scene)
{
    const std::string how = scene.substr(std::string("session-").size());
    const bool lost = how.starts_with("lost-");
    if (const int errors = ::open(ErrorsFile(scene).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        errors >= 0) {
        ::dup2(errors, STDERR_FILENO);
        ::close(errors);
    }
    std::error_code error;
    std::filesystem::remove_all(TRegistry::DefaultStoreFolder(), error);
    std::filesystem::remove_all(GetUserDataFolder(), error);
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    WireProgram();
    GetShellCommands().RunStartupWizard = [] {};
    int result = -1;
    {
        TQtMessageBoxes boxes;
        TMainForm main(std::vector<std::string>{});
        boxes.SetMainWindow(&main);
        auto midi = TPtr<TMidData>::New();
        midi->Name = "Song";
        midi->Notes->AddNote(0, 11025, 40, 0, 3, 1, 1);
        midi->Saved = how == "unchanged";
        bool opened = false, waited = false, asked = false, ended = false;
        const auto end = [&ended] {
            ended = true;
            ::kill(::getpid(), SIGTERM);
        };
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ended)
                return;
            const int level = QThread::currentThread()->loopLevel();
            if (!opened) {
                if (level == 1 && main.isVisible()) {
                    opened = true;
                    OpenMidiDocument(midi);
                    Say("ready");
                }
                return;
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (!asked) {
                    asked = true;
                    Say("asked");
                }
                if (!lost)
                    end();
                else if (auto* box = qobject_cast<QMessageBox*>(modal); box && how == "lost-answered")
                    if (QAbstractButton* no = box->button(QMessageBox::No))
                        no->click();
                return;
            }
            if (level > 1 && !waited && !QApplication::activePopupWidget()) {
                waited = true;
                Say("waiting");
                if (how == "waiting")
                    end();
                return;
            }
            if (level == 1 && MainWindowSettingsWritten() && (lost || how == "unchanged")) {
                if (lost)
                    Say("went on" + WhatIsWrong(main, midi));
                end();
            }
        });
        watch.start();
        result = RunMainWindow(main);
        if (!lost)
            RoundTripToTheManager();
        Say("ended " + std::to_string(result) + " " + Settings());
    }
    UnwireProgram();
    return result;
}

// The steps of the request at which the manager goes, and whether the request is the one before the
// session's end (else a checkpoint).
struct TLostStep {
    const char* Name;
    bool SessionEnd;
};
constexpr TLostStep LostSteps[] = {
    {"before", false},        // right after its request, before the program asks for leave to ask
    {"before-the-end", true}, // the same before the session's end
    {"waiting", true},        // while the program waits for the leave
    {"granted", false},       // right after it granted the leave
    {"asking", true},         // while the program's question is open
    {"answered", false},      // once the question is answered, as the interaction ends
};

const TSceneRegistration SessionWaiting("session-waiting", [] { return SessionScene("session-waiting"); });
const TSceneRegistration SessionUnchanged("session-unchanged", [] { return SessionScene("session-unchanged"); });
const std::vector<TSceneRegistration> SessionLost = [] {
    std::vector<TSceneRegistration> scenes;
    for (const TLostStep& step : LostSteps) {
        const std::string scene = std::string("session-lost-") + step.Name;
        scenes.emplace_back(scene, [scene] { return SessionScene(scene); });
    }
    return scenes;
}();

// ---- the test's session manager ----------------------------------------------------------------

// A session manager of one client, served from the test's thread (Serve): it registers the client,
// sends it the request to save (before the session ends or at a checkpoint) with leave to ask for
// interaction, grants that leave unless told not to, and can go away (its end of the connection
// shut): when told, at once as it grants the leave or as the client's interaction ends.
class TSessionManager {
public:
    TSessionManager()
    {
        Previous = IceSetIOErrorHandler(&IgnoreLostConnection);
        char problem[256] = "";
        if (!SmsInitialize("zarn-test", "1", &NewClient, this, &AnyHost, sizeof problem, problem)) {
            Error = std::string("no session protocol: ") + problem;
            return;
        }
        if (!IceListenForConnections(&ListenCount, &Listeners, sizeof problem, problem)) {
            Error = std::string("no listening: ") + problem;
            return;
        }
        for (int i = 0; i < ListenCount; ++i)
            IceSetHostBasedAuthProc(Listeners[i], &AnyHost);
        char* address = IceComposeNetworkIdList(ListenCount, Listeners);
        Address = address;
        std::free(address);
    }
    ~TSessionManager()
    {
        if (Client)
            SmsCleanUp(Client);
        if (Connection) {
            IceSetShutdownNegotiation(Connection, False);
            IceCloseConnection(Connection);
        }
        if (Listeners)
            IceFreeListenObjs(ListenCount, Listeners);
        IceSetIOErrorHandler(Previous);
    }
    TSessionManager(const TSessionManager&) = delete;
    TSessionManager& operator=(const TSessionManager&) = delete;

    const std::string& Failure() const { return Error; }
    // The value of SESSION_MANAGER that leads to this manager.
    const std::string& NetworkIds() const { return Address; }

    // Answers the client's messages for a few milliseconds.
    void Serve()
    {
        std::vector<pollfd> watched;
        for (int i = 0; i < ListenCount; ++i)
            watched.push_back({IceGetListenConnectionNumber(Listeners[i]), POLLIN, 0});
        if (Connection && !Gone)
            watched.push_back({IceConnectionNumber(Connection), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), 10) <= 0)
            return;
        for (int i = 0; i < ListenCount; ++i)
            if (watched[i].revents && !Connection) {
                IceAcceptStatus status;
                Connection = IceAcceptConnection(Listeners[i], &status);
                if (status != IceAcceptSuccess)
                    Connection = nullptr;
            }
        if (Connection && !Gone && watched.back().revents &&
            IceProcessMessages(Connection, nullptr, nullptr) != IceProcessMessagesSuccess)
            Gone = true;
    }
    // Sends the request to save, before the session ends or at a checkpoint, with leave to ask for
    // interaction.
    void AskToSave(bool sessionEnd)
    {
        SmsSaveYourself(Client, SmSaveBoth, sessionEnd ? True : False, SmInteractStyleAny, False);
    }
    // The manager goes away: the client reads the end of the connection.
    void GoAway()
    {
        Gone = true;
        ::shutdown(IceConnectionNumber(Connection), SHUT_RDWR);
    }

    bool Registered = false;
    bool Grants = true;
    bool GoesWhenGranting = false;
    bool GoesWhenInteractionEnds = false;
    int InteractionsRequested = 0;
    int InteractionsDone = 0;
    int SavesDone = 0;

private:
    static Bool AnyHost(char*) { return True; }
    static void IgnoreLostConnection(IceConn) {}

    static Status NewClient(SmsConn client, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                            char** /*failure*/)
    {
        auto* self = static_cast<TSessionManager*>(data);
        self->Client = client;
        *callbacks = {};
        callbacks->register_client.callback = &RegisterClient;
        callbacks->interact_request.callback = &InteractRequest;
        callbacks->interact_done.callback = [](SmsConn, SmPointer data, Bool) {
            auto* self = static_cast<TSessionManager*>(data);
            ++self->InteractionsDone;
            if (self->GoesWhenInteractionEnds)
                self->GoAway();
        };
        callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
        callbacks->save_yourself_phase2_request.callback = [](SmsConn, SmPointer) {};
        callbacks->save_yourself_done.callback = [](SmsConn, SmPointer manager, Bool) {
            ++static_cast<TSessionManager*>(manager)->SavesDone;
        };
        callbacks->close_connection.callback = [](SmsConn, SmPointer, int count, char** reasons) {
            SmFreeReasons(count, reasons);
        };
        callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp** properties) {
            for (int i = 0; i < count; ++i)
                SmFreeProperty(properties[i]);
            std::free(properties);
        };
        callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char** names) {
            for (int i = 0; i < count; ++i)
                std::free(names[i]);
            std::free(names);
        };
        callbacks->get_properties.callback = [](SmsConn client, SmPointer) { SmsReturnProperties(client, 0, nullptr); };
        for (auto* entry :
             {&callbacks->register_client.manager_data, &callbacks->interact_request.manager_data,
              &callbacks->interact_done.manager_data, &callbacks->save_yourself_request.manager_data,
              &callbacks->save_yourself_phase2_request.manager_data, &callbacks->save_yourself_done.manager_data,
              &callbacks->close_connection.manager_data, &callbacks->set_properties.manager_data,
              &callbacks->delete_properties.manager_data, &callbacks->get_properties.manager_data})
            *entry = self;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
        return 1;
    }
    static Status RegisterClient(SmsConn client, SmPointer data, char* previous)
    {
        std::free(previous);
        auto* self = static_cast<TSessionManager*>(data);
        char* id = SmsGenerateClientID(client);
        const Status replied = SmsRegisterClientReply(client, id);
        std::free(id);
        self->Registered = replied != 0;
        return replied;
    }
    static void InteractRequest(SmsConn client, SmPointer data, int)
    {
        auto* self = static_cast<TSessionManager*>(data);
        ++self->InteractionsRequested;
        if (self->Grants)
            SmsInteract(client);
        if (self->Grants && self->GoesWhenGranting)
            self->GoAway();
    }

    IceIOErrorHandler Previous = nullptr;
    int ListenCount = 0;
    IceListenObj* Listeners = nullptr;
    IceConn Connection = nullptr;
    SmsConn Client = nullptr;
    bool Gone = false;
    std::string Address, Error;
};

// ---- the test ----------------------------------------------------------------------------------

class SessionManager : public TDesktopSuite {
protected:
    // Serves the manager until the scene says `expected` (true), something else than that or the
    // lines `passed`, ends, or the time is up; what it said before is kept in Said.
    bool Expect(TChildProcess& scene, TSessionManager& manager, const std::string& expected,
                const std::vector<std::string>& passed = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + Patient(std::chrono::seconds(60));
        while (std::chrono::steady_clock::now() < deadline) {
            manager.Serve();
            if (std::optional<std::string> line = scene.ReadLine(milliseconds(10))) {
                Said += *line + "; ";
                if (*line == expected)
                    return true;
                if (std::find(passed.begin(), passed.end(), *line) == passed.end())
                    return false;
                continue;
            }
            if (!scene.Running())
                return false;
        }
        return false;
    }
    // Waits for the scene's end after its last line: whether it ended with 0.
    void ExpectEndedInOrder(TChildProcess& program, TSessionManager& manager)
    {
        EXPECT_TRUE(Expect(program, manager, "ended 0 with settings")) << Said;
        const std::optional<int> status = program.Finish(milliseconds(60000));
        ASSERT_TRUE(status.has_value()) << "the program did not end; " << Said;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "; " << Said;
    }
    // The scene's standard error holds no error of the session protocol (the manager's reply to a
    // message it did not expect).
    static void ExpectNoProtocolError(const std::string& scene)
    {
        std::ifstream file(ErrorsFile(scene));
        std::stringstream errors;
        errors << file.rdbuf();
        EXPECT_EQ(errors.str().find("XSMP"), std::string::npos) << errors.str();
        EXPECT_EQ(errors.str().find("BadState"), std::string::npos) << errors.str();
    }
    // Serves the manager until the condition holds or the time is up.
    static bool ServeUntil(TSessionManager& manager, const std::function<bool()>& condition)
    {
        return WaitUntil(
            [&] {
                manager.Serve();
                return condition();
            },
            milliseconds(60000));
    }

    std::string Said;
};

// The manager asks the program to save before the session ends, with leave to ask for interaction:
//  - "unchanged": no document has changes; the program does not ask for the leave, and answers;
//  - "waiting": the program asks for the leave, which the manager neither grants nor refuses;
//    SIGTERM ends the program's wait and the program: it answers the request, and says nothing of an
//    interaction that the manager never allowed (an InteractDone would be an error to the manager).
// The program ends with 0 and its settings written.
TEST_F(SessionManager, AWaitForLeaveToAskEndsWhenTheProgramEnds)
{
    ASSERT_TRUE(Desktop->Failure().empty()) << Desktop->Failure();
    const char* cases[] = {"unchanged", "waiting"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string how = cases[i];
        const std::string scene = "session-" + how;
        if (!CaseOfThisPart(i, scene))
            continue;
        SCOPED_TRACE(how);
        Said.clear();
        TSessionManager manager;
        ASSERT_TRUE(manager.Failure().empty()) << manager.Failure();
        manager.Grants = how == "unchanged"; // the old way's request would be granted
        const std::unique_ptr<TChildProcess> program =
            Desktop->StartScene(scene, {{"SESSION_MANAGER", manager.NetworkIds()}});
        ASSERT_TRUE(Expect(*program, manager, "ready")) << Said;
        ASSERT_TRUE(manager.Registered);
        manager.AskToSave(true);
        if (how == "unchanged") {
            EXPECT_TRUE(ServeUntil(manager, [&] { return manager.SavesDone > 0; }));
            EXPECT_EQ(manager.InteractionsRequested, 0);
        } else {
            ASSERT_TRUE(ServeUntil(manager, [&] { return manager.InteractionsRequested > 0; }));
            EXPECT_TRUE(Expect(*program, manager, "waiting")) << Said;
        }
        ExpectEndedInOrder(*program, manager);
        // The replies that the program sent last reach the manager.
        ServeUntil(manager, [&] { return manager.SavesDone > 0; });
        EXPECT_EQ(manager.SavesDone, 1) << "the request is answered before the end";
        EXPECT_EQ(manager.InteractionsDone, 0);
        ExpectNoProtocolError(scene);
    }
}

// A manager that goes away at any step of its request, with a changed document: the request ends
// as if the manager had refused the leave to ask. A question open then closes unanswered; the
// settings are written, the document stays open and changed, the program runs on and answers, says
// nothing that the manager did not ask for, and a later SIGTERM ends it with 0.
TEST_F(SessionManager, AManagerThatGoesAtAnyStepEndsItsRequestAsARefusal)
{
    ASSERT_TRUE(Desktop->Failure().empty()) << Desktop->Failure();
    for (std::size_t i = 0; i < std::size(LostSteps); ++i) {
        const TLostStep& step = LostSteps[i];
        const std::string name = step.Name;
        const std::string scene = "session-lost-" + name;
        if (!CaseOfThisPart(i, scene))
            continue;
        SCOPED_TRACE(scene);
        Said.clear();
        TSessionManager manager;
        ASSERT_TRUE(manager.Failure().empty()) << manager.Failure();
        manager.Grants = name != "waiting";
        manager.GoesWhenGranting = name == "granted";
        manager.GoesWhenInteractionEnds = name == "answered";
        const std::unique_ptr<TChildProcess> program =
            Desktop->StartScene(scene, {{"SESSION_MANAGER", manager.NetworkIds()}});
        ASSERT_TRUE(Expect(*program, manager, "ready")) << Said;
        ASSERT_TRUE(manager.Registered);
        manager.AskToSave(step.SessionEnd);
        std::vector<std::string> passed;
        if (name.starts_with("before")) {
            manager.GoAway();
        } else if (name == "waiting") {
            ASSERT_TRUE(ServeUntil(manager, [&] { return manager.InteractionsRequested > 0; }));
            ASSERT_TRUE(Expect(*program, manager, "waiting")) << Said;
            manager.GoAway();
        } else if (name == "asking") {
            ASSERT_TRUE(Expect(*program, manager, "asked", {"waiting"})) << Said;
            manager.GoAway();
        } else {
            passed = {"waiting", "asked"};
        }
        EXPECT_TRUE(Expect(*program, manager, "went on", passed)) << Said;
        ExpectEndedInOrder(*program, manager);
        EXPECT_EQ(manager.InteractionsDone, name == "answered" ? 1 : 0);
        ExpectNoProtocolError(scene);
    }
}

// ---- the session library's record -------------------------------------------------------------

// What the session library says of the client in the record's test, through its functions below.
struct TLibrarySays {
    IceConn Connection;
    int Version;
    int Revision;
    const char* ClientId;
};
TLibrarySays LibrarySays;

TSessionLibraryView TestLibrary()
{
    return {[](SmcConn) { return LibrarySays.Connection; }, [](SmcConn) { return LibrarySays.Version; },
            [](SmcConn) { return LibrarySays.Revision; },
            [](SmcConn) { return LibrarySays.ClientId ? ::strdup(LibrarySays.ClientId) : nullptr; }};
}

// The toolkit's callbacks: each cancel is noted with its client and data.
struct TCancel {
    SmcConn Client;
    SmPointer Data;
};
std::vector<TCancel> Cancels;

// The program tells the toolkit that the session's end was cancelled (so that it forgets its wait for leave to
// talk to the user) only through a record that reads as the library's. One that disagrees in any way with what the
// library's functions say of it, or whose callbacks are not one client's, is of another layout: nothing is called.
TEST(SessionLibraryRecord, TheToolkitIsToldOnlyThroughARecordThatReadsAsTheLibrarys)
{
    int iceConnection = 0, otherConnection = 0, toolkit = 0, other = 0;
    char id[] = "10a1b2c3d4-client", otherId[] = "10a1b2c3d4-clienT", longerId[] = "10a1b2c3d4-client2",
         shorterId[] = "10a1b2c3d4-clien";
    const auto ice = [](int& object) { return reinterpret_cast<IceConn>(&object); };
    using TChange = std::function<void(TSmcConnectionStart&, TLibrarySays&)>;
    const struct {
        const char* Name;
        TChange Change;
        bool Told = false;
    } cases[] = {
        {"as the library's", [](TSmcConnectionStart&, TLibrarySays&) {}, true},
        {"another connection",
         [&](TSmcConnectionStart&, TLibrarySays& says) { says.Connection = ice(otherConnection); }},
        {"another protocol version", [](TSmcConnectionStart&, TLibrarySays& says) { ++says.Version; }},
        {"another revision", [](TSmcConnectionStart&, TLibrarySays& says) { ++says.Revision; }},
        {"another client id", [&](TSmcConnectionStart&, TLibrarySays& says) { says.ClientId = otherId; }},
        {"a longer client id", [&](TSmcConnectionStart&, TLibrarySays& says) { says.ClientId = longerId; }},
        {"a shorter client id", [&](TSmcConnectionStart&, TLibrarySays& says) { says.ClientId = shorterId; }},
        {"no client id in the record", [](TSmcConnectionStart& record, TLibrarySays&) { record.ClientId = nullptr; }},
        {"no client id from the library", [](TSmcConnectionStart&, TLibrarySays& says) { says.ClientId = nullptr; }},
        {"no callback for the cancel",
         [](TSmcConnectionStart& record, TLibrarySays&) { record.Callbacks.shutdown_cancelled.callback = nullptr; }},
        {"no callback for the end",
         [](TSmcConnectionStart& record, TLibrarySays&) { record.Callbacks.die.callback = nullptr; }},
        {"another client's data for the request to save",
         [&](TSmcConnectionStart& record, TLibrarySays&) { record.Callbacks.save_yourself.client_data = &other; }},
        {"another client's data for the end",
         [&](TSmcConnectionStart& record, TLibrarySays&) { record.Callbacks.die.client_data = &other; }},
        {"another client's data for the save's completion",
         [&](TSmcConnectionStart& record, TLibrarySays&) { record.Callbacks.save_complete.client_data = &other; }},
        {"another client's data for the cancel",
         [&](TSmcConnectionStart& record, TLibrarySays&) { record.Callbacks.shutdown_cancelled.client_data = &other; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmcConnectionStart record{};
        record.Connection = ice(iceConnection);
        record.ProtocolVersion = 1;
        record.ProtocolRevision = 0;
        record.ClientId = id;
        record.Callbacks.save_yourself = {[](SmcConn, SmPointer, int, Bool, int, Bool) {}, &toolkit};
        record.Callbacks.die = {[](SmcConn, SmPointer) {}, &toolkit};
        record.Callbacks.save_complete = {[](SmcConn, SmPointer) {}, &toolkit};
        record.Callbacks.shutdown_cancelled = {[](SmcConn client, SmPointer data) {
                                                   Cancels.push_back({client, data});
                                               },
                                               &toolkit};
        LibrarySays = {ice(iceConnection), 1, 0, id};
        c.Change(record, LibrarySays);
        Cancels.clear();
        const auto client = reinterpret_cast<SmcConn>(&record);
        const bool called = CallShutdownCancelled(client, TestLibrary());
        if (c.Told) {
            EXPECT_TRUE(called);
            ASSERT_EQ(Cancels.size(), 1u);
            EXPECT_EQ(Cancels[0].Client, client);
            EXPECT_EQ(Cancels[0].Data, &toolkit);
        } else {
            EXPECT_FALSE(called);
            EXPECT_TRUE(Cancels.empty());
        }
    }
    EXPECT_FALSE(CallShutdownCancelled(nullptr, TestLibrary()));
}

} // namespace
