// The message loop on virtual time, with no game in it: the loop moves the
// backend's virtual clock to each scripted moment and on to the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application.h"
#include "form.h"
#include "headless.h"
#include "win32_class_name.h"

namespace game {
class TMainForm : public TForm {
public:
    TMainForm() : TForm(10, 10) {}
};
}  // namespace game

namespace {

TEST(VirtualTime, TheLoopMovesTheClockToEachMomentAndOnToTheLimit) {
    THeadlessBackend& backend = InitializeHeadless(Application);
    std::vector<TMillis> seen;
    for (TMillis at : {40, 100, 100, 230}) backend.CallAt(at, [&seen] { seen.push_back(Application.Now() / 1000); });

    Application.RunUntilMs(150);
    EXPECT_EQ(seen, (std::vector<TMillis>{40, 100, 100}));
    EXPECT_EQ(Application.Now() / 1000, 150);  // also with nothing due at the limit
    EXPECT_EQ(Application.Now(), 150000);  // the clock itself counts microseconds

    Application.RunUntilMs(1000);
    EXPECT_EQ(seen, (std::vector<TMillis>{40, 100, 100, 230}));
    EXPECT_EQ(Application.Now() / 1000, 1000);
    Application.Shutdown();
}

// What Win32 calls the window's class (win32_class_name.cpp, plain C++).
TEST(Form, ItsClassNameIsItsTypesNameWithoutTheNamespace) {
    game::TMainForm form;
    EXPECT_EQ(WindowClassName(form), "TMainForm");
}

// The platform's own lines on stderr name the game by its title.
TEST(Application, ItsProgramNameIsTheTitlesFirstWordInLowerCase) {
    std::string saved = Application.Title;
    Application.Title = "Kelvaro by Ostrevan(2003)";
    EXPECT_EQ(ProgramName(), "kelvaro");
    Application.Title = "";
    EXPECT_EQ(ProgramName(), "the game");
    Application.Title = saved;
}

}  // namespace
