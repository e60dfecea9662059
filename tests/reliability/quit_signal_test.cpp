// SIGTERM, SIGINT and SIGHUP sent to the real program in each of its states: drawing, minimised,
// with a report box up (the first, from start-up, or the one the loop shows), and during
// start-up. Each time it must end within a second, by that signal (as the documented exit
// status says), and leave no process of its own behind. The program is started with every
// signal at its default action, as from a terminal.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/reliability/e2e_helpers.h"
#include "tests/support/no_usable_gl.h"

namespace reliability {
namespace {

using e2e::Clock;
using e2e::WaitUntil;

enum class State { kStartUp, kDrawing, kMinimised, kFirstBox, kRenderBox, kInABurst };

struct SignalCase {
    const char* name;
    int signal;
    State state;
    bool windowManager;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class QuitSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(QuitSignal, EndsWithinASecondByThatSignalAndLeavesNothing) {
    const SignalCase& c = GetParam();
    e2e::Session session({.windowManager = c.windowManager, .name = std::string("quit-") + c.name});
    ASSERT_TRUE(session.ok()) << session.error();
    const bool boxes = c.state == State::kFirstBox || c.state == State::kRenderBox;
    std::vector<std::string> env;
    // Without any usable GL there is no device: "InitD3D", "InitPoint", then "Render".
    if (boxes) env = testsupport::WithNoUsableGl();
    ASSERT_TRUE(session.Launch(env));
    std::optional<e2e::OtherWindow> other; // holds the focus until the end
    switch (c.state) {
    case State::kStartUp:
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        break;
    case State::kDrawing:
        ASSERT_TRUE(WaitUntil([&] { return FrameDrawn(session); }, 15000)) << "nothing drawn";
        break;
    case State::kMinimised:
        ASSERT_EQ(DrawThenMinimise(session, other), "");
        break;
    case State::kFirstBox:
        ASSERT_NE(session.WaitForWindow("InitD3D", 15000), 0u) << "no box";
        break;
    case State::kInABurst: {
        // 200 switches in 0.45 s pile up faster than the program takes them; the signal comes
        // on top of them.
        ASSERT_TRUE(WaitUntil([&] { return FrameDrawn(session); }, 15000)) << "nothing drawn";
        const Window main = session.FindWindow("frmD3D");
        other.emplace(session.display(), "quit other", 0, 0, 200, 120);
        ASSERT_TRUE(WaitUntil([&] { return session.Viewable(other->id()); }, 5000));
        for (int i = 0; i < 200; ++i) {
            session.Activate(i % 2 == 0 ? other->id() : main);
            std::this_thread::sleep_for(std::chrono::microseconds(2250));
        }
        break;
    }
    case State::kRenderBox:
        for (const char* caption : {"InitD3D", "InitPoint"}) {
            const Window box = session.WaitForWindow(caption, 15000);
            ASSERT_NE(box, 0u) << "no box " << caption;
            ASSERT_TRUE(session.WaitForFocus(box, 5000))
                << "the box " << caption << " has no focus";
            session.TapKey(XK_Return);
            ASSERT_TRUE(WaitUntil([&] { return session.FindWindow(caption) == 0; }, 5000));
        }
        ASSERT_NE(session.WaitForWindow("Render", 15000), 0u) << "no box Render";
        break;
    }
    if (c.state != State::kStartUp && c.state != State::kInABurst)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const pid_t program = session.pid();
    ASSERT_GT(program, 0) << "the program ended by itself";
    const std::vector<Process> helpers = DescendantsOf(program);
    ASSERT_EQ(kill(program, c.signal), 0);
    const auto sent = Clock::now();
    const std::optional<int> status = session.WaitForEnd(1000);
    const int ms = e2e::ElapsedMs(sent);
    ASSERT_TRUE(status) << "still running " << ms << " ms after " << strsignal(c.signal);
    std::cerr << strsignal(c.signal) << " to exit: " << ms << " ms\n";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal)
        << "ended with wait status " << *status << ", not by " << strsignal(c.signal);

