// The game as a process among others: the keys labelled 4, 5 and 6 on the
// keypad with Num Lock off, chords, a start with closed standard
// descriptors, and failures told in the game's own words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "game_window.h"
#include "x_client.h"

namespace window_test {
namespace {

// ---- Keys -------------------------------------------------------------------------

// Num Lock is off on a fresh X server: the keypad's 4, 5 and 6 are arrows
// and Begin there, and type nothing. They still play.
TEST_F(GameWindow, TheKeypadWithNumLockOffMovesTheShipAndDropsABomb) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"KP_Right", "KP_Right", "KP_Left"}));
    Problems left = WaitUntil(kShipArea, ShipAt(10));
    ASSERT_TRUE(left.empty()) << "keypad 6, 6, 4 with Num Lock off:" << Describe(left) << GameReport();

    ASSERT_NO_FATAL_FAILURE(PressKeys({"KP_Begin"}));
    left = WaitUntil({kBombColumn + 10, 362, 1, 120}, [](const Screenshot& shot) {
        for (int y = shot.Top(); y < shot.Bottom(); ++y)
            if (shot.At(kBombColumn + 10, y) == kBlack) return Problems{};
        return Problems{"no bomb below the ship"};
    });
    EXPECT_TRUE(left.empty()) << "keypad 5 with Num Lock off:" << Describe(left) << GameReport();
}

// Ctrl, Alt or Super with a key is a desktop's shortcut, not a move. The 4
// typed after them arrives, so they had their turn and did nothing.
TEST_F(GameWindow, KeysPressedWithCtrlAltOrSuperLeaveTheShipWhereItIs) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ShowScene());
    ASSERT_NO_FATAL_FAILURE(PressKeys({"ctrl+6", "alt+6", "super+6", "ctrl+KP_Right", "alt+5", "4"}));
    Problems left = WaitUntil(kShipArea, ShipAt(-10));
    EXPECT_TRUE(left.empty()) << "after Ctrl+6, Alt+6, Super+6, Ctrl+keypad 6, Alt+5 and 4:" << Describe(left)
                              << GameReport();

    // A plain 5 now drops a bomb from the ship 10 px left of its start. A
    // bomb Alt+5 had dropped, from the start, would have shown before it, in
    // a column of its own.
    ASSERT_NO_FATAL_FAILURE(PressKeys({"5"}));
    constexpr int kPlainColumn = kBombColumn - 10;
    left = WaitUntil({kPlainColumn, 362, 1, 120}, [](const Screenshot& shot) {
        for (int y = shot.Top(); y < shot.Bottom(); ++y)
            if (shot.At(kPlainColumn, y) == kBlack) return Problems{};
        return Problems{"no bomb below the ship after a plain 5"};
    });
    ASSERT_TRUE(left.empty()) << Describe(left) << GameReport();
    std::optional<Screenshot> shot = Shot(kBombPath);
    ASSERT_TRUE(shot);
    EXPECT_FALSE(TopmostBlack(*shot)) << "Alt+5 dropped a bomb";
}

// ---- Standard descriptors ------------------------------------------------------------

// A fontconfig set-up with a setting it does not know: it warns on stderr
// when the game loads its fonts, after the window's connection is open.
std::string WriteWarningFontconfig() {
    std::string path = testing::TempDir() + "kelvaro-warning-fonts.conf";
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
           "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
           "  <a-setting-fontconfig-does-not-know/>\n</fontconfig>\n";
    return path;
}

// A pipe whose reader has gone, as the game's stderr: `kelvaro 2>&1 | head
// -c0`, a launcher whose log reader quit. Every write there fails.
class BrokenPipe {
public:
    BrokenPipe() {
        int ends[2];
        if (pipe(ends) != 0) return;
        close(ends[0]);
        writer_ = ends[1];
    }
    ~BrokenPipe() {
        if (writer_ >= 0) close(writer_);
    }
    BrokenPipe(const BrokenPipe&) = delete;
    BrokenPipe& operator=(const BrokenPipe&) = delete;

    bool Made() const { return writer_ >= 0; }
    // The game started with it as stderr (bash, which takes descriptors above 9).
    std::vector<std::string> AsStderrOf(const std::string& program) const {
        return {"/bin/bash", "-c", "exec \"$0\" 2>&" + std::to_string(writer_), program};
    }

private:
    int writer_ = -1;
};

