// The game window's pixels on native Wayland, through shared memory.
//
// SDL shows a window's pixels on Wayland through a GL texture; without a
// GPU driver that is llvmpipe, twenty times the processor X11 costs and a
// hundred megabytes more. Here the pixels go into buffers of shared memory
// (wl_shm) that are attached to SDL's own wl_surface, with damage for the
// changed rectangles only. A buffer the compositor still reads is never
// written: each buffer remembers what changed since it was last shown, and
// is brought up to date when it is next used. At most one commit waits for
// the compositor at a time: what changes meanwhile goes out when its frame
// callback comes, so the compositor's own pace sets ours. The frame
// callbacks and buffer releases arrive on SDL's queue, dispatched while SDL
// takes or waits for events on the UI thread.
#include "wayland.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Enough for one buffer shown, one just given back and one to paint; more
// are never made.
constexpr int kMostBuffers = 3;
// Past this many separate rectangles, one that holds them all is cheaper.
constexpr std::size_t kMostRects = 24;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Rect Around(const Rect& a, const Rect& b) {
    int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

// Rectangles to bring up to date; many become one around them all.
void AddRect(std::vector<Rect>& rects, const Rect& r) {
    if (rects.size() < kMostRects) {
        rects.push_back(r);
        return;
    }
    Rect all = r;
    for (const Rect& each : rects) all = Around(all, each);
    rects.assign(1, all);
}

// The compositor's shared-memory factory, found on a queue of our own so
// that SDL's queue sees nothing of the search; it then moves to SDL's queue.
wl_shm* FindSharedMemory(wl_display* display) {
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_shm* shm = nullptr;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
            auto** found = static_cast<wl_shm**>(data);
            if (!*found && std::strcmp(interface, wl_shm_interface.name) == 0)
                *found = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &shm);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    if (shm) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm), nullptr);
    wl_event_queue_destroy(queue);
    return shm;
}

class WaylandPicture;

// One buffer of shared memory, the window's size.
struct Buffer {
    WaylandPicture* owner = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;             // the compositor may read it
    std::vector<Rect> stale;       // changed since it was last shown
    bool allStale = true;          // never shown yet, or too much changed

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pixels) munmap(pixels, bytes);
    }
};

class WaylandPicture : public TWaylandPicture {
public:
    WaylandPicture(SDL_Window* window, wl_display* display, wl_surface* surface, wl_shm* shm)
        : window_(window), display_(display), surface_(surface), shm_(shm) {}

    ~WaylandPicture() override {
        if (frame_) wl_callback_destroy(frame_);
        buffers_.clear();
        wl_shm_destroy(shm_);
        wl_display_flush(display_);
    }

    void Show(const std::uint32_t* pixels, int width, int height, int pitch, const SDL_Rect* rects,
              int count) override {
        source_ = pixels;
        pitch_ = pitch;
        if (width != width_ || height != height_) {
            // A new size: the old buffers go, each as soon as the compositor lets it go.
            width_ = width;
            height_ = height;
            Retire();
            pending_.clear();
            pendingAll_ = true;
        }
        if (count == 0) pendingAll_ = true;
        for (int i = 0; i < count && !pendingAll_; ++i) {
            Rect r = Clip({rects[i].x, rects[i].y, rects[i].w, rects[i].h});
            if (r.w > 0 && r.h > 0) AddRect(pending_, r);
        }
        CommitIfReady();
    }

private:
    Rect Clip(Rect r) const {
        int left = std::max(r.x, 0), top = std::max(r.y, 0);
        int right = std::min(r.x + r.w, width_), bottom = std::min(r.y + r.h, height_);
        return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }

    bool HasPending() const { return pendingAll_ || !pending_.empty(); }

