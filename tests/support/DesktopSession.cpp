/*
 * Starts and supervises child processes, and on top of them runs an X server, a window manager,
 * command-line tools and scenes. The session constructor brings up the server, learns its display
 * number through a pipe, then starts the manager on it; the other calls need that display name.
 * Input and queries about windows mostly go through one short-lived tool run each, whose printed
 * text is parsed, while pictures, map states and frames are asked of the server over a fresh xcb
 * connection. Pid and Reaped decide whether a child may still be signalled or waited for. Scenes
 * are looked up in a registry filled before main runs.
 */
#include "tests/support/DesktopSession.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace zarn::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never gives a negative number, because poll takes one as a wait without end. A deadline already
// past gives 0, which makes poll look once and return.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Reads what xprop prints for a list of windows: "window id # 0x1400003, 0x1600007" gives the two
// numbers in that order. A text without '#', as for a property that is not set, gives an empty
// list.
std::vector<unsigned long> WindowIds(const std::string& text)
{
    std::vector<unsigned long> ids;
    const std::size_t list = text.find('#');
    if (list == std::string::npos)
        return ids;
    std::istringstream words(text.substr(list + 1));
    std::string word;
    while (words >> word) {
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        char* end = nullptr;
        const unsigned long id = std::strtoul(word.c_str(), &end, 16);
        // A word counts only when all of it is a hexadecimal number. The id 0x0, which stands for
        // no window, is dropped, so ActiveWindow sees an empty list then.
        if (end && *end == '\0' && id != 0)
            ids.push_back(id);
    }
    return ids;
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, bool pipes, int extraFd)
{
    // Everything the child needs is made before the fork.
    std::vector<std::string> variables;
    // An inherited variable that the caller also gives is left out, so each given name appears
    // once: with DISPLAY=:0 inherited and ":12" given, the child sees only ":12".
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (!environment.contains(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // These arrays point into the strings of `arguments` and `variables`, so neither may change
    // until the child has called execvpe.
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    // Close-on-exec keeps these ends out of other children started later. One of them holding a
    // copy of the write end would keep a scene from seeing the end of its input when In is closed.
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
        return;
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    Pid = fork();
    if (Pid == 0) {
        // The child goes with the test program, whatever way that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test program died between the fork and prctl, the death signal would never come;
        // a changed parent shows that case and the child leaves.
        if (getppid() != parent)
            _exit(127);
        // The copies dup2 makes do not carry close-on-exec, so they outlive execvpe while the
        // originals close. With pipes, standard error stays that of the test program, so a scene's
        // messages still show there.
        dup2(pipes ? in[0] : nothing, STDIN_FILENO);
        dup2(pipes ? out[1] : nothing, STDOUT_FILENO);
        if (!pipes)
            dup2(nothing, STDERR_FILENO);
        // The flag is cleared in the child alone; the parent's descriptor keeps its own, so later
        // children do not inherit it.
        if (extraFd >= 0)
            fcntl(extraFd, F_SETFD, 0);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when execvpe failed. Started() is true even so, since the fork worked; a
        // missing program shows as a process that ended with status 127.
        _exit(127);
    }
    close(nothing);
    // The parent gives up the child's ends. While it held out[1] itself, reading Out would never
    // come to an end after the child exits.
    if (pipes) {
        close(in[0]);
        close(out[1]);
        In = in[1];
        Out = out[0];
    }
}

TChildProcess::~TChildProcess()
{
    // SIGTERM comes first so that the child can end in order. WaitUntil triples the 3 seconds, so
    // SIGKILL follows after about 9.
    if (Pid > 0 && !Reaped) {
        kill(Pid, SIGTERM);
        if (!WaitUntil([this] { return !Running(); }, milliseconds(3000)))
            Kill();
    }
    if (In >= 0)
        close(In);
    if (Out >= 0)
        close(Out);
}

bool TChildProcess::Running()
{
    if (Pid <= 0 || Reaped)
        return false;
    // With WNOHANG waitpid gives 0 while the child runs. Once it has given the pid, the system may
    // use that number for another process, so Reaped stops every later signal or wait here.
    if (waitpid(Pid, &Status, WNOHANG) == Pid)
        Reaped = true;
    return !Reaped;
}

void TChildProcess::Kill()
{
    if (Pid <= 0 || Reaped)
        return;
    kill(Pid, SIGKILL);
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {}
    Reaped = true;
}

// Bytes are gathered in Pending and handed out line by line: after "a\nb\nc" arrives, two calls
// give "a" and "b" without polling, and "c" waits for its newline. The timeout is taken as it is,
// not tripled, and covers the whole call however many reads it needs.
std::optional<std::string> TChildProcess::ReadLine(milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (const std::size_t end = Pending.find('\n'); end != std::string::npos) {
            std::string line = Pending.substr(0, end);
            Pending.erase(0, end + 1);
            return line;
        }
        if (Out < 0)
            return std::nullopt;
        pollfd ready{Out, POLLIN, 0};
        const int polled = poll(&ready, 1, MillisecondsLeft(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        // What has come of an unfinished line stays in Pending for the next call.
        if (polled <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t got = read(Out, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // At the end of the output Out becomes -1, so the next turn of the loop, and later calls
        // once Pending holds no whole line, return nothing at once.
        if (got <= 0) {
            close(Out);
            Out = -1;
            continue;
        }
        Pending.append(buffer, std::size_t(got));
    }
}

bool TChildProcess::Tell(const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t written = 0;
    // A pipe may take only part of the text, so writing goes on from where it stopped. After
    // Finish has closed In the loop is not entered and the result is false.
    while (In >= 0 && written < text.size()) {
        const ssize_t put = write(In, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += std::size_t(put);
    }
    return written == text.size();
}

std::optional<int> TChildProcess::Finish(milliseconds timeout)
{
    // The end of its input is what tells a scene to close its windows and return, so this must
    // come before the wait.
    if (In >= 0) {
        close(In);
        In = -1;
    }
    if (!WaitUntil([this] { return !Running(); }, timeout)) { // Patient
        Kill();
        return std::nullopt;
    }
    // The status is the raw one: an exit code of 2 arrives as 512 and needs WEXITSTATUS. A process
    // that was never started counts as not running, but has no status to give.
    return Pid > 0 ? std::optional<int>(Status) : std::nullopt;
}

std::optional<std::string> RunCommand(const std::vector<std::string>& arguments,
                                      const std::map<std::string, std::string>& environment, milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + Patient(timeout);
    TChildProcess command(arguments, environment, true);
    if (!command.Started())
        return std::nullopt;
    std::string output;
    // The output is read to its end before the wait, since a command that fills the pipe would
    // otherwise block and never exit. When the deadline passes here, Finish still looks once
    // whether the command has ended.
    while (auto line = command.ReadLine(milliseconds(MillisecondsLeft(deadline))))
        output += *line + "\n";
    const std::optional<int> status = command.Finish(milliseconds(MillisecondsLeft(deadline)));
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    return output;
}

std::string Word(const std::string& line, const std::string& name)
{
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        if (word.rfind(name + "=", 0) == 0)
            return word.substr(name.size() + 1);
    return {};
}

bool CaseOfThisPart(std::size_t index, const std::string& scene)
{
    // This choice comes before the division into parts, so with it set every part runs that same
    // case.
    if (const char* only = std::getenv("ZARN_DESKTOP_CASE"))
        return scene == only;
    const char* parts = std::getenv("ZARN_TEST_PARTS");
    const char* part = std::getenv("ZARN_TEST_PART_INDEX");
    const unsigned long count = parts ? std::strtoul(parts, nullptr, 10) : 0;
    if (count <= 1)
        return true;
    // With 3 parts, part 1 takes the cases 1, 4, 7 and so on. A count that is unset, 0 or not a
    // number has already returned true above.
    return index % count == (part ? std::strtoul(part, nullptr, 10) : 0);
}

milliseconds Patient(milliseconds wait)
{
    return 3 * wait;
}

// The condition is looked at before the clock, so it is tried at least once even with a timeout of
// 0. It is not interrupted: one that runs a tool can carry the wait past the deadline.
bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + Patient(timeout);
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(20)); // the pace of the polling
    }
}

// ---------------------------------------------------------------------------------------------

TDesktopSession::TDesktopSession()
{
    // The server says the display it found free on a pipe, once it takes connections.
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) {
        Error = "no pipe for the display number";
        return;
    }
    Server = std::make_unique<TChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(number[1]),
                                                                      "-screen", "0", "1280x1024x24", "-nolisten",
                                                                      "tcp", "-noreset"},
                                             std::map<std::string, std::string>{}, false, number[1]);
    // With the parent's write end closed, a server that dies early ends the pipe and the loop
    // below stops at once instead of waiting out its 90 seconds.
    close(number[1]);
    std::string display;
    const Clock::time_point deadline = Clock::now() + Patient(milliseconds(30000));
    for (;;) {
        pollfd ready{number[0], POLLIN, 0};
        if (poll(&ready, 1, MillisecondsLeft(deadline)) <= 0)
            break;
        char digit = 0;
        // The number ends with a newline: "1", "2", "\n" gives the display ":12". The end of the
        // pipe stops the loop too, which leaves the text empty if nothing came.
        if (read(number[0], &digit, 1) != 1 || digit == '\n')
            break;
        display += digit;
    }
    close(number[0]);
    if (display.empty() || !Server->Running()) {
        Error = "Xvfb did not start (is the xvfb package installed? scripts/deps.sh installs it)";
        return;
    }
    DisplayName = ":" + display;

    Manager = std::make_unique<TChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                              std::map<std::string, std::string>{{"DISPLAY", DisplayName}}, false);
    // A window manager that is ready puts this property on the root window. The wait also ends
    // when the manager has died, which is why Running is asked again afterwards.
    const bool managed = WaitUntil(
        [this] {
            const auto check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return !Manager->Running() || (check && check->find("window id #") != std::string::npos);
        },
        milliseconds(30000));
    if (!managed || !Manager->Running())
        Error = "openbox did not take the display (are openbox and x11-utils installed?)";
}