// As some launchers start it: no stdout and no stderr, or a stderr whose
// reader has gone. The fontconfig warning comes once the window is open:
// it must not land in the X connection, nor end the game; the game plays
// on and ends as a close ends it.
TEST_F(GameWindow, WithStandardStreamsClosedOrGoneItPlaysAndClosesWithStatus0) {
    BrokenPipe stderrPipe;
    ASSERT_TRUE(stderrPipe.Made());
    const struct {
        const char* what;
        std::vector<std::string> argv;
    } cases[] = {
        {"stdout and stderr closed", {"/bin/sh", "-c", "exec \"$0\" >&- 2>&-", KELVARO_BINARY}},
        {"stderr a pipe whose reader has gone", stderrPipe.AsStderrOf(KELVARO_BINARY)},
    };
    std::vector<std::string> environment = EnvironmentWithout({"FONTCONFIG_FILE"});
    environment.push_back("FONTCONFIG_FILE=" + WriteWarningFontconfig());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game_ = std::make_unique<ChildProcess>(c.argv, environment);
        ASSERT_TRUE(game_->Started()) << game_->StartError();
        std::optional<Window> w = x_->WaitForNewWindow(game_->Pid(), kGameCaption, {},
                                                       Clock::now() + kWindowAppears, [&] { return game_->Running(); });
        ASSERT_TRUE(w) << "no window appeared" << GameReport();
        window_ = *w;
        ASSERT_NO_FATAL_FAILURE(ShowScene());
        x_->RequestClose(window_);
        std::optional<ExitStatus> status = game_->WaitFor(kExit);
        ASSERT_TRUE(status) << "the game did not end within 10 s of a close request" << GameReport();
        EXPECT_TRUE(status->exited && status->code == 0) << status->Describe() << GameReport();
    }
}

// ---- Failures in the game's words ----------------------------------------------------

// What a game that could not start says: one line on stderr, status 1.
void ExpectOneLineAndStatus1(ChildProcess& game, const std::string& line) {
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status) << "the game still runs 10 s after starting";
    EXPECT_TRUE(status->exited && status->code == 1) << status->Describe() << "; stderr: " << game.Errors();
    EXPECT_EQ(game.Errors(), line);
    EXPECT_EQ(game.Output(), "");
}

// A display number no server has here.
std::string UnusedDisplay() {
    for (int n = 250; n < 300; ++n) {
        std::string number = std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
            access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0)
            return ":" + number;
    }
    return ":299";
}

// Needs no X server.
TEST(GameOnAnUnreachableDisplay, SaysSoInItsOwnWordsAndExitsWithStatus1) {
    std::string display = UnusedDisplay();
    std::vector<std::string> environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
    environment.push_back("DISPLAY=" + display);
    ChildProcess game({KELVARO_BINARY}, environment);
    ASSERT_TRUE(game.Started()) << game.StartError();
    ExpectOneLineAndStatus1(game, "kelvaro: cannot open a window: the display \"" + display + "\" cannot be reached\n");
}

// The line cannot be written; the status still says the game failed.
TEST(GameOnAnUnreachableDisplay, WithStderrABrokenPipeStillExitsWithStatus1) {
    BrokenPipe stderrPipe;
    ASSERT_TRUE(stderrPipe.Made());
    std::vector<std::string> environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
    environment.push_back("DISPLAY=" + UnusedDisplay());
    ChildProcess game(stderrPipe.AsStderrOf(KELVARO_BINARY), environment);
    ASSERT_TRUE(game.Started()) << game.StartError();
    std::optional<ExitStatus> status = game.WaitFor(kExit);
    ASSERT_TRUE(status) << "the game still runs 10 s after starting";
    EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
}

// An X server that wants a cookie the game does not have.
TEST(GameOnARefusingDisplay, SaysSoInItsOwnWordsAndExitsWithStatus1) {
    // A cookie file for any display: family "wild", no address, no number.
    std::string cookies = testing::TempDir() + "kelvaro-test-xauthority";
    {
        std::ofstream out(cookies, std::ios::binary);
        auto field = [&](const std::string& bytes) {
            out.put(char(bytes.size() >> 8)).put(char(bytes.size() & 0xff)) << bytes;
        };
        out.put(char(0xff)).put(char(0xff));
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        field("0123456789abcdef");
    }
    // Another server may take the number meanwhile: then the next one.
    std::string display;
    std::unique_ptr<ChildProcess> server;
    for (int attempt = 0; attempt < 5 && !(server && server->Running()); ++attempt) {
        display = UnusedDisplay();
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", display, "-auth", cookies, "-nolisten", "tcp", "-screen", "0",
                                     "640x480x24"},
            EnvironmentWithout({}));
        if (!server->Started()) GTEST_SKIP() << "Xvfb cannot be started: " << server->StartError();
        std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
        auto deadline = Clock::now() + 10s;
        while (access(socket.c_str(), F_OK) != 0 && server->Running() && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(server->Running()) << "Xvfb did not start on " << display;

    std::vector<std::string> environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"});
    environment.push_back("DISPLAY=" + display);
    environment.push_back("XAUTHORITY=/nonexistent");
    ChildProcess game({KELVARO_BINARY}, environment);
    ASSERT_TRUE(game.Started()) << game.StartError();
    ExpectOneLineAndStatus1(game, "kelvaro: cannot open a window: the display \"" + display + "\" cannot be reached\n");
    server->Terminate(5s);
    unlink(cookies.c_str());
}

