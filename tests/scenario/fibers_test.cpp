// The game with its workers as fibers, run in turn by the UI thread (the
// browser build without threads), plays exactly as with threads: the same
// scripted player gives the same game, moment by moment.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "headless.h"
#include "sail.h"

using namespace sail;

namespace {

// What the player sees at a moment, and the counts behind it.
struct Moment {
    TMillis at;
    int score, shipLeft, subs;
    unsigned picture;
    bool operator==(const Moment&) const = default;
};

unsigned PictureHash() {
    const TSurface& s = Form1->Surface();
    unsigned hash = 2166136261u;
    for (int y = 0; y < s.Height(); y += 2)
        for (int x = 0; x < s.Width(); x += 2) hash = (hash ^ unsigned(s.Pixel(x, y))) * 16777619u;
    return hash;
}

int LiveSubs() {
    int n = 0;
    for (int s = 1; s <= Slots; ++s) n += SubLive[s] == 1;
    return n;
}

// A minute of a restless player, a moment noted every half second.
std::vector<Moment> PlayAMinute(TFiberMaker fibers) {
    THeadlessBackend& backend = InitializeHeadless(Application, fibers);
    Application.Title = ApplicationTitle;
    Application.CreateForm(Form1);
    std::minstd_rand player(11);
    std::vector<Moment> moments;
    for (TMillis t = 50; t <= 60000; t += 50) {
        if (player() % 4 == 0) {
            int left = Form1->Shape1.Left();
            char key = "45665"[player() % 5];
            if (left < 100 && key == '4') key = '6';
            if (left > 900 && key == '6') key = '4';
            backend.TypeKey(t, key);
        }
        Application.RunUntilMs(t);
        if (t % 500 == 0) moments.push_back({t, Score, Form1->Shape1.Left(), LiveSubs(), PictureHash()});
    }
    Application.Shutdown();
    return moments;
}

TEST(FibersGameTest, AScriptedMinutePlaysAsWithThreadsMomentByMoment) {
    std::vector<Moment> threads = PlayAMinute(nullptr);
    int hits = 0;
    for (std::size_t i = 1; i < threads.size(); ++i) hits += threads[i].score > threads[i - 1].score;
    ASSERT_GT(hits, 0) << "no hit in a minute: the script plays too little";
    std::vector<Moment> fibers = PlayAMinute(&MakeFiber);
    ASSERT_EQ(fibers.size(), threads.size());
    for (std::size_t i = 0; i < fibers.size(); ++i)
        ASSERT_TRUE(fibers[i] == threads[i])
            << "first differs at " << fibers[i].at << " ms: score " << fibers[i].score << " against "
            << threads[i].score << ", ship at " << fibers[i].shipLeft << " against " << threads[i].shipLeft
            << ", submarines " << fibers[i].subs << " against " << threads[i].subs;
}

}  // namespace
