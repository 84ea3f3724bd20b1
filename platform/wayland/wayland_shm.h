// A window's pixels on Wayland through shared memory (wl_shm), never GL.
//
// The window shows a picture (the scene, a help box) as the core's view
// fits it (scene_view.h), black around it: in a window of the picture's size each
// picture pixel is a block of scale x scale buffer pixels (the compositor's
// scale: whole numbers, crisp); maximised or fullscreen, whatever the
// window's size asks for. Changed
// rectangles only, damaged in buffer pixels; at most one commit waits for
// the compositor at a time: what changes meanwhile goes out when its frame
// callback comes, so the compositor's own pace sets ours. A buffer the
// compositor still reads is never written: each buffer remembers what
// changed since it was last shown and the view brings it up to date when
// it is next used.
#pragma once
#include <memory>
#include <vector>

#include "scene_view.h"
#include "surface.h"

struct wl_display;
struct wl_surface;
struct wl_shm;

class TShmPicture {
public:
    TShmPicture(wl_display* display, wl_surface* surface, wl_shm* shm);
    ~TShmPicture();
    TShmPicture(const TShmPicture&) = delete;
    TShmPicture& operator=(const TShmPicture&) = delete;

    // The window's buffer in pixels, the buffer scale it is given to the
    // compositor with (1 where a viewport maps it onto the window), and
    // buffer pixels per point, which may be a fraction (150 %: 1.5). A
    // change shows the whole window anew.
    void SetLayout(int width, int height, int bufferScale, double pixelsPerPoint);
    // Nothing is committed until the window may take a buffer (its first
    // configure has come).
    void SetReady();
    // These rectangles of `picture` (its own pixels) are to be shown; the
    // whole window when `changed` is empty. The picture must live until the
    // next call: a frame held back is taken from it when the compositor is
    // ready.
    void Show(const TSurface& picture, const std::vector<TRect>& changed);
    // The picture's pixel under a point of the window (in points, as the
    // pointer counts), or nowhere.
    TScenePoint ToScene(double x, double y) const;

private:
    struct Buffer;
    void Fit(const TSurface& picture);
    void CommitIfReady();
    void FrameDone();
    bool HasPending() const { return pendingAll_ || !pending_.empty(); }
    void Damage(const TRect& r);
    void BringUpToDate(Buffer& buffer);
    Buffer* FreeBuffer();
    std::unique_ptr<Buffer> MakeBuffer();

    wl_display* display_;
    wl_surface* surface_;
    wl_shm* shm_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    struct wl_callback* frame_ = nullptr;  // the last commit is not yet drawn
    const TSurface* picture_ = nullptr;
    int width_ = 0, height_ = 0;  // buffer pixels
    int scale_ = 1;               // the buffer scale
    double pixelsPerPoint_ = 1;
    TSceneView view_;
    bool ready_ = false;
    std::vector<TRect> pending_;  // changed, not yet committed
    bool pendingAll_ = true;
};
