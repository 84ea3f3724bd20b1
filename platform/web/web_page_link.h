// What the page's thread and the game's threads share: the page hands the
// game its input, the boxes the player closed and the room the scene is
// shown in (the calls in web_page_link.cpp, made by web_input.js and
// web_page.js), and the game's UI thread takes them (web_backend.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "backend.h"
#include "box_stack.h"
#include "surface.h"
#include "web_keys.h"

// It outlives any backend: the page may still call in while the game shuts down.
struct PageLink {
    std::mutex mutex;  // the page holds it only to push; the game never while it sleeps
    // Pushed by the page's thread, taken by the game's UI thread. A click
    // comes at a pixel of the room; the UI thread maps it to the scene.
    TEventQueue events;
    // Bumped after each push and each wake: the game thread sleeps on it
    // with a timeout in fractions of a millisecond (a condition variable's
    // timeout goes through the wall clock, which counts whole milliseconds).
    std::atomic<std::uint32_t> signal{0};
    bool woken = false;
    TBoxStack boxes;  // open, the newest last
    TWebKeys keys;    // the page's keys, taken on the page's thread

    // The room the page gives the scene: the canvas's box in device pixels
    // (empty until the page has measured it).
    TSize room;
};

PageLink& Link();

// Something for the game's UI thread: it wakes from its wait.
void Signal(PageLink& link);
