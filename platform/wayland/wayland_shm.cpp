#include "wayland_shm.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Enough for one buffer shown, one just given back and one to paint; more
// are never made.
constexpr std::size_t kMostBuffers = 3;
// Past this many separate rectangles, one that holds them all is cheaper.
constexpr std::size_t kMostRects = 24;

}  // namespace

// One buffer of shared memory, the window's size in buffer pixels.
struct TShmPicture::Buffer {
    TShmPicture* owner = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    bool busy = false;        // the compositor may read it
    std::vector<TRect> stale;  // changed since it was last shown
    bool allStale = true;     // never shown yet, or too much changed

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pixels) munmap(pixels, bytes);
    }
};

TShmPicture::TShmPicture(wl_display* display, wl_surface* surface, wl_shm* shm)
    : display_(display), surface_(surface), shm_(shm) {}

TShmPicture::~TShmPicture() {
    if (frame_) wl_callback_destroy(frame_);
    buffers_.clear();
}

void TShmPicture::SetLayout(int width, int height, int bufferScale, double pixelsPerPoint) {
    if (width == width_ && height == height_ && bufferScale == scale_ && pixelsPerPoint == pixelsPerPoint_) return;
    width_ = width;
    height_ = height;
    scale_ = bufferScale;
    pixelsPerPoint_ = pixelsPerPoint;
    // Buffers of an old size go now; the compositor keeps what it shows
    // until the next commit replaces it.
    buffers_.clear();
    pending_.clear();
    pendingAll_ = true;
    if (picture_) Fit(*picture_);
    CommitIfReady();
}

// The picture in the window's buffer pixels: crisp blocks of the
// compositor's scale where the window has the picture's size, else
// whatever the window's size asks for.
void TShmPicture::Fit(const TSurface& picture) {
    if (view_.Fit(picture, width_, height_)) pendingAll_ = true;
}

TScenePoint TShmPicture::ToScene(double x, double y) const {
    return view_.ToScene(int(x * pixelsPerPoint_), int(y * pixelsPerPoint_));
}

void TShmPicture::SetReady() {
    ready_ = true;
    CommitIfReady();
}

void TShmPicture::Show(const TSurface& picture, const std::vector<TRect>& changed) {
    if (picture_ != &picture) pendingAll_ = true;
    picture_ = &picture;
    Fit(picture);
    if (changed.empty()) pendingAll_ = true;
    if (!pendingAll_)
        for (const TRect& r : view_.RoomRects(changed)) AddChangedRect(pending_, r, kMostRects);
    CommitIfReady();
}

// Sends what is pending unless the window may not take a buffer yet, the
// compositor has not yet drawn the last commit, or every buffer is in its
// hands.
void TShmPicture::CommitIfReady() {
    if (!ready_ || !HasPending() || frame_ || !picture_ || width_ <= 0 || height_ <= 0) return;
    Buffer* buffer = FreeBuffer();
    if (!buffer) return;
    BringUpToDate(*buffer);
    for (auto& other : buffers_) {
        if (other.get() == buffer || other->allStale) continue;
        if (pendingAll_) other->allStale = true;
        else
            for (const TRect& r : pending_) AddChangedRect(other->stale, r, kMostRects);
    }
    wl_surface_set_buffer_scale(surface_, scale_);
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    if (pendingAll_) Damage({0, 0, width_, height_});
    else
        for (const TRect& r : pending_) Damage(r);
    pending_.clear();
    pendingAll_ = false;
    frame_ = wl_surface_frame(surface_);
    static const wl_callback_listener frameDone = {[](void* data, wl_callback*, uint32_t) {
        static_cast<TShmPicture*>(data)->FrameDone();
    }};
    wl_callback_add_listener(frame_, &frameDone, this);
    wl_surface_commit(surface_);
    buffer->busy = true;
    wl_display_flush(display_);
}

void TShmPicture::FrameDone() {
    wl_callback_destroy(frame_);
    frame_ = nullptr;
    CommitIfReady();
}

void TShmPicture::Damage(const TRect& r) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        return;
    }
    // An old compositor counts damage in window points: round outwards
    // (a viewport's fraction: the whole window).
    if (pixelsPerPoint_ != scale_) {
        wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
        return;
    }
    int s = scale_;
    wl_surface_damage(surface_, r.Left / s, r.Top / s, (r.Right + s - 1) / s - r.Left / s, (r.Bottom + s - 1) / s - r.Top / s);
}

// What changed since the buffer was last shown, and what is to be shown
// now: the picture where the fit puts it, black around it.
void TShmPicture::BringUpToDate(Buffer& buffer) {
    std::vector<TRect> stale{{0, 0, width_, height_}};
    if (!buffer.allStale && !pendingAll_) {
        stale = buffer.stale;
        stale.insert(stale.end(), pending_.begin(), pending_.end());
    }
    view_.PaintRoom(*picture_, stale, {buffer.pixels, width_, width_, height_, TPixelOrder::Xrgb});
    buffer.stale.clear();
    buffer.allStale = false;
}

TShmPicture::Buffer* TShmPicture::FreeBuffer() {
    for (auto& b : buffers_)
        if (!b->busy) return b.get();
    if (buffers_.size() >= kMostBuffers) return nullptr;
    auto made = MakeBuffer();
    if (!made) return nullptr;
    buffers_.push_back(std::move(made));
    return buffers_.back().get();
}

std::unique_ptr<TShmPicture::Buffer> TShmPicture::MakeBuffer() {
    auto b = std::make_unique<Buffer>();
    b->owner = this;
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
