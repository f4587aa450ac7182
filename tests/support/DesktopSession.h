// Tests of windows on a real X server with a window manager: what the window manager makes of the
// program's windows (which stands above which, which has the keyboard) is seen only there.
//
// The test program runs as two processes. The tests themselves (gtest) start a desktop of their own
// (TDesktopSession: Xvfb on a free display, openbox on it) and, for each case, the same program again
// as a scene (TSceneProcess): `<program> --scene <name>` with the xcb platform on that display. The
// scene opens the program's windows and says what it shows on its standard output, one line at a
// time; the test watches the window manager's stacking order, answers with real input (xdotool) and
// closes the scene by closing its standard input. Every wait is bounded; the X server, the window
// manager and the scene end with the test (and with the test program, should it die).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zarn::test {

using std::chrono::milliseconds;

// A process of the test: started with its standard input and output on pipes (or with neither),
// killed when the test program dies, and ended (SIGTERM, then SIGKILL) when the object goes.
class TChildProcess {
public:
    // `environment` is added to the test program's own. `extraFd` is kept open in the child.
    TChildProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  bool pipes, int extraFd = -1);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return Pid > 0; }
    pid_t Id() const { return Pid; }
    bool Running();
    // The next line of the child's standard output; nothing when none came in time or the output ended.
    std::optional<std::string> ReadLine(milliseconds timeout);
    // Writes a line to the child's standard input (a scene holding its interface: HoldUntilTold).
    bool Tell(const std::string& line);
    // Closes the child's standard input and waits for it to end: its exit status (as waitpid gives
    // it), or nothing when it did not end in time (it is then killed).
    std::optional<int> Finish(milliseconds timeout);
    void Kill();

private:
    pid_t Pid = -1;
    int In = -1, Out = -1;
    std::string Pending;
    bool Reaped = false;
    int Status = 0;
};

// Runs a command to its end (at most `timeout`, made Patient: a tool that types a path takes many
// times as long on a busy machine) and gives its standard output; nothing when it failed.
std::optional<std::string> RunCommand(const std::vector<std::string>& arguments,
                                      const std::map<std::string, std::string>& environment, milliseconds timeout);

// Whether this process runs the case at `index` of a test's table of cases, whose scene is `scene`.
// ctest runs a desktop test program as several parts side by side, each on a display and in
// folders of its own (ZARN_TEST_PARTS parts, this one numbered ZARN_TEST_PART_INDEX from 0): every
// part runs each test, and part i takes the cases i, i + N, i + 2N … of each table, so that every
// case runs once over all the parts. ZARN_DESKTOP_CASE, when set, picks the case of that scene alone
// (when looking into one).
bool CaseOfThisPart(std::size_t index, const std::string& scene);

// The value of `name=` among the words of a line (a scene's report); empty when it has none.
std::string Word(const std::string& line, const std::string& name);

// A wait for what is to come (a window, a line of a scene, a process's end), made long enough for a
// busy machine: three times what it takes there at most when the machine is idle. The wait ends as
// soon as what it waits for comes, so only a hang reaches it.
milliseconds Patient(milliseconds wait);

// Polls `condition` every few milliseconds until it holds or the time is up (Patient); whether it held.
bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout);

// An X server of the test's own on a free display, with openbox managing it.
class TDesktopSession {
public:
    TDesktopSession();
    ~TDesktopSession();

    // Empty when the desktop is up; else what went wrong.
    const std::string& Failure() const { return Error; }
    const std::string& Display() const { return DisplayName; }

    // The window manager's list of the windows it manages, bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<unsigned long> Stacking() const;
    // The window that has the keyboard in the window manager's view (_NET_ACTIVE_WINDOW), 0 for none.
    unsigned long ActiveWindow() const;
    // Real input: moves the pointer there and clicks the left button (twice: a double-click); types
    // the text into the window with the keyboard.
    bool Click(int x, int y, int times = 1) const;
    // Moves the pointer there (without a click).
    bool MovePointer(int x, int y) const;
    bool Type(const std::string& text) const;
    // Presses a key ("Return", "Escape") in the window that has the keyboard.
    bool Key(const std::string& name) const;
    // Asks the window manager to minimise the window, as its button does; to bring a window to the
    // front with the keyboard, back from minimised too, as a click on its entry in a task bar does.
    bool Minimise(unsigned long window) const;
    bool Activate(unsigned long window) const;
    // Whether the window manager's record of the window holds the state ("_NET_WM_STATE_MODAL");
    // whether it keeps the window on top (_NET_WM_STATE_ABOVE).
    bool InState(unsigned long window, const std::string& state) const;
    bool StaysOnTop(unsigned long window) const { return InState(window, "_NET_WM_STATE_ABOVE"); }
    // Whether the window manager offers the action on the window ("_NET_WM_ACTION_MAXIMIZE_HORZ"), by
    // its list of the actions it allows (_NET_WM_ALLOWED_ACTIONS).
    bool Allows(unsigned long window, const std::string& action) const;
    // The picture on the screen in the rectangle, as the X server has it now (what a user sees, the
    // pointer aside): one pixel a value (0xRRGGBB), row by row; empty when the server gave none.
    std::vector<std::uint32_t> Picture(int x, int y, int width, int height) const;
    // Whether the window is mapped (on the screen, unless its frame is not), as the X server has it.
    bool Mapped(unsigned long window) const;
    // The frame the window manager gave the window (the window's ancestor just below the root); 0 for
    // a window without one, or gone.
    unsigned long Frame(unsigned long window) const;
    // The window manager's process, which a scene holds (SIGSTOP) to play a slow window manager.
    pid_t WindowManager() const { return Manager ? Manager->Id() : -1; }

    // Starts this program again as the scene of that name on this display, with `environment` added.
    std::unique_ptr<TChildProcess> StartScene(const std::string& name,
                                              const std::map<std::string, std::string>& environment = {}) const;

private:
    std::optional<std::string> Tool(std::vector<std::string> arguments) const;
    // Whether the window's list property (of atoms) holds the name.
    bool Listed(unsigned long window, const std::string& property, const std::string& name) const;

    std::unique_ptr<TChildProcess> Server, Manager;
    std::string DisplayName, Error;
};

// The scenes of a test program: `<program> --scene <name>` runs the one registered under the name
// (on the platform and display the environment gives) and ends the program with its result.
using TScene = std::function<int()>;
void RegisterScene(const std::string& name, TScene scene);
struct TSceneRegistration {
    TSceneRegistration(const std::string& name, TScene scene) { RegisterScene(name, std::move(scene)); }
};
// The scene's result, or nothing when the arguments name no scene.
std::optional<int> RunSceneFromArguments(int argc, char** argv);

} // namespace zarn::test
