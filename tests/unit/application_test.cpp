// The message loop on virtual time, with no game in it: the loop moves the
// backend's virtual clock to each scripted moment and on to the limit.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "form.h"
#include "headless.h"
#include "scheduler.h"
#include "win32_class_name.h"

namespace game {
class TMainForm : public TForm {
public:
    TMainForm() : TForm(10, 10) {}
};

// A window whose creation starts one worker, which notes that it ran.
class TWorkerForm : public TForm {
public:
    TWorkerForm() : TForm(10, 10) {}
    static inline std::atomic<int> WorkerRan{0};
    void FormCreate() override {
        Scheduler().StartThread([] { WorkerRan = 1; });
        Scheduler().WaitUntilWorkersBlocked();  // a started worker has run by now
    }
};

// A window that says when it is gone.
class TGoingForm : public TForm {
public:
    TGoingForm() : TForm(10, 10) { Gone = false; }
    ~TGoingForm() override { Gone = true; }
    static inline bool Gone = false;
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

// A backend where starting a thread is dear (a browser's) has the workers
// the window starts as it is created wait until its first frame is handed
// over; they run right after it.
class TDearThreads : public THeadlessBackend {
public:
    bool ThreadsWaitForFirstFrame() const override { return true; }
    // (Virtual time presents nothing: the window's opening stands for its first frame.)
    void OpenWindow(TForm&) override { workerRanBeforeWindow = game::TWorkerForm::WorkerRan.load(); }
    int workerRanBeforeWindow = -1;
};

TEST(Application, WhereThreadsAreDearTheWindowsWorkersStartRightAfterItsFirstFrame) {
    auto owned = std::make_unique<TDearThreads>();
    TDearThreads& backend = *owned;
    Application.Initialize(std::move(owned));
    game::TWorkerForm::WorkerRan = 0;
    game::TWorkerForm* form = nullptr;
    Application.CreateForm(form);
    EXPECT_EQ(backend.workerRanBeforeWindow, 0);
    Application.RunUntilMs(10);
    EXPECT_EQ(game::TWorkerForm::WorkerRan.load(), 1);
    Application.Shutdown();
}

// A backend's window shows its form to the end: what the system sends
// while the window goes (Windows' messages from DestroyWindow) may still
// read the form. So the window closes before the form goes.
class TWindowOfForm : public THeadlessBackend {
public:
    explicit TWindowOfForm(bool& formThereAtClose) : formThereAtClose_(formThereAtClose) {}
    void OpenWindow(TForm& form) override { form_ = &form; }
    void CloseWindow() override {
        if (form_) formThereAtClose_ = !game::TGoingForm::Gone;
        form_ = nullptr;
    }

private:
    bool& formThereAtClose_;  // the test's: the backend goes at shutdown
    TForm* form_ = nullptr;
};

TEST(Application, AtShutdownTheWindowClosesWhileItsFormIsStillThere) {
    bool formThereAtClose = false;
    Application.Initialize(std::make_unique<TWindowOfForm>(formThereAtClose));
    game::TGoingForm* form = nullptr;
    Application.CreateForm(form);
    Application.RunUntilMs(10);
    Application.Shutdown();
    EXPECT_TRUE(formThereAtClose);
    EXPECT_TRUE(game::TGoingForm::Gone);  // and then it went
    EXPECT_EQ(form, nullptr);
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
