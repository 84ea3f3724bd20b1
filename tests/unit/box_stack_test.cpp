// Boxes the system shows on its own and the player closes in any order:
// the application hears of them newest first, once each.
#include "box_stack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int CloseBoxes(TEventQueue& out) {
    int n = 0;
    for (TInputEvent event; out.Pop(event);) n += event.kind == TInputEvent::CloseBox;
    return n;
}

TEST(BoxStack, ThePlayersClosesAreToldNewestFirstOnceEach) {
    struct Step {
        char what;  // o: open, p: the player closes box n, a: the application closes the newest
        int box;
        int told;     // CloseBox events this step adds
        int showing;  // the box with the keyboard afterwards
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"one box, OK pressed, then closed by the application",
         {{'o', 0, 0, 1}, {'p', 1, 1, 0}, {'a', 0, 0, 0}}},
        {"OK pressed twice (a second click on a box going away)", {{'o', 0, 0, 1}, {'p', 1, 1, 0}, {'p', 1, 0, 0}}},
        {"the lower box closed first waits for the upper",
         {{'o', 0, 0, 1}, {'o', 0, 0, 2}, {'p', 1, 0, 2}, {'p', 2, 1, 0}, {'a', 0, 1, 0}, {'a', 0, 0, 0}}},
        {"the application closes the upper box itself, the lower was closed meanwhile",
         {{'o', 0, 0, 1}, {'o', 0, 0, 2}, {'p', 1, 0, 2}, {'a', 0, 1, 0}}},
        {"a box gone already is no matter", {{'o', 0, 0, 1}, {'a', 0, 0, 0}, {'p', 1, 0, 0}, {'o', 0, 0, 2}}},
        {"closing with none open", {{'a', 0, 0, 0}, {'p', 7, 0, 0}}},
    };
    for (const Case& c : cases) {
        TBoxStack boxes;
        TEventQueue out;
        int step = 0;
        for (const Step& s : c.steps) {
            if (s.what == 'o') boxes.Open();
            if (s.what == 'p') boxes.ClosedByPlayer(s.box, out);
            if (s.what == 'a') boxes.CloseNewest(out);
            EXPECT_EQ(CloseBoxes(out), s.told) << c.what << ", step " << step;
            EXPECT_EQ(boxes.Showing(), s.showing) << c.what << ", step " << step;
            ++step;
        }
    }
}

}  // namespace
