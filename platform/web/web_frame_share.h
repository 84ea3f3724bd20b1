// The picture the game's UI thread shares with whoever paints the canvas:
// the painter is JavaScript (web_painter.js), in a worker of its own that
// owns the canvas or on the page's thread. The UI thread paints the room
// the page gives the scene into the picture (RGBA bytes, as a canvas
// wants them), notes what changed, and tells the painter, who copies that
// at its next display frame. The painter reads the share's words where
// the game says they lie (web_frame_share_words), never at offsets of its own.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "scene_view.h"
#include "surface.h"

struct FrameShare {
    static constexpr int kMostRects = 32;  // beyond this, one box around them all

    std::atomic<std::int32_t> lock{0};     // 1 while one side reads or writes the picture
    std::atomic<std::int32_t> signal{0};   // bumped when a frame waits to be shown
    std::atomic<std::int32_t> pending{0};  // a frame waits: set by the game, cleared by the painter
    std::int32_t ownCanvas = 0;            // the painter is a worker that owns the canvas
    std::int32_t pixels = 0;               // address of the picture
    std::int32_t width = 0, height = 0;
    std::int32_t count = 0;                // changed rectangles in `rects`
    std::atomic<std::int32_t> shown{0};    // frames the painter has shown
    double lastShownMs = 0;                // when it showed the last, on the page's timeline
    std::int32_t rects[4 * kMostRects] = {};  // left, top, right, bottom each
    std::int32_t scene[4] = {};  // where the picture shows the scene: left, top, right, bottom
};
static_assert(sizeof(std::atomic<std::int32_t>) == 4 && std::atomic<std::int32_t>::is_always_lock_free,
              "the painter takes the atomic words for plain 32-bit ones, with Atomics");

// At a fixed place from the start: the page starts the painter on it
// before main runs, so the painter is ready for the first frame.
extern FrameShare frameShare;

// The game's side of the picture's lock. The painter holds it only to copy
// what changed, and never waits for it: busy, it tries at its next frame.
class FrameLock {
public:
    explicit FrameLock(FrameShare& share);
    ~FrameLock();
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;

private:
    FrameShare& share_;
};

// With the lock held: the picture sized to a room of `size` (new memory,
// to be painted whole, when the size is new), as a room to paint in.
TRoom PictureRoom(FrameShare& share, TSize size);

// With the lock held: these rectangles of the picture were painted anew,
// and the scene lies at `scene` in it. True when the painter is to be told
// (TellPainter, once the lock is let go): something changed and no frame
// waited yet.
bool AddToFrame(FrameShare& share, const std::vector<TRect>& painted, const TRect& scene);

// A frame waits: the painter's worker is woken, or the page's thread asked
// for a display frame.
void TellPainter(FrameShare& share);
