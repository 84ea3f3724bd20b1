// A program started by the tests: the game itself, or a tool such as xdotool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How a child ended: its exit code, or the signal that killed it.
struct ExitStatus {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string Describe() const;
};

// The environment of this process, without the named variables.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);

// `environment` with a library of the tests' own preloaded into the game
// (instead of any other). A sanitizer's runtime would want to come first;
// these libraries do not care.
std::vector<std::string> WithPreloaded(std::vector<std::string> environment, const std::string& library);

// A child process whose standard output and error go to files of their own
// and whose standard input is /dev/null. A child still running when this
// object goes away is killed and reaped, so no test leaves one behind.
class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH when it has no '/'). A child that
    // leads a process group of its own is killed with all it started.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 bool ownGroup = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& StartError() const { return startError_; }
    pid_t Pid() const { return pid_; }
    Clock::time_point StartedAt() const { return startedAt_; }

    bool Running();
    // Waits for the child to end, polling; nothing if it still runs at the deadline.
    std::optional<ExitStatus> WaitFor(Clock::duration timeout);
    void Kill();
    // Asks the child to end (SIGTERM), waits, and kills it if it will not.
    std::optional<ExitStatus> Terminate(Clock::duration grace);

    std::string Output() const;
    std::string Errors() const;

private:
    bool Reap(int options);

    pid_t pid_ = -1;
    bool ownGroup_ = false;
    std::optional<ExitStatus> status_;
    std::string startError_;
    std::string outPath_, errPath_;
    Clock::time_point startedAt_;
};

// Runs a tool to its end. Returns nothing when it succeeded, else what went
// wrong: it could not be started, failed, or did not finish within the timeout.
std::optional<std::string> RunTool(const std::vector<std::string>& argv, Clock::duration timeout = 10s);

}  // namespace window_test
