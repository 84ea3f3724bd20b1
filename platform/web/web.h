// What the browser backend's C++ files share with the page's JavaScript
// (web_page.js, web_jpeg.js, web_text.js): the calls into the page. The
// page runs on the browser's own thread; the game's UI thread and its
// workers are Web Workers, or, in the build without threads, the page's
// thread itself and fibers on it (web_wait.h).
#pragma once
#include <cstdint>

extern "C" {
// Any thread: milliseconds on the page's own timeline. Each worker's
// monotonic clock starts from its own origin, told to it by a message
// that takes its time to arrive; this one is the same in every thread.
double kelvaro_now_ms();
// Game thread, run on the page's thread later: the icon's pixels stay.
void kelvaro_open_window(const std::uint32_t* iconPixels, int iconSize);
// UI thread, run on the page's thread later: a label's new text, the
// page's to free, for screen readers.
void kelvaro_label_changed(char* text);
// Game thread, run on the page's thread while the caller waits.
void kelvaro_open_box(int number, const char* caption, const char* text);
// Any thread, run on the page's thread later: they carry no pointers.
void kelvaro_close_box(int number);
// Where the painter runs on the page's thread: a frame waits.
void kelvaro_request_frame();
// Game thread, run on the page's thread later (the bytes and the request
// stay until answered); the page asks for the picture's memory
// (web_picture_pixels), writes the pixels there and answers through
// web_picture_decoded, or answers web_picture_failed.
void kelvaro_decode_jpeg(const std::uint8_t* data, int size, void* request);
// Game thread itself (a worker's own canvas): the size of a caption, and
// its letters' coverage, one byte a pixel, in a box of that size.
void kelvaro_measure_text(const char* family, int height, int bold, const char* text, int* widthHeightAscent);
void kelvaro_draw_text(const char* family, int height, int bold, const char* text, int width, int height2,
                       int ascent, std::uint8_t* coverage);
}
