#include "map_watch.h"

#include <poll.h>
#include <unistd.h>

namespace window_test {

namespace {

// Windows come and go while the watcher looks at them.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::unique_ptr<MapWatch> MapWatch::Start(const char* name) {
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    Display* marker = XOpenDisplay(name);
    if (!marker) {
        XCloseDisplay(display);
        return nullptr;
    }
    XSetErrorHandler(IgnoreXErrors);
    // Every window made on the root from now on, in the server's order.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    return std::unique_ptr<MapWatch>(new MapWatch(display, marker));
}

MapWatch::MapWatch(Display* display, Display* marker) : display_(display), marker_(marker) {
    for (const std::string& name : kWatched) atoms_[XInternAtom(display_, name.c_str(), False)] = name;
    if (pipe(wakePipe_) != 0) wakePipe_[0] = wakePipe_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

MapWatch::~MapWatch() {
    if (wakePipe_[1] >= 0) (void)!write(wakePipe_[1], "x", 1);
    thread_.join();
    for (int fd : wakePipe_)
        if (fd >= 0) close(fd);
    XCloseDisplay(display_);
    XCloseDisplay(marker_);
}

void MapWatch::Run() {
    for (;;) {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            Handle(e);
        }
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, wakePipe_[0] >= 0 ? 2 : 1, wakePipe_[0] >= 0 ? -1 : 50) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLHUP | POLLERR)) return;
    }
}

bool MapWatch::HasProperty(Window w, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool set = XGetWindowProperty(display_, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                  &data) == Success &&
               type != None;
    if (data) XFree(data);
    return set;
}

// A new window: from now on its property changes come as events too. What
// is set already is read with the server held still, so that nothing
// changes between the look and the first event after it.
void MapWatch::StartTracking(const XCreateWindowEvent& e) {
    Tracked t{e.x, e.y, e.width, e.height, {}, 0};
    t.lookedAt = NextRequest(display_);
    XGrabServer(display_);
    XSelectInput(display_, e.window, PropertyChangeMask);
    for (const auto& [atom, name] : atoms_) t.properties[name] = HasProperty(e.window, atom);
    XUngrabServer(display_);
    XFlush(display_);
    std::lock_guard lock(mutex_);
    tracked_[e.window] = t;
}

void MapWatch::Handle(const XEvent& e) {
    if (e.type == CreateNotify) return StartTracking(e.xcreatewindow);
    std::lock_guard lock(mutex_);
    if (e.type == DestroyNotify && destroyed_.insert(e.xdestroywindow.window).second) changed_.notify_all();
    switch (e.type) {
        case ConfigureNotify:
            if (auto it = tracked_.find(e.xconfigure.window); it != tracked_.end()) {
                it->second.x = e.xconfigure.x, it->second.y = e.xconfigure.y;
                it->second.width = e.xconfigure.width, it->second.height = e.xconfigure.height;
            }
            break;
        case PropertyNotify:
            if (auto atom = atoms_.find(e.xproperty.atom); atom != atoms_.end()) {
                if (auto it = firstMaps_.find(e.xproperty.window); it != firstMaps_.end())
                    it->second.changedSince.insert(atom->second);
                else if (auto it = tracked_.find(e.xproperty.window); it != tracked_.end())
                    it->second.properties[atom->second] = e.xproperty.state == PropertyNewValue;
            }
            break;
        case MapNotify: {
            auto it = tracked_.find(e.xmap.window);
            if (it == tracked_.end() || firstMaps_.count(e.xmap.window)) break;
            const Tracked& t = it->second;
            FirstMap first{t.x, t.y, t.width, t.height, {}, {}};
            // An event carries the number of the last request of ours the
            // server had done when it made the event: a map made before our
            // look at the properties tells only what was still missing then.
            bool mappedBeforeTheLook = e.xmap.serial < t.lookedAt;
            for (const auto& [name, set] : t.properties)
                if (!mappedBeforeTheLook || !set) first.properties[name] = set;
            firstMaps_[e.xmap.window] = first;
            changed_.notify_all();
            break;
        }
        case DestroyNotify: tracked_.erase(e.xdestroywindow.window); break;
        default: break;
    }
}

std::optional<FirstMap> MapWatch::WaitForFirstMap(Window w, Clock::time_point deadline) {
    // A window of ours, made and destroyed now: once the watcher has read
    // its destruction, it has read every event the server made before.
    Window marker = XCreateSimpleWindow(marker_, DefaultRootWindow(marker_), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(marker_, marker);
    XSync(marker_, False);
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [&] { return destroyed_.count(marker) > 0; })) return std::nullopt;
    if (!changed_.wait_until(lock, deadline, [&] { return firstMaps_.count(w) > 0; })) return std::nullopt;
    return firstMaps_[w];
}

}  // namespace window_test
