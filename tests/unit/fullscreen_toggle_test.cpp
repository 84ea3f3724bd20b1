// Fullscreen presses that come faster than the window system answers:
// the requests that go out, and the state they end in.
#include "fullscreen_toggle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The moments are handed to the toggle as they stand, so a row that spans seconds runs without
// waiting.
struct Step {
    TMicros at;
    char what;  // 'p' a press, 'F' shown fullscreen, 'w' shown windowed, 'r' the retry is due
};

// The requests sent, as "F" (fullscreen) and "w" (windowed), in order.
std::string Requests(const std::vector<Step>& steps, bool* wanted = nullptr, TMicros* retryAt = nullptr) {
    // A new toggle for each call, so no row sees another's state. It starts windowed: the first
    // press asks for fullscreen.
    TFullscreenToggle toggle;
    std::string sent;
    for (const Step& s : steps) {
        // Each call may return a request: true for fullscreen, false for windowed, empty when
        // nothing is to go out. Any letter but p and r goes to Shown, where all but F mean
        // windowed.
        std::optional<bool> ask = s.what == 'p'   ? toggle.Press(s.at)
                                  : s.what == 'r' ? toggle.Retry(s.at)
                                                  : toggle.Shown(s.what == 'F', s.at);
        if (ask) sent += *ask ? "F" : "w";
    }
    if (wanted) *wanted = toggle.Wanted();
    if (retryAt) *retryAt = toggle.RetryAt();
    return sent;
}

TEST(FullscreenToggle, PressesFasterThanTheAnswersEndInTheStateTheyCountTo) {
    constexpr TMicros ms = 1000;
    // In the row that sends "Fww", the w asked for at 40 ms goes out again at 1040 ms, a second
    // later, and not at 500 ms.
    const struct {
        const char* what;
        std::vector<Step> steps;
        // A request in flight holds later ones back: presses at 0, 3 and 6 ms send one F, and the
        // F shown at 30 ms matches the third press. After only two presses, that same answer
        // brings out a w.
        std::string sent;
        // The requests alone don't give this: presses at 0 and 2 ms send just F, yet the row ends
        // windowed, as the w shown at 1500 ms already matches the second press.
        bool wanted;
    } cases[] = {
        {"one press, answered", {{0, 'p'}, {30 * ms, 'F'}}, "F", true},
        {"two presses, each answered", {{0, 'p'}, {30 * ms, 'F'}, {500 * ms, 'p'}, {530 * ms, 'w'}}, "Fw", false},
        {"three presses before any answer: one request, then the last state",
         {{0, 'p'}, {3 * ms, 'p'}, {6 * ms, 'p'}, {30 * ms, 'F'}}, "F", true},
        {"two presses before the answer: back to windowed after it",
         {{0, 'p'}, {3 * ms, 'p'}, {30 * ms, 'F'}, {60 * ms, 'w'}}, "Fw", false},
        {"an echo of the old state does not count as the answer",
         {{0, 'p'}, {3 * ms, 'p'}, {10 * ms, 'w'}, {30 * ms, 'F'}}, "Fw", false},
        {"the window system's own change is the player's too", {{0, 'p'}, {30 * ms, 'F'}, {900 * ms, 'w'}, {950 * ms, 'p'}},
         "FF", true},
        {"an answer that never comes: given up after a while, the next press asks anew",
         {{0, 'p'}, {1500 * ms, 'p'}, {1600 * ms, 'p'}}, "FF", true},
        {"an answer that never comes: the window system's word settles it after a while",
         {{0, 'p'}, {2 * ms, 'p'}, {1500 * ms, 'w'}}, "F", false},
        {"an answer that never comes: asked anew when the retry is due, and not before",
         {{0, 'p'}, {30 * ms, 'F'}, {40 * ms, 'p'}, {50 * ms, 'p'}, {60 * ms, 'p'}, {500 * ms, 'r'}, {1040 * ms, 'r'},
          {1100 * ms, 'w'}},
         "Fww", false},
        {"a window system that never answers: asked once more, then left alone until the next press",
         {{0, 'p'}, {1000 * ms, 'r'}, {2000 * ms, 'r'}, {3000 * ms, 'r'}, {3100 * ms, 'p'}, {3200 * ms, 'p'}}, "FFF",
         true},
        {"left alone: no retry is due", {{0, 'p'}, {1000 * ms, 'r'}, {2000 * ms, 'r'}, {9000 * ms, 'r'}}, "FF", true},
        {"an answer that never comes, then a press back: asked anew",
         {{0, 'p'}, {3 * ms, 'p'}, {6 * ms, 'p'}, {1500 * ms, 'w'}}, "FF", true},
    };
    for (const auto& c : cases) {
        bool wanted = false;
        EXPECT_EQ(Requests(c.steps, &wanted), c.sent) << c.what;
        EXPECT_EQ(wanted, c.wanted) << c.what;
    }
    TMicros retryAt = 0;
    // The retry at 1000 ms repeats the request; the one at 2000 ms gives up, which leaves no retry
    // due.
    Requests({{0, 'p'}, {1000 * ms, 'r'}, {2000 * ms, 'r'}}, nullptr, &retryAt);
    EXPECT_EQ(retryAt, kNever) << "a window system that ignores the requests is not asked again and again";
}

}  // namespace