    for (const Process& p : helpers)
        EXPECT_NE(kill(p.pid, 0), 0) << p.name << " (" << p.pid << ") is still there";
    const std::string log = session.ProgramLog();
    EXPECT_EQ(log.find("cannot"), std::string::npos) << log;
    EXPECT_EQ(log.find("lost the connection"), std::string::npos) << log;
    // A box shown by a process of its own (as SDL's are) would outlive the program.
    if (boxes) {
        for (const char* caption : {"InitD3D", "InitPoint", "Render"})
            EXPECT_EQ(session.FindWindow(caption, true), 0u) << caption;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, QuitSignal,
    ::testing::Values(
        SignalCase{"TermWhileDrawing", SIGTERM, State::kDrawing, false},
        SignalCase{"IntWhileDrawing", SIGINT, State::kDrawing, false},
        SignalCase{"TermWithTheFirstBoxUp", SIGTERM, State::kFirstBox, false},
        SignalCase{"IntWithTheFirstBoxUp", SIGINT, State::kFirstBox, false},
        SignalCase{"TermWithTheRenderBoxUpUnderOpenbox", SIGTERM, State::kRenderBox, true},
        SignalCase{"IntWithTheRenderBoxUp", SIGINT, State::kRenderBox, false},
        SignalCase{"HupWhileMinimised", SIGHUP, State::kMinimised, true},
        SignalCase{"TermAfterABurstOfSwitchesUnderOpenbox", SIGTERM, State::kInABurst, true},
        SignalCase{"TermDuringStartUp", SIGTERM, State::kStartUp, false}),
    [](const auto& c) { return std::string(c.param.name); });

// On Wayland the box is SDL's, shown by zenity from a child process while SDL waits for it: a
// stand-in that records its pid and stays up until killed. SIGTERM takes it down and ends the
// program as with our own box, and no further box is started on the way out.
TEST(QuitSignalOnWayland, TakesSdlsBoxDownAndEnds) {
    e2e::Session session({.host = e2e::Host::kWayland, .name = "quit-wayland-box"});
    ASSERT_TRUE(session.ok()) << session.error();
    const std::string tools = e2e::ArtifactPath("quit-wayland-box-tools");
    const std::string pids = tools + "/pids.txt";
    std::filesystem::remove_all(tools);
    std::filesystem::create_directories(tools);
    {
        std::ofstream zenity(tools + "/zenity");
        zenity << "#!/bin/sh\necho $$ >> '" << pids << "'\nexec /bin/sleep 60\n";
    }
    std::filesystem::permissions(tools + "/zenity", std::filesystem::perms::owner_all);
    // Without any usable GL the first report comes at once; only this zenity answers.
    ASSERT_TRUE(session.Launch(testsupport::WithNoUsableGl({"PATH=" + tools})));
    const auto shown = [&] {
        std::ifstream in(pids);
        std::vector<pid_t> all;
        for (pid_t pid = 0; in >> pid;)
            all.push_back(pid);
        return all;
    };
    ASSERT_TRUE(WaitUntil([&] { return !shown().empty(); }, 15000)) << "no box was asked for\n"
                                                                    << session.ProgramLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const pid_t box = shown().front();
    ASSERT_EQ(kill(box, 0), 0) << "the box is not up";

    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    const auto sent = Clock::now();
    const std::optional<int> status = session.WaitForEnd(1000);
    const int ms = e2e::ElapsedMs(sent);
    ASSERT_TRUE(status) << "still running " << ms << " ms after SIGTERM";
    std::cerr << "SIGTERM to exit with SDL's box up: " << ms << " ms\n";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    EXPECT_NE(kill(box, 0), 0) << "the box (" << box << ") is still there";
    EXPECT_EQ(shown().size(), 1u) << "another box was started on the way out";
    std::filesystem::remove_all(tools);
}

} // namespace
} // namespace reliability
