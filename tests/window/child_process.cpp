/*
 * Starts a program with posix_spawn, tracks how it ends, and hands back what it wrote. The
 * constructor points the child's output and errors at two temporary files and records either a pid
 * or a start error. Running, WaitFor, Kill and Terminate learn of the child's end through Reap,
 * which stores the status once for later calls. The files can be read while the child runs, and
 * the destructor kills the child before unlinking them. RunTool wraps this whole life in one call.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace window_test {

namespace {

// A fresh empty file for one of the child's streams.
std::string MakeTempFile(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX";
    // mkstemp writes the chosen name over the X's in place, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) return {};
    close(fd);
    return buffer.data();
}

std::string ReadFile(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace

std::string ExitStatus::Describe() const {
    if (exited) return "exited with status " + std::to_string(code);
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The whole name is compared, so dropping PATH leaves PATH_EXTRA alone. An entry without
        // '=' counts as all name.
        std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string& n : names) dropped = dropped || n == name;
        if (!dropped) out.push_back(entry);
    }
    return out;
}

std::vector<std::string> WithPreloaded(std::vector<std::string> environment, const std::string& library) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    for (auto it = environment.begin(); it != environment.end();)
        it = it->rfind("LD_PRELOAD=", 0) == 0 || it->rfind("ASAN_OPTIONS=", 0) == 0 ? environment.erase(it) : it + 1;
    environment.push_back("LD_PRELOAD=" + library);
    // The options come from this process, not from the entry just erased. With detect_leaks=0 set
    // here, the child gets detect_leaks=0:verify_asan_link_order=0.
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
    return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           bool ownGroup)
    : ownGroup_(ownGroup) {
    outPath_ = MakeTempFile("kelvaro-out");
    errPath_ = MakeTempFile("kelvaro-err");
    if (outPath_.empty() || errPath_.empty()) {
        startError_ = "cannot make temporary files for the child's output";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No O_CREAT is needed, since MakeTempFile has already created the file; the mode of 0 is
    // therefore unused.
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_TRUNC, 0);

    std::vector<char*> args, env;
    // These pointers borrow from argv and environment, which must stay unchanged until the spawn
    // call returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    // Signals as a game started from a terminal has them, whatever this
    // test run was started with.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | (ownGroup ? POSIX_SPAWN_SETPGROUP : 0));
    // Group 0 means a new group numbered like the child's pid, which is what lets Kill signal
    // -pid_. It takes effect only with POSIX_SPAWN_SETPGROUP.
    posix_spawnattr_setpgroup(&attributes, 0);

    startedAt_ = Clock::now();
    pid_t pid = -1;
    int error = argv.at(0).find('/') == std::string::npos
                    ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data())
                    : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number instead of setting errno. On failure pid_ stays -1, so
    // Started() is false and the other calls return early.
    if (error != 0) {
        startError_ = "cannot start " + Join(argv) + ": " + std::strerror(error);
        return;
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() {
    Kill();
    if (!outPath_.empty()) unlink(outPath_.c_str());
    if (!errPath_.empty()) unlink(errPath_.c_str());
}

bool ChildProcess::Reap(int options) {
    // True means there is nothing left to wait for, which includes a child that never started. A
    // child can be reaped only once, so a stored status must end the matter here.
    if (pid_ <= 0 || status_) return true;
    int raw = 0;
    pid_t got;
    do got = waitpid(pid_, &raw, options);
    while (got < 0 && errno == EINTR);
    // Zero comes back only under WNOHANG, while the child still runs.
    if (got == 0) return false;
    ExitStatus s;
    if (got > 0 && WIFEXITED(raw)) {
        s.exited = true;
        s.code = WEXITSTATUS(raw);
    } else if (got > 0 && WIFSIGNALED(raw)) {
        s.signal = WTERMSIG(raw);
    }
    status_ = s;
    return true;
}

bool ChildProcess::Running() { return pid_ > 0 && !Reap(WNOHANG); }

std::optional<ExitStatus> ChildProcess::WaitFor(Clock::duration timeout) {
    if (pid_ <= 0) return std::nullopt;
    auto deadline = Clock::now() + timeout;
    // The child is checked before the clock, so even a zero timeout notices one that has already
    // ended.
    while (!Reap(WNOHANG)) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return status_;
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    // The group's other processes may outlive its leader.
    if (ownGroup_ && !status_) ::kill(-pid_, SIGKILL);
    if (Reap(WNOHANG)) return;
    ::kill(pid_, SIGKILL);
    Reap(0);
}

std::optional<ExitStatus> ChildProcess::Terminate(Clock::duration grace) {
    if (pid_ <= 0) return std::nullopt;
    if (!Reap(WNOHANG)) ::kill(pid_, SIGTERM);
    std::optional<ExitStatus> status = WaitFor(grace);
    // A child that had to be killed yields nothing, although Kill has reaped it; a returned status
    // means it ended within the grace period.
    if (!status) Kill();
    return status;
}

std::string ChildProcess::Output() const { return ReadFile(outPath_); }
std::string ChildProcess::Errors() const { return ReadFile(errPath_); }

std::optional<std::string> RunTool(const std::vector<std::string>& argv, Clock::duration timeout) {
    ChildProcess tool(argv, EnvironmentWithout({}));
    if (!tool.Started()) return tool.StartError();
    std::optional<ExitStatus> status = tool.WaitFor(timeout);
    // Returning here destroys the tool object, which kills the process that is still running.
    if (!status) return Join(argv) + " did not finish in time";
    if (!status->exited || status->code != 0)
        return Join(argv) + " " + status->Describe() + "; its errors: " + tool.Errors();
    return std::nullopt;
}

}  // namespace window_test
