// The game window's pixels sent to the X server without waiting for it.
//
// On a local server the changed rectangles go through a ring of shared
// memory: each present copies them to fresh room in the ring and asks the
// server to take them from there (MIT-SHM), a few bytes on the socket
// however large they are. Room is reused only after one round trip once
// the ring is full, which proves the server has read everything before
// it: one wait per lap of the ring (seconds of play), not one per frame.
// Where shared memory cannot be used (a remote display), and for a
// rectangle larger than the whole ring, XPutImage copies the pixels into
// the request itself.
#include "x11.h"  // first: the X headers' macros must not reach the standard ones it includes

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

namespace {

// Room for a few seconds of ordinary play between two waits.
constexpr std::size_t kRingBytes = 4 << 20;

// Pixels of 32 bits, 0x00RRGGBB, in this machine's byte order: what the
// game paints. Xlib swaps the bytes if the server wants the other order.
// SDL gives its windows a DirectColor visual where there is one, with a
// colour map that leaves every value as it is: the same pixels do.
bool TakesOurPixels(Display* display, const XWindowAttributes& window) {
    const Visual* visual = window.visual;
    if (window.depth != 24 || !visual || (visual->c_class != TrueColor && visual->c_class != DirectColor)) return false;
    if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fourBytes = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == window.depth) fourBytes = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return fourBytes;
}

// An image header over pixels of ours, laid out as the game paints them.
XImage ImageOver(const void* pixels, int width, int height, int pitch, int depth) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = const_cast<char*>(static_cast<const char*>(pixels));
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = pitch;
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    XInitImage(&image);
    return image;
}

// A shared-memory segment the server has attached, or none. A remote
// server refuses it with an error, which is caught here and means "none".
class SharedRing {
public:
    explicit SharedRing(Display* display) : display_(display) {
        if (!XShmQueryExtension(display)) return;
        int id = shmget(IPC_PRIVATE, kRingBytes, IPC_CREAT | 0600);
        if (id < 0) return;
        void* at = shmat(id, nullptr, 0);
        // Freed by the system once both sides let go, even if the game is killed.
        shmctl(id, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) return;
        segment_.shmid = id;
        segment_.shmaddr = static_cast<char*>(at);
        segment_.readOnly = True;
        refused = false;
        XErrorHandler before = XSetErrorHandler(NoteRefusal);
        Status asked = XShmAttach(display, &segment_);
        XSync(display, False);
        XSetErrorHandler(before);
        if (!asked || refused) {
            shmdt(at);
            segment_.shmaddr = nullptr;
        }
    }
    ~SharedRing() {
        if (!segment_.shmaddr) return;
        XShmDetach(display_, &segment_);
        XFlush(display_);
        shmdt(segment_.shmaddr);  // the server keeps its own mapping until it has detached
    }
    SharedRing(const SharedRing&) = delete;
    SharedRing& operator=(const SharedRing&) = delete;

    bool Usable() const { return segment_.shmaddr != nullptr; }

    // Sends one rectangle through the ring; false when it is larger than
    // the whole ring.
    bool Send(Drawable target, GC gc, const char* pixels, int pitch, int depth, const SDL_Rect& r, int left, int top) {
        std::size_t rowBytes = std::size_t(r.w) * 4;
        std::size_t bytes = rowBytes * r.h;
        if (bytes > kRingBytes) return false;
        if (head_ + bytes > kRingBytes) {
            // Everything sent so far has been read once the server answers.
            XSync(display_, False);
            head_ = 0;
        }
        char* room = segment_.shmaddr + head_;
        for (int y = 0; y < r.h; ++y)
            std::memcpy(room + y * rowBytes, pixels + std::size_t(r.y + y) * pitch + std::size_t(r.x) * 4, rowBytes);
        XImage image = ImageOver(room, r.w, r.h, int(rowBytes), depth);
        image.obdata = reinterpret_cast<char*>(&segment_);
        XShmPutImage(display_, target, gc, &image, 0, 0, left + r.x, top + r.y, r.w, r.h, False);
        head_ = (head_ + bytes + 63) & ~std::size_t(63);
        return true;
    }

private:
    static int NoteRefusal(Display*, XErrorEvent*) {
        refused = true;
        return 0;
    }
    static inline bool refused = false;  // UI thread only, between setting and restoring the handler

    Display* display_;
    XShmSegmentInfo segment_{};
    std::size_t head_ = 0;  // where the next rectangle goes
};

class X11Picture : public TX11Picture {
public:
    X11Picture(Display* display, Window window, int depth)
        : display_(display), window_(window), depth_(depth), gc_(XCreateGC(display, window, 0, nullptr)),
          ring_(display) {}
    ~X11Picture() override { XFreeGC(display_, gc_); }

    void Show(const std::uint32_t* pixels, int width, int height, int pitch, int left, int top, const SDL_Rect* rects,
              int count) override {
        const SDL_Rect whole{0, 0, width, height};
        if (count == 0) {
            rects = &whole;
            count = 1;
        }
        XImage image = ImageOver(pixels, width, height, pitch, depth_);
        for (int i = 0; i < count; ++i) {
            SDL_Rect r;  // never past the picture's edges, whatever the caller asks
            if (!SDL_IntersectRect(&rects[i], &whole, &r)) continue;
            if (ring_.Usable() && ring_.Send(window_, gc_, image.data, pitch, depth_, r, left, top)) continue;
            XPutImage(display_, window_, gc_, &image, r.x, r.y, left + r.x, top + r.y, r.w, r.h);
        }
        XFlush(display_);
    }

    void Black(const SDL_Rect& r) override {
        XSetForeground(display_, gc_, 0);
        XFillRectangle(display_, window_, gc_, r.x, r.y, unsigned(r.w), unsigned(r.h));
    }

private:
    Display* display_;
    Window window_;
    int depth_;
    GC gc_;
    SharedRing ring_;
};

}  // namespace

std::unique_ptr<TX11Picture> MakeX11Picture(SDL_Window* window) {
    TX11Handles x11 = X11HandlesOf(window);
    Display* display = static_cast<Display*>(x11.display);
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display, x11.window, &attributes)) return nullptr;
    if (!TakesOurPixels(display, attributes)) return nullptr;
    return std::make_unique<X11Picture>(display, x11.window, attributes.depth);
}
