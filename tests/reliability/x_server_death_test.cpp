// The X server killed under the running program: while it draws (with and without a window
// manager), while it is minimised, and while a message box is up. Each time the program must
// end within a second, with a non-zero status and one line on stderr that says what happened,
// and leave no process of its own behind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/reliability/e2e_helpers.h"
#include "tests/support/no_usable_gl.h"

namespace reliability {
namespace {

using e2e::Clock;
using e2e::WaitUntil;

enum class State { kDrawing, kMinimised, kBox };

struct DeathCase {
    const char* name;
    bool windowManager;
    State state;
};

void PrintTo(const DeathCase& c, std::ostream* out) {
    *out << c.name;
}

// The test's own connection dies with the server; Xlib would end the test process for it.
int QuietIOError(Display*) {
    return 0;
}
void KeepGoing(Display*, void*) {}

class XServerDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(XServerDeath, EndsAtOnceWithOneLineAndLeavesNothing) {
    const DeathCase& c = GetParam();
    e2e::Session session(
        {.windowManager = c.windowManager, .name = std::string("death-") + c.name});
    ASSERT_TRUE(session.ok()) << session.error();
    std::vector<std::string> env;
    // Without any usable GL there is no device, and the first report stays up.
    if (c.state == State::kBox) env = testsupport::WithNoUsableGl();
    ASSERT_TRUE(session.Launch(env));
    // The reports come from FormCreate, before the loop shows the window.
    const Window main = c.state == State::kBox ? 0 : session.WaitForWindow("frmD3D", 15000);
    std::optional<e2e::OtherWindow> other; // holds the focus until the end
    switch (c.state) {
    case State::kDrawing:
        ASSERT_NE(main, 0u) << "the program's window did not appear";
        ASSERT_TRUE(WaitUntil([&] { return FrameDrawn(session); }, 15000)) << "nothing drawn";
        break;
    case State::kMinimised:
        ASSERT_NE(main, 0u) << "the program's window did not appear";
        ASSERT_EQ(DrawThenMinimise(session, other), "");
        break;
    case State::kBox:
        ASSERT_NE(session.WaitForWindow("InitD3D", 15000), 0u) << "no box";
        break;
    }
    // Let it go on in that state for a moment: a drawing loop, an idle one, or a modal box.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const pid_t program = OwnChild("rosette");
    const pid_t server = OwnChild("Xvfb");
    ASSERT_GT(program, 0);
    ASSERT_GT(server, 0);
    const std::vector<Process> helpers = DescendantsOf(program);
    const std::size_t logged = session.ProgramLog().size();
    XSetIOErrorHandler(QuietIOError);
    XSetIOErrorExitHandler(session.display(), KeepGoing, nullptr);

    ASSERT_EQ(kill(server, SIGKILL), 0);
    const auto killed = Clock::now();
    const std::optional<int> status = session.WaitForExitCode(1000);
    const int ms = e2e::ElapsedMs(killed);
    ASSERT_TRUE(status) << "still running, or ended by a signal, " << ms << " ms after";
    EXPECT_NE(*status, 0);
    EXPECT_LE(ms, 1000);

    const std::string after = session.ProgramLog().substr(logged);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << "not one line:\n" << after;
    EXPECT_EQ(after.rfind("rosette: lost the connection to the X server :", 0), 0u) << after;

    EXPECT_EQ(OwnChild("rosette"), -1);
    for (const Process& p : helpers)
        EXPECT_NE(kill(p.pid, 0), 0) << p.name << " (" << p.pid << ") is still there";
}

INSTANTIATE_TEST_SUITE_P(Reliability, XServerDeath,
                         ::testing::Values(DeathCase{"Drawing", false, State::kDrawing},
                                           DeathCase{"DrawingUnderOpenbox", true, State::kDrawing},
                                           DeathCase{"Minimised", true, State::kMinimised},
                                           DeathCase{"WhileABoxIsUp", false, State::kBox}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace reliability
