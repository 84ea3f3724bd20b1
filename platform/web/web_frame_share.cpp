#include "web_frame_share.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <cmath>
#include <string>
#include <utility>

#include "web.h"

FrameShare frameShare;

namespace {

// The picture's memory, never freed: the painter may still copy from it
// while the game shuts down, and the page keeps the last picture standing.
std::vector<TColor>& PictureMemory() {
    static auto* memory = new std::vector<TColor>;
    return *memory;
}

// The rectangles of the frame that waits for the painter (who empties the
// list as it takes the frame), and that list written back.
std::vector<TRect> WaitingRects(const FrameShare& share) {
    std::vector<TRect> rects;
    for (int i = 0; i < share.count; ++i) {
        const std::int32_t* r = share.rects + 4 * i;
        rects.push_back({r[0], r[1], r[2], r[3]});
    }
    return rects;
}

void SetWaitingRects(FrameShare& share, const std::vector<TRect>& rects) {
    share.count = std::int32_t(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        std::int32_t* at = share.rects + 4 * i;
        at[0] = rects[i].Left, at[1] = rects[i].Top, at[2] = rects[i].Right, at[3] = rects[i].Bottom;
    }
}

// Where each of the share's words lies in the game's memory, by name: a
// JSON object of byte addresses.
std::string WordsAsJson(const FrameShare& share) {
    const std::pair<const char*, const void*> words[] = {
        {"lock", &share.lock},     {"signal", &share.signal},       {"pending", &share.pending},
        {"ownCanvas", &share.ownCanvas}, {"pixels", &share.pixels}, {"width", &share.width},
        {"height", &share.height}, {"count", &share.count},         {"shown", &share.shown},
        {"lastShownMs", &share.lastShownMs}, {"rects", share.rects}, {"scene", share.scene},
    };
    std::string json;
    for (const auto& [name, at] : words)
        json += (json.empty() ? "{\"" : ",\"") + std::string(name) + "\":" +
                std::to_string(reinterpret_cast<std::uintptr_t>(at));
    return json + "}";
}

}  // namespace

FrameLock::FrameLock(FrameShare& share) : share_(share) {
    while (share_.lock.exchange(1) != 0) emscripten_futex_wait(&share_.lock, 1, INFINITY);
}

FrameLock::~FrameLock() {
    share_.lock.store(0);
    emscripten_futex_wake(&share_.lock, 1);
}

TRoom PictureRoom(FrameShare& share, TSize size) {
    std::vector<TColor>& memory = PictureMemory();
    if (memory.empty() || size.Width != share.width || size.Height != share.height) {
        memory.assign(std::size_t(size.Width) * size.Height, 0);
        share.pixels = std::int32_t(reinterpret_cast<std::uintptr_t>(memory.data()));
        share.width = size.Width;
        share.height = size.Height;
    }
    return {memory.data(), size.Width, size.Width, size.Height, TPixelOrder::Rgba};
}

bool AddToFrame(FrameShare& share, const std::vector<TRect>& painted, const TRect& scene) {
    share.scene[0] = scene.Left, share.scene[1] = scene.Top, share.scene[2] = scene.Right, share.scene[3] = scene.Bottom;
    std::vector<TRect> waiting = WaitingRects(share);
    for (const TRect& r : painted) AddChangedRect(waiting, r, FrameShare::kMostRects);
    SetWaitingRects(share, waiting);
    return share.count > 0 && share.pending.exchange(1) == 0;
}

void TellPainter(FrameShare& share) {
    if (share.ownCanvas) {
        share.signal.fetch_add(1);
        emscripten_futex_wake(&share.signal, 1);
    } else {
        kelvaro_request_frame();
    }
}

extern "C" {

// Once, as the page starts the painter.
EMSCRIPTEN_KEEPALIVE const char* web_frame_share_words() {
    static const std::string words = WordsAsJson(frameShare);
    return words.c_str();
}

// For the bench: the frames shown so far, and when the last one was.
EMSCRIPTEN_KEEPALIVE int web_frames_shown() { return frameShare.shown.load(); }
EMSCRIPTEN_KEEPALIVE double web_last_frame_ms() { return frameShare.lastShownMs; }

}  // extern "C"
