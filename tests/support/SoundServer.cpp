/*
 * Runs a pulseaudio process as a direct child, with its script, home, log and socket all in one
 * folder. Start() writes the script, spawns the child and polls the socket until a connection
 * succeeds. The shared state is pid: above zero it names a child not yet waited for, and -1 means
 * there is none. Ending the server goes through Reap(), which collects the child, resets pid and
 * removes the socket file, so that Start() can run again.
 */
#include "tests/support/SoundServer.h"

#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zarn::test {

// The socket path is built from the member, not the moved-from parameter; this relies on folder
// being declared before socket.
TSoundServer::TSoundServer(std::string serverFolder) : folder(std::move(serverFolder)), socket(folder + "/native") {}

TSoundServer::~TSoundServer()
{
    Reap(SIGTERM);
}

bool TSoundServer::Start()
{
    // A server that ended by itself after a successful start still counts here, until Kill()
    // collects it and resets pid.
    if (pid > 0)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(folder + "/run", ec);
    std::filesystem::create_directories(folder + "/home/.config", ec);
    std::filesystem::remove(socket, ec);
    const std::string script = folder + "/server.pa";
    WriteFileText(script,
                  "load-module module-null-sink sink_name=zarn_sink\n"
                  "load-module module-sine-source source_name=zarn_sine rate=44100 frequency=441\n"
                  "set-default-source zarn_sine\n"
                  "set-default-sink zarn_sink\n"
                  "load-module module-native-protocol-unix socket=\"" +
                      socket + "\" auth-anonymous=1\n");
    const char* path = std::getenv("PATH");
    // This is the child's whole environment, so no other variable of the test process reaches the
    // server.
    std::vector<std::string> env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "HOME=" + folder + "/home",
                                    "XDG_RUNTIME_DIR=" + folder + "/run",
                                    "XDG_CONFIG_HOME=" + folder + "/home/.config"};
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "-F",
                                     script,
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--system=false",
                                     "--disallow-exit=no",
                                     "--disable-shm=yes",
                                     "--log-target=stderr",
                                     "--log-level=info"};
    // These arrays point into the strings of args and env, which must stay unchanged until the
    // spawn.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The log is appended to, so the log of a server started again follows the one before.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Follows the opening of descriptor 1, so that the log written to stderr lands in the same
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int started = posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        pid = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the result is 0 while the child runs and its pid once it has ended. That
        // call also collects the child, so the number must be forgotten: the system may give it to
        // another process.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        if (Connects())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return false;
}

void TSoundServer::Kill()
{
    Reap(SIGKILL);
}

void TSoundServer::Hold()
{
    // The check matters because kill() with -1 would signal every process the user may signal.
    if (pid > 0)
        ::kill(pid, SIGSTOP);
}

void TSoundServer::Answer()
{
    if (pid > 0)
        ::kill(pid, SIGCONT);
}

// Sends the signal and waits for the server to end; one that outlives SIGTERM by 5 s is killed.
void TSoundServer::Reap(int signal)
{
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool ended = false;
    // SIGKILL skips this polling and goes straight to the blocking wait below. A server held by
    // SIGSTOP does not act on SIGTERM, so it uses up the 5 s and is then killed.
    while (!ended && signal != SIGKILL && std::chrono::steady_clock::now() < deadline) {
        // An error (-1) counts as ended too, as there is then no child to wait for.
        ended = ::waitpid(pid, nullptr, WNOHANG) != 0;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
    std::error_code ec;
    // A killed server cannot remove its own socket file.
    std::filesystem::remove(socket, ec);
}

bool TSoundServer::Connects() const
{
    // Only a completed connection counts, since a socket file may exist with nobody listening on
    // it.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed structure and the size less one keep the path terminated; the folder's path must
    // be short enough for the whole socket path to fit.
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    const bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(s);
    return connected;
}

} // namespace zarn::test
