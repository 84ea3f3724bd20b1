// The game window's pixels sent with XPutImage and a flush: Xlib copies
// them into its requests before XPutImage returns, so nothing is shared
// with the server and nothing needs its answer.
#include "x11.h"  // first: the X headers' macros must not reach the standard ones it includes

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <bit>

namespace {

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

class X11Picture : public TX11Picture {
public:
    X11Picture(Display* display, Window window, int depth)
        : display_(display), window_(window), depth_(depth), gc_(XCreateGC(display, window, 0, nullptr)) {}
    ~X11Picture() override { XFreeGC(display_, gc_); }

    void Show(const std::uint32_t* pixels, int width, int height, int pitch, const SDL_Rect* rects,
              int count) override {
        XImage image{};
        image.width = width;
        image.height = height;
        image.format = ZPixmap;
        image.data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
        image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = depth_;
        image.bytes_per_line = pitch;
        image.bits_per_pixel = 32;
        image.red_mask = 0xff0000;
        image.green_mask = 0xff00;
        image.blue_mask = 0xff;
        if (!XInitImage(&image)) return;
        const SDL_Rect whole{0, 0, width, height};
        if (count == 0) {
            rects = &whole;
            count = 1;
        }
        for (int i = 0; i < count; ++i) {
            SDL_Rect r;  // never past the picture's edges, whatever the caller asks
            if (SDL_IntersectRect(&rects[i], &whole, &r))
                XPutImage(display_, window_, gc_, &image, r.x, r.y, r.x, r.y, r.w, r.h);
        }
        XFlush(display_);
    }

private:
    Display* display_;
    Window window_;
    int depth_;
    GC gc_;
};

}  // namespace

std::unique_ptr<TX11Picture> MakeX11Picture(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return nullptr;
    if (!TakesOurPixels(display, attributes)) return nullptr;
    return std::make_unique<X11Picture>(display, info.info.x11.window, attributes.depth);
}