// The game with thread starts made to fail, as on a system out of memory.
std::vector<std::string> WithoutThreads(const char* which) {
    std::vector<std::string> environment = EnvironmentWithout({"LD_PRELOAD", "KELVARO_TEST_NO_THREADS"});
    environment.push_back(std::string("LD_PRELOAD=") + KELVARO_FAIL_THREADS);
    environment.push_back(std::string("KELVARO_TEST_NO_THREADS=") + which);
    return environment;
}

constexpr const char* kNoThreads = "kelvaro: cannot start the game's threads: Resource temporarily unavailable\n";

// Before the window opens: the line alone.
TEST_F(GameWindow, WhenNoThreadCanBeStartedItSaysSoAndExitsWithStatus1) {
    game_ = std::make_unique<ChildProcess>(std::vector<std::string>{KELVARO_BINARY}, WithoutThreads("all"));
    ASSERT_TRUE(game_->Started()) << game_->StartError();
    ExpectOneLineAndStatus1(*game_, kNoThreads);
}

// The submarines' animator is started by a worker, after the window may
// have opened: the player, who may have started the game from a menu, sees
// the words in a box too, and closing it ends the game.
TEST_F(GameWindow, WhenAWorkerCannotStartAnotherItShowsABoxAndExitsWithStatus1) {
    game_ = std::make_unique<ChildProcess>(std::vector<std::string>{KELVARO_BINARY}, WithoutThreads("from-threads"));
    ASSERT_TRUE(game_->Started()) << game_->StartError();
    std::optional<Window> box = WaitForHelpBox({});
    ASSERT_TRUE(box) << "no box told the failure" << GameReport();
    ASSERT_TRUE(game_->Running()) << "the game ended with its box open" << GameReport();
    ASSERT_NO_FATAL_FAILURE(PressKeys(*box, {"Return"}));
    ExpectOneLineAndStatus1(*game_, kNoThreads);
}

// ---- A closing that hangs ------------------------------------------------------------

// The first Ctrl+C (or SIGTERM) closes the game as its window's close box
// would. Should that closing hang, the next one ends the game at once, by
// the signal's usual action, as anyone at a terminal expects.
TEST_F(GameWindow, ASecondSignalEndsAClosingThatHangs) {
    const std::string hold = testing::TempDir() + "kelvaro-hold-closing";
    for (int second : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(std::string("then ") + strsignal(second));
        unlink(hold.c_str());
        std::vector<std::string> environment = EnvironmentWithout({"LD_PRELOAD", "KELVARO_TEST_HOLD_JOINS"});
        environment.push_back(std::string("LD_PRELOAD=") + KELVARO_HOLD_SHUTDOWN);
        environment.push_back("KELVARO_TEST_HOLD_JOINS=" + hold);
        game_ = std::make_unique<ChildProcess>(std::vector<std::string>{KELVARO_BINARY}, environment);
        ASSERT_TRUE(game_->Started()) << game_->StartError();
        std::optional<Window> w = x_->WaitForNewWindow(game_->Pid(), kGameCaption, {}, Clock::now() + kWindowAppears,
                                                       [&] { return game_->Running(); });
        ASSERT_TRUE(w) << "no window appeared" << GameReport();
        window_ = *w;

        std::ofstream(hold).put('\n');  // from now on the closing hangs
        ASSERT_EQ(kill(game_->Pid(), SIGINT), 0);
        auto deadline = Clock::now() + kExit;
        while (game_->Errors().find("closing held") == std::string::npos && game_->Running() &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(game_->Running()) << "the closing was not held" << GameReport();
        ASSERT_NE(game_->Errors().find("closing held"), std::string::npos) << "the closing never began" << GameReport();

        ASSERT_EQ(kill(game_->Pid(), second), 0);
        std::optional<ExitStatus> status = game_->WaitFor(kExit);
        ASSERT_TRUE(status) << "the game still runs after a second signal" << GameReport();
        EXPECT_TRUE(!status->exited && status->signal == second) << status->Describe() << GameReport();
    }
    unlink(hold.c_str());
}

}  // namespace
}  // namespace window_test
