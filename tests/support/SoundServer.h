// A PulseAudio server of the test's own, in a folder of its own: a null sink as its default sink, a sine
// of 441 Hz as its default source, and a unix socket that takes anonymous clients. Its log goes to a file
// in the folder (a pipe nobody reads would stop it once full). The program under test finds it through
// PULSE_SERVER=Address(); a client that is not to start a server of its own when this one is gone is
// given a client.conf with "autospawn = no" (PULSE_CLIENTCONFIG).
#pragma once

#include <string>

#include <sys/types.h>

namespace zarn::test {

class TSoundServer {
public:
    // Nothing starts yet: Address() and Socket() are known before Start(), so a test can pass them on to
    // a process that starts the server itself.
    explicit TSoundServer(std::string folder);
    // Stops a server that still runs (a bounded while, then as Kill()).
    ~TSoundServer();
    TSoundServer(const TSoundServer&) = delete;
    TSoundServer& operator=(const TSoundServer&) = delete;

    // Starts the server and waits until its socket takes a connection (its modules are loaded before the
    // socket), at most 20 s. False when it cannot be started here, ended or was not ready in time. A
    // server killed before may be started again in the same folder.
    bool Start();
    // Ends the server as a crash or `kill -9` does, and removes its socket.
    void Kill();
    // Holds the server as `kill -STOP` does (it stops answering, its connections stay), and lets it go on.
    void Hold();
    void Answer();

    const std::string& Socket() const { return socket; }
    pid_t Pid() const { return pid; }
    std::string Address() const { return "unix:" + socket; }

private:
    bool Connects() const;
    void Reap(int signal);

    std::string folder;
    std::string socket;
    pid_t pid = -1;
};

} // namespace zarn::test