TDesktopSession::~TDesktopSession()
{
    // The manager goes first, while the display it is connected to still exists.
    Manager.reset();
    Server.reset();
}

std::optional<std::string> TDesktopSession::Tool(std::vector<std::string> arguments) const
{
    // RunCommand triples this, so a tool has 30 seconds.
    return RunCommand(arguments, {{"DISPLAY", DisplayName}}, milliseconds(10000));
}

std::vector<unsigned long> TDesktopSession::Stacking() const
{
    const auto text = Tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    // A failed tool and an empty list look the same to the caller.
    return text ? WindowIds(*text) : std::vector<unsigned long>{};
}

unsigned long TDesktopSession::ActiveWindow() const
{
    const auto text = Tool({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const std::vector<unsigned long> ids = text ? WindowIds(*text) : std::vector<unsigned long>{};
    return ids.empty() ? 0 : ids.front();
}

bool TDesktopSession::Click(int x, int y, int times) const
{
    // Move and clicks are one command, with 100 ms between the clicks so that two of them can
    // count as a double-click.
    return Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                 std::to_string(times), "--delay", "100", "1"})
        .has_value();
}

bool TDesktopSession::MovePointer(int x, int y) const
{
    return Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).has_value();
}

bool TDesktopSession::Type(const std::string& text) const
{
    return Tool({"xdotool", "type", "--delay", "20", text}).has_value();
}

