// The title picture in a browser: the browser's own decoder, on the page's
// thread (it answers later, through a promise); the game thread waits. A
// decode started early (StartDecodingJpeg) runs while the game builds the
// rest of its window.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "jpeg.h"
#include "web.h"
#include "web_wait.h"

namespace {

struct DecodeRequest {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::mutex mutex;
    std::atomic<std::uint32_t> finished{0};  // the game thread sleeps on it
    bool ok = false;
    TPicture picture;
    std::string error;
};

void Finish(DecodeRequest& request, bool ok) {
    std::lock_guard lock(request.mutex);
    request.ok = ok;
    WakeWord(request.finished);
}

// Decodes started and not yet asked for. A request lives until the page
// has answered it and the game has taken the answer.
std::mutex startedMutex;
std::vector<std::unique_ptr<DecodeRequest>> started;

std::unique_ptr<DecodeRequest> Start(const std::uint8_t* data, std::size_t size) {
    auto request = std::make_unique<DecodeRequest>();
    request->data = data;
    request->size = size;
    kelvaro_decode_jpeg(data, int(size), request.get());
    return request;
}

std::unique_ptr<DecodeRequest> TakeStarted(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(startedMutex);
    auto it = std::find_if(started.begin(), started.end(),
                           [&](const auto& r) { return r->data == data && r->size == size; });
    if (it == started.end()) return nullptr;
    std::unique_ptr<DecodeRequest> request = std::move(*it);
    started.erase(it);
    return request;
}

}  // namespace

void StartDecodingJpeg(const std::uint8_t* data, std::size_t size) {
    auto request = Start(data, size);
    std::lock_guard lock(startedMutex);
    started.push_back(std::move(request));
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, TPicture& out, std::string& error) {
    out = {};
    std::unique_ptr<DecodeRequest> request = TakeStarted(data, size);
    if (!request) request = Start(data, size);
    while (request->finished.load() == 0) SleepOnWord(request->finished, 0, INFINITY);
    std::lock_guard lock(request->mutex);
    if (!request->ok) {
        error = request->error;
        return false;
    }
    out = std::move(request->picture);
    return true;
}

// Called by the page, on its own thread.
extern "C" {

// The picture's own memory, `width` x `height`, for the page to write the
// decoded pixels into: no copy of them in between.
EMSCRIPTEN_KEEPALIVE TColor* web_picture_pixels(void* context, int width, int height) {
    auto& request = *static_cast<DecodeRequest*>(context);
    std::lock_guard lock(request.mutex);
    request.picture.Width = width;
    request.picture.Height = height;
    request.picture.Pixels.assign(std::size_t(width) * height, clBlack);
    return request.picture.Pixels.data();
}

// The page has written each pixel as TColor lays it out in memory (blue,
// green, red) but for the fourth byte, which is its own: cleared here.
EMSCRIPTEN_KEEPALIVE void web_picture_decoded(void* context) {
    auto& request = *static_cast<DecodeRequest*>(context);
    {
        std::lock_guard lock(request.mutex);
        for (TColor& pixel : request.picture.Pixels) pixel &= 0xFFFFFF;
    }
    Finish(request, true);
}

EMSCRIPTEN_KEEPALIVE void web_picture_failed(void* context, char* reason) {
    auto& request = *static_cast<DecodeRequest*>(context);
    {
        std::lock_guard lock(request.mutex);
        request.error = reason ? reason : "the browser cannot decode it";
    }
    std::free(reason);
    Finish(request, false);
}

}  // extern "C"
