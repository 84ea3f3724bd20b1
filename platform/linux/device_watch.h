// Watches for gamepad input without costing anything while nothing comes:
// a thread of its own sleeps in poll() on the pads' device nodes and on
// /dev/input (a pad plugged in or out), and tells the UI thread through
// `changed` when one of them has something. SDL reads the devices only
// when asked (pads_sdl.h); this says when to ask. No pad and no
// plugging: the thread sleeps for good, no timer ticks.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDeviceWatch {
public:
    // `changed` is called on the watch's thread.
    static std::unique_ptr<TDeviceWatch> Start(std::function<void()> changed);
    virtual ~TDeviceWatch() = default;

    // UI thread: the devices to watch from now on. A pad with no device node
    // (SDL's virtual ones) or one that cannot be opened is `unseen`: then
    // `changed` is called once a frame while there is one.
    virtual void Watch(const std::vector<std::string>& devices, bool unseen) = 0;
};