bool TDesktopSession::Key(const std::string& name) const
{
    return Tool({"xdotool", "key", name}).has_value();
}

bool TDesktopSession::Minimise(unsigned long window) const
{
    return Tool({"xdotool", "windowminimize", std::to_string(window)}).has_value();
}

bool TDesktopSession::Activate(unsigned long window) const
{
    return Tool({"xdotool", "windowactivate", std::to_string(window)}).has_value();
}

std::vector<std::uint32_t> TDesktopSession::Picture(int x, int y, int width, int height) const
{
    std::vector<std::uint32_t> pixels;
    xcb_connection_t* connection = xcb_connect(DisplayName.c_str(), nullptr);
    // xcb_connect gives an object even when it fails, so the error has to be asked for and the
    // object released on this path too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return pixels;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(x),
                                          std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0U),
                            nullptr);
    // The test's screen is of 24 bits a pixel, each held in 32.
    if (image && image->depth == 24 &&
        std::size_t(xcb_get_image_data_length(image)) == std::size_t(width) * std::size_t(height) * 4) {
        // With the length checked above, each pixel is one 32-bit value: a 10 by 10 rectangle must
        // bring 400 bytes. The mask clears the top byte, which holds no colour at depth 24.
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        pixels.reserve(std::size_t(width) * std::size_t(height));
        for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
            pixels.push_back(data[i] & 0xFFFFFF);
    }
    std::free(image);
    xcb_disconnect(connection);
    return pixels;
}

