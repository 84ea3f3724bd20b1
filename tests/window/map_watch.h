// What a player sees at the very first moment a window shows: its size,
// its place and which of its properties were already set. Read from the X
// server's own events, in the order the server made them, by a watcher
// that is listening before the game starts.
#pragma once

#include <X11/Xlib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace window_test {

// A top-level window at the moment it was first mapped.
struct FirstMap {
    int x = 0, y = 0;  // relative to the root window (no window manager reparents here)
    int width = 0, height = 0;
    // Per watched property: whether it was set when the window was mapped.
    // Missing when that cannot be told: the window was already mapped when
    // the watcher first looked at it, and the property was set by then.
    std::map<std::string, bool> properties;
    // The watched properties changed after the first map (set anew, or deleted).
    std::set<std::string> changedSince;

    std::optional<bool> Had(const std::string& property) const {
        auto it = properties.find(property);
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
    bool ChangedSince(const std::string& property) const { return changedSince.count(property) > 0; }
};

class MapWatch {
public:
    // The properties whose state at the first map is recorded.
    static inline const std::vector<std::string> kWatched = {"_NET_WM_ICON", "WM_TRANSIENT_FOR", "WM_NAME"};

    // Starts watching the display (by default the one DISPLAY names); nothing if it cannot be opened.
    static std::unique_ptr<MapWatch> Start(const char* display = nullptr);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // How `w` was when first mapped, and what changed since, up to now.
    // Waits for the events up to now to be read, up to the deadline;
    // nothing if it was never mapped by then.
    std::optional<FirstMap> WaitForFirstMap(Window w, Clock::time_point deadline);

private:
    struct Tracked {
        int x = 0, y = 0, width = 0, height = 0;
        std::map<std::string, bool> properties;  // as now, while not yet mapped
        unsigned long lookedAt = 0;               // the request that first looked at them
    };

    MapWatch(Display* display, Display* marker);
    void Run();
    void Handle(const XEvent& e);
    void StartTracking(const XCreateWindowEvent& e);
    bool HasProperty(Window w, Atom property);

    Display* display_;
    Display* marker_;  // the caller's: makes a window whose creation marks "now" among the events
    int wakePipe_[2] = {-1, -1};  // written once to end the watcher's thread
    std::map<Atom, std::string> atoms_;
    std::thread thread_;

    std::mutex mutex_;  // guards what follows, shared with the test's thread
    std::condition_variable changed_;
    std::map<Window, Tracked> tracked_;
    std::map<Window, FirstMap> firstMaps_;
    std::set<Window> destroyed_;  // also the markers
};

}  // namespace window_test