    // Sends what is pending unless the compositor has not yet drawn the
    // last commit, every buffer is in its hands, or the window is hidden
    // (a surface without its role must not get a buffer).
    void CommitIfReady() {
        if (!HasPending() || frame_ || !source_ || width_ <= 0 || height_ <= 0) return;
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN)) return;
        Buffer* buffer = FreeBuffer();
        if (!buffer) return;
        BringUpToDate(*buffer);
        for (auto& other : buffers_) {
            if (other.get() == buffer || other->allStale) continue;
            if (pendingAll_) other->allStale = true;
            else
                for (const Rect& r : pending_) AddRect(other->stale, r);
        }
        // Set at every commit: SDL may have set its own meanwhile.
        scale_ = BufferScale();
        wl_surface_set_buffer_scale(surface_, scale_);
        wl_surface_attach(surface_, buffer->buffer, 0, 0);
        if (pendingAll_) Damage({0, 0, width_, height_});
        else
            for (const Rect& r : pending_) Damage(r);
        pending_.clear();
        pendingAll_ = false;
        frame_ = wl_surface_frame(surface_);
        static const wl_callback_listener frameDone = {[](void* data, wl_callback*, uint32_t) {
            auto* self = static_cast<WaylandPicture*>(data);
            wl_callback_destroy(self->frame_);
            self->frame_ = nullptr;
            self->CommitIfReady();
        }};
        wl_callback_add_listener(frame_, &frameDone, this);
        wl_surface_commit(surface_);
        buffer->busy = true;
        wl_display_flush(display_);
    }

    // Buffer pixels per window point: whole numbers only, so that each scene
    // pixel stays a block of whole screen pixels.
    int BufferScale() const {
        int points = 0;
        SDL_GetWindowSize(window_, &points, nullptr);
        return points > 0 ? std::max(1, width_ / points) : 1;
    }

    void Damage(const Rect& r) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
            wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
            return;
        }
        // An old compositor counts damage in window points: round outwards.
        int s = std::max(1, scale_);
        wl_surface_damage(surface_, r.x / s, r.y / s, (r.x + r.w + s - 1) / s - r.x / s,
                          (r.y + r.h + s - 1) / s - r.y / s);
    }

    void BringUpToDate(Buffer& buffer) {
        if (buffer.allStale || pendingAll_) {
            Copy(buffer, {0, 0, width_, height_});
        } else {
            for (const Rect& r : buffer.stale) Copy(buffer, r);
            for (const Rect& r : pending_) Copy(buffer, r);
        }
        buffer.stale.clear();
        buffer.allStale = false;
    }

    void Copy(Buffer& buffer, const Rect& r) {
        const auto* from = reinterpret_cast<const unsigned char*>(source_);
        for (int y = r.y; y < r.y + r.h; ++y)
            std::memcpy(buffer.pixels + std::size_t(y) * width_ + r.x, from + std::size_t(y) * pitch_ + r.x * 4,
                        std::size_t(r.w) * 4);
    }

    Buffer* FreeBuffer() {
        for (auto& b : buffers_)
            if (!b->busy) return b.get();
        if (buffers_.size() >= kMostBuffers) return nullptr;
        auto made = MakeBuffer();
        if (!made) return nullptr;
        buffers_.push_back(std::move(made));
        return buffers_.back().get();
    }

    std::unique_ptr<Buffer> MakeBuffer() {
        auto b = std::make_unique<Buffer>();
        b->owner = this;
        b->width = width_;
        b->height = height_;
        b->bytes = std::size_t(width_) * height_ * 4;
        int fd = memfd_create("kelvaro-frame", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        void* at = MAP_FAILED;
        if (ftruncate(fd, off_t(b->bytes)) == 0) at = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        b->pixels = static_cast<std::uint32_t*>(at);
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int32_t(b->bytes));
        b->buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, width_ * 4, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        static const wl_buffer_listener released = {[](void* data, wl_buffer*) {
            auto* buffer = static_cast<Buffer*>(data);
            buffer->busy = false;
            buffer->owner->CommitIfReady();
        }};
        wl_buffer_add_listener(b->buffer, &released, b.get());
        return b;
    }

    // Buffers of an old size are destroyed now; the compositor keeps what
    // it shows until the next commit replaces it.
    void Retire() { buffers_.clear(); }

    SDL_Window* window_;
    wl_display* display_;
    wl_surface* surface_;
    wl_shm* shm_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    wl_callback* frame_ = nullptr;    // the last commit is not yet drawn
    const std::uint32_t* source_ = nullptr;
    int pitch_ = 0, width_ = 0, height_ = 0;
    int scale_ = 1;                   // buffer pixels per window point, each way
    std::vector<Rect> pending_;       // changed, not yet committed
    bool pendingAll_ = false;
};

bool OnWayland(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

}  // namespace

std::uint32_t WaylandWindowFlags() { return SDL_WINDOW_ALLOW_HIGHDPI; }

std::unique_ptr<TWaylandPicture> MakeWaylandPicture(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!OnWayland(window, info)) return nullptr;
    wl_display* display = info.info.wl.display;
    wl_shm* shm = FindSharedMemory(display);
    if (!shm) return nullptr;
    return std::make_unique<WaylandPicture>(window, display, info.info.wl.surface, shm);
}

TWaylandConnection WaylandConnectionOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!OnWayland(window, info)) return {};
    return {info.info.wl.display, wl_display_get_fd(info.info.wl.display)};
}

bool WaylandEventsQueued(void* display) {
    auto* d = static_cast<wl_display*>(display);
    wl_display_flush(d);
    if (wl_display_prepare_read(d) != 0) return true;
    wl_display_cancel_read(d);
    return false;
}

bool WaylandConnectionLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    return OnWayland(window, info) && wl_display_get_error(info.info.wl.display) != 0;
}