bool TDesktopSession::Mapped(unsigned long window) const
{
    xcb_connection_t* connection = xcb_connect(DisplayName.c_str(), nullptr);
    bool mapped = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(window)), &error);
        // A window that is mapped under an unmapped ancestor is "unviewable" to the server and
        // counts as mapped here. For a window that is gone there is no reply, which gives false.
        mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        std::free(error);
    }
    xcb_disconnect(connection);
    return mapped;
}

unsigned long TDesktopSession::Frame(unsigned long window) const
{
    xcb_connection_t* connection = xcb_connect(DisplayName.c_str(), nullptr);
    unsigned long frame = 0;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // Climbs from parent to parent until the parent is the root: for a client inside an inner
        // window inside a frame, the third window is the answer. A window directly below the root
        // has no frame and gives 0, and a failed query ends the climb with 0.
        for (xcb_window_t at = xcb_window_t(window);;) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t{XCB_NONE};
            std::free(tree);
            if (parent == XCB_NONE)
                break;
            if (parent == root) {
                frame = at == window ? 0 : at;
                break;
            }
            at = parent;
        }
    }
    xcb_disconnect(connection);
    return frame;
}

bool TDesktopSession::InState(unsigned long window, const std::string& state) const
{
    return Listed(window, "_NET_WM_STATE", state);
}

bool TDesktopSession::Allows(unsigned long window, const std::string& action) const
{
    return Listed(window, "_NET_WM_ALLOWED_ACTIONS", action);
}

bool TDesktopSession::Listed(unsigned long window, const std::string& property, const std::string& name) const
{
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    const auto record = Tool({"xprop", "-id", id, property});
    if (!record)
        return false;
    // "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE, _NET_WM_STATE_MODAL": the name whole, not a longer one.
    for (std::size_t at = record->find(name); at != std::string::npos; at = record->find(name, at + 1)) {
        // The character after the match decides: "_NET_WM_ACTION_MAXIMIZE" is not found in
        // "_NET_WM_ACTION_MAXIMIZE_HORZ", because '_' follows, and the search goes on one
        // character later.
        const std::size_t end = at + name.size();
        if (end == record->size() ||
            !(std::isupper(static_cast<unsigned char>((*record)[end])) || (*record)[end] == '_'))
            return true;
    }
    return false;
}

std::unique_ptr<TChildProcess> TDesktopSession::StartScene(const std::string& name,
                                                           const std::map<std::string, std::string>& environment) const
{
    // The link leads to the running program itself, whatever the working directory or the name it
    // was started by.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The X keyboard library copies strings of a known length that end without a null (strndup),
    // which the sanitizer's strict string checks take for reads past their end.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and this one is put last, since a later setting overrides an
    // earlier one.
    const std::string options = std::string(sanitizer ? sanitizer : "") + ":strict_string_checks=0";
    std::map<std::string, std::string> variables = environment;
    // insert leaves names that are already there, so a caller's own DISPLAY, platform or sanitizer
    // options win over these.
    variables.insert({{"DISPLAY", DisplayName}, {"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", options}});
    return std::make_unique<TChildProcess>(std::vector<std::string>{program, "--scene", name}, variables, true);
}

// ---------------------------------------------------------------------------------------------

namespace {

std::map<std::string, TScene>& Scenes()
{
    // Made at the first call, so registrations from static objects in other source files work in
    // whatever order those are initialised.
    static std::map<std::string, TScene> scenes;
    return scenes;
}

} // namespace

void RegisterScene(const std::string& name, TScene scene)
{
    // A second scene under the same name replaces the first.
    Scenes()[name] = std::move(scene);
}

std::optional<int> RunSceneFromArguments(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--scene") != 0)
        return std::nullopt;
    const auto scene = Scenes().find(argv[2]);
    // An unknown name gives 2 rather than nothing, so the caller can tell it from arguments that
    // ask for no scene.
    if (scene == Scenes().end())
        return 2;
    return scene->second();
}

} // namespace zarn::test
