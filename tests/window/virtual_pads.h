// The test's end of the gamepads preloaded into the game (virtual_pad.cpp):
// a named pipe the game reads its orders from.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace window_test {

class VirtualPads {
public:
    VirtualPads() {
        char dir[] = "/tmp/kelvaro-pads-XXXXXX";
        if (mkdtemp(dir)) dir_ = dir;
        pipe_ = dir_ + "/orders";
        mkfifo(pipe_.c_str(), 0600);
    }
    ~VirtualPads() {
        if (fd_ >= 0) close(fd_);
        unlink(pipe_.c_str());
        rmdir(dir_.c_str());
    }
    VirtualPads(const VirtualPads&) = delete;
    VirtualPads& operator=(const VirtualPads&) = delete;

    // `environment` with the pads preloaded.
    std::vector<std::string> Environment(const std::vector<std::string>& environment) const {
        std::vector<std::string> out = WithPreloaded(environment, KELVARO_VIRTUAL_PAD);
        out.push_back("KELVARO_TEST_PAD=" + pipe_);
        return out;
    }

    // Sends one order (virtual_pad.cpp lists them); the game opens its end
    // of the pipe once it has started its pads: waits for that a while.
    bool Send(const std::string& order) {
        using namespace std::chrono_literals;
        for (auto deadline = std::chrono::steady_clock::now() + 10s; fd_ < 0;) {
            fd_ = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0 || errno != ENXIO || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(20ms);
        }
        std::string line = order + "\n";
        return fd_ >= 0 && write(fd_, line.data(), line.size()) == ssize_t(line.size());
    }

private:
    std::string dir_, pipe_;
    int fd_ = -1;
};

}  // namespace window_test
