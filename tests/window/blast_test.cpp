// The blast as a player sees it: the first submarine is bombed from the
// ship at its start, and a probe reads the window's pixels over and over
// from outside to see how long the red and yellow blast stays on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "x_client.h"

namespace window_test {
namespace {

constexpr Rgb kYellow{255, 255, 0};

// The blast shows at least this long, and not much longer. The game holds
// it 150 ms from the first frame that shows it, however long a busy machine
// takes to paint it: the shortest leaves room for a first look that comes
// a little late. The longest is set by the machine, not the game: a busy
// machine paints the blast slowly and wakes the game late to paint it out
// (seen here up to 350 ms with a busy loop on one of two cores).
constexpr auto kShortestBlast = 140ms;
constexpr auto kLongestBlast = 600ms;

// A game built with a sanitizer (these tests are built alike) paints the
// blast many times slower, about 2 s under ThreadSanitizer: then it shows
// for as long as the painting takes, and only the shortest time is checked.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowPainting = true;
#else
constexpr bool kSlowPainting = false;
#endif

// The first submarine's lane from where it comes in, and the row through the
// middle of every blast it can meet under the ship: the submarine's top is
// 380, the blast's middle row 390, and it is hit with its left end between
// x = 383 and 430, the blast then reaching from x - 20 to x + 40.
constexpr Rect kLane{500, 380, kClientWidth - 500, 10};
constexpr int kUnderTheShip = 407;  // the submarine's left end in the middle of where the bomb meets it
constexpr Rect kBlastRow{350, 390, 140, 1};

// One look at the blast's row: what it showed and when.
struct Look {
    Clock::time_point at;
    bool red = false;
    bool yellow = false;
    bool redBothSides = false;  // red left and right of the yellow: the ring
};

Look LookAt(const Screenshot& shot) {
    Look look{Clock::now()};
    int firstYellow = -1, lastYellow = -1;
    for (int x = shot.Left(); x < shot.Right(); ++x) {
        look.red |= shot.At(x, kBlastRow.y) == kRed;
        if (shot.At(x, kBlastRow.y) == kYellow) {
            if (firstYellow < 0) firstYellow = x;
            lastYellow = x;
        }
    }
    if (firstYellow < 0) return look;
    look.yellow = true;
    bool redLeft = false, redRight = false;
    for (int x = shot.Left(); x < firstYellow; ++x) redLeft |= shot.At(x, kBlastRow.y) == kRed;
    for (int x = lastYellow + 1; x < shot.Right(); ++x) redRight |= shot.At(x, kBlastRow.y) == kRed;
    look.redBothSides = redLeft && redRight;
    return look;
}

long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

TEST_F(GameWindow, TheBlastStaysOnScreenLongEnoughToBeSeen) {
    ASSERT_NO_FATAL_FAILURE(Launch());

    // Nine bombs dropped 300 ms apart from the ship at its start make a
    // column under it that sinks slowly, the more bombs the slower each.
    // From about 1 s after the first drop until some 10 s later one of them
    // is always at the first submarine's depth (sunk 10 to 16), so the
    // submarine meets one when it passes under the ship, however fast or
    // slow a busy machine makes it come: no guess of its pace is needed.
    // The first submarine comes in at the right edge about 6 s after start
    // and needs more than a second to reach the ship; the column is
    // dropped well before.
    std::this_thread::sleep_until(game_->StartedAt() + kFirstSubmarine - 4s);
    ASSERT_TRUE(x_->Focus(window_));
    std::optional<std::string> failure =
        RunTool({"xdotool", "key", "--delay", "300", "5", "5", "5", "5", "5", "5", "5", "5", "5"});
    ASSERT_FALSE(failure) << *failure;

    // Wait until the submarine comes near, then look at the blast's row.
    auto submarineLeft = [&]() -> std::optional<int> {
        if (std::optional<Screenshot> shot = Shot(kLane))
            for (int x = shot->Left(); x < shot->Right(); ++x)
                for (int y = shot->Top(); y < shot->Bottom(); ++y)
                    if (shot->At(x, y) == kSilver) return x;
        return std::nullopt;
    };
    std::optional<int> left;
    auto nearTheShip = [&] { return left && *left < kUnderTheShip + 300; };
    auto deadline = game_->StartedAt() + kFirstSubmarine + 12s;
    while (!nearTheShip() && Clock::now() < deadline && game_->Running()) {
        left = submarineLeft();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(nearTheShip()) << "the first submarine never came near the ship" << GameReport();

    // Look at the blast's row as often as the X server answers, until the
    // blast has come and gone (or clearly never came).
    auto shows = [](const Look& l) { return l.red || l.yellow; };
    std::vector<Look> looks;
    auto giveUp = Clock::now() + (kSlowPainting ? 20s : 5s);
    bool seen = false;
    std::optional<Clock::time_point> gone;
    while (Clock::now() < giveUp && game_->Running()) {
        std::optional<Screenshot> shot = Shot(kBlastRow);
        if (!shot) continue;
        looks.push_back(LookAt(*shot));
        seen |= shows(looks.back());
        if (seen && !shows(looks.back()) && !gone) gone = looks.back().at;
        if (gone && Clock::now() >= *gone + 300ms) break;
    }

    auto first = std::find_if(looks.begin(), looks.end(), shows);
    ASSERT_NE(first, looks.end()) << "no blast was seen in " << looks.size() << " looks at the row under the ship"
                                  << GameReport();
    auto last = std::find_if(looks.rbegin(), looks.rend(), shows);
    auto after = last.base();  // the first look after the last that saw it
    ASSERT_NE(after, looks.end()) << "the blast never went away" << GameReport();

    // Seen in every look from its first to its last. While it is being
    // painted a frame may catch the red disc before the yellow one is
    // painted over it again; the picture held on screen is the whole blast.
    int lookedWhileShown = 0, missing = 0, whole = 0, redAlone = 0, yellowWithoutRing = 0;
    std::ostringstream timeline;
    int state = -1;
    for (auto it = first; it != after + 1; ++it) {
        if (it != after) {
            ++lookedWhileShown;
            missing += !shows(*it);
            whole += it->yellow && it->redBothSides;
            redAlone += it->red && !it->yellow;
            yellowWithoutRing += it->yellow && !it->redBothSides;
        }
        int now = it->red + 2 * it->yellow;
        if (now == state) continue;
        state = now;
        timeline << " " << Ms(it->at - first->at) << " ms: "
                 << (now == 0 ? "gone" : now == 1 ? "red" : now == 2 ? "yellow" : "red and yellow") << ";";
    }
    Clock::duration shown = last->at - first->at;
    Clock::duration longest = after->at - first->at;  // it may have gone just before the next look
    std::printf("[ blast    ] on screen for %lld ms (at most %lld ms), in %d looks about %lld us apart, %d of them "
                "the red disc alone:%s\n",
                Ms(shown), Ms(longest), lookedWhileShown,
                (long long)std::chrono::duration_cast<std::chrono::microseconds>(shown).count() /
                    std::max(1, lookedWhileShown - 1),
                redAlone, timeline.str().c_str());
    RecordProperty("blast_on_screen_ms", std::to_string(Ms(shown)));

    EXPECT_EQ(missing, 0) << "the blast came and went while it showed:" << timeline.str();
    EXPECT_GT(whole, 0) << "no look saw the yellow disc inside its red ring:" << timeline.str();
    EXPECT_TRUE(last->yellow && last->redBothSides) << "the picture held last was not the whole blast:"
                                                    << timeline.str();
    EXPECT_EQ(yellowWithoutRing, 0) << "yellow without its red ring:" << timeline.str();
    EXPECT_GE(longest, kShortestBlast) << "the blast was on screen for only " << Ms(shown) << " to " << Ms(longest)
                                       << " ms:" << timeline.str();
    if (!kSlowPainting) {
        EXPECT_LE(shown, kLongestBlast) << "the blast stayed on screen for " << Ms(shown) << " ms:" << timeline.str();
    }

    // The game goes on, and still ends when asked.
    x_->RequestClose(window_);
    std::optional<ExitStatus> status = game_->WaitFor(kExit);
    ASSERT_TRUE(status) << "the game did not end within 10 s of a close request" << GameReport();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
}

}  // namespace
}  // namespace window_test
