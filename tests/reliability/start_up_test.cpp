// The real program started in the environments a user or a tester may give it that need a
// display server: one that refuses it, switches it does not understand, standard descriptors
// closed, a screen without GL (those without a server, no display and SDL's dummy and offscreen
// drivers, are tests/app/no_display_test.cpp, which the cross builds and the sanitizers run too).
// Where nobody could see it it ends at once with status 1 and one line on stderr that names what
// was tried and why it failed; otherwise it draws (or reports), and SIGTERM ends it within a
// second while it is away.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/reliability/e2e_helpers.h"
#include "tests/support/x_server.h"

namespace reliability {
namespace {

enum class Server {
    kRefusing, // an X server that wants a cookie the program does not have
    kOpenbox,  // an X server with a window manager, which minimises the program
    kDepth8,   // an 8-bit X screen: no GLX visual at all
};

// How the program's standard descriptors are when it starts.
enum class Descriptors { kOpen, kAllClosed, kOutputClosed };

enum class Then {
    kEndsAtOnce, // status 1 within a second, exactly the expected lines
    kDraws,      // draws, is minimised, and SIGTERM ends it within a second
    kReports,    // shows the first report box, and SIGTERM ends it within a second
};

struct StartUpCase {
    const char* name;
    Server server;
    Descriptors descriptors;
    std::vector<std::string> environment;
    Then then;
    // What its lines on stderr say, each in turn; for kEndsAtOnce, all of them.
    std::vector<std::string> lines;
};

void PrintTo(const StartUpCase& c, std::ostream* out) {
    *out << c.name;
}

// Each expected part in a line of its own, in order.
void ExpectLines(const std::string& log, const std::vector<std::string>& expected, bool all) {
    const std::vector<std::string> lines = e2e::Lines(log);
    if (all) {
        EXPECT_EQ(lines.size(), expected.size()) << log;
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind("rosette: ", 0), 0u) << line;
    }
    std::size_t at = 0;
    for (const std::string& part : expected) {
        while (at < lines.size() && lines[at].find(part) == std::string::npos)
            ++at;
        EXPECT_LT(at, lines.size()) << "no line with \"" << part << "\" in turn:\n" << log;
        ++at;
    }
}

// An X authority file with one cookie for any display, as xauth writes it: the server then
// refuses every client that does not present it.
std::string WriteCookieFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const auto counted = [&](const std::string& bytes) {
        out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xff));
        out << bytes;
    };
    out.put('\xff').put('\xff'); // FamilyWild
    counted("");
    counted("");
    counted("MIT-MAGIC-COOKIE-1");
    counted(std::string("rosette-cookie16", 16));
    return path;
}

// The program alone on `display`, with `environment` over a session that has nothing else.
void EndsAtOnce(const StartUpCase& c, const std::string& display) {
    const std::string out = e2e::ArtifactPath(std::string("start-up-") + c.name + ".log");
    std::vector<std::string> env = {"-DISPLAY",         "-WAYLAND_DISPLAY",
                                    "-WAYLAND_SOCKET",  "-SDL_VIDEODRIVER",
                                    "-XDG_RUNTIME_DIR", "XAUTHORITY=/nonexistent"};
    env.push_back("DISPLAY=" + display);
    env.insert(env.end(), c.environment.begin(), c.environment.end());
    const auto start = e2e::Clock::now();
    const pid_t pid = testsupport::Spawn(e2e::ProgramCommand(), env, out);
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool exited = testsupport::WaitForExit(pid, 1000, &status);
    const int ms = e2e::ElapsedMs(start);
    if (!exited) testsupport::StopProcess(pid, 100);
    ASSERT_TRUE(exited) << "still running after " << ms << " ms";
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Ours, and nothing from the libraries SDL tries on its way.
    ExpectLines(e2e::ReadAll(out), c.lines, true);
}

class StartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUp, EndsWithOneLineWhereNobodyCouldSeeItAndOtherwiseRunsAndEndsOnSigterm) {
    const StartUpCase& c = GetParam();
    if (c.server == Server::kRefusing) {
        const std::string cookie =
            WriteCookieFile(e2e::ArtifactPath(std::string("start-up-") + c.name + ".xauth"));
        testsupport::XServer server({.accessControl = true, .arguments = {"-auth", cookie}});
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_NO_FATAL_FAILURE(EndsAtOnce(c, server.display()));
        return;
    }

    e2e::SessionOptions options{.depth = c.server == Server::kDepth8 ? 8 : 24,
                                .windowManager = c.server == Server::kOpenbox,
                                .name = std::string("start-up-") + c.name};
    std::vector<std::string> arguments;
    if (c.descriptors != Descriptors::kOpen) {
        options.program = "/bin/sh";
        arguments = {"-c",
                     c.descriptors == Descriptors::kAllClosed ? "exec <&- >&- 2>&- \"$0\""
                                                              : "exec >&- 2>&- \"$0\"",
                     ROSETTE_BINARY};
    }
    e2e::Session session(options);
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(session.Launch(c.environment, arguments));
    std::optional<e2e::OtherWindow> other; // holds the focus until the end
    if (c.then == Then::kDraws) {
        ASSERT_EQ(DrawThenMinimise(session, other), "");
    } else {
        ASSERT_NE(session.WaitForWindow("InitD3D", 15000), 0u) << "no box\n"
                                                               << session.ProgramLog();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GT(session.pid(), 0) << "the program ended by itself\n" << session.ProgramLog();
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    const auto sent = e2e::Clock::now();
    const std::optional<int> status = session.WaitForEnd(1000);
    const int ms = e2e::ElapsedMs(sent);
    ASSERT_TRUE(status) << "still running " << ms << " ms after SIGTERM";
    std::cerr << "SIGTERM to exit: " << ms << " ms\n";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    if (c.descriptors == Descriptors::kOpen) ExpectLines(session.ProgramLog(), c.lines, false);
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, StartUp,
    ::testing::Values(
        // Xlib's own two lines (the server's reason and a blank one) go into ours.
        StartUpCase{"XServerRefuses",
                    Server::kRefusing,
                    Descriptors::kOpen,
                    {},
                    Then::kEndsAtOnce,
                    {"refused the connection: Authorization required"}},
        // Not understood, the switches are one line each (as without a display, in
        // tests/app/no_display_test.cpp), and the defaults are taken: it draws.
        StartUpCase{
            "SwitchesNotUnderstoodWithADisplay",
            Server::kOpenbox,
            Descriptors::kOpen,
            {"ROSETTE_CONTEXT=bogus", "ROSETTE_PRESENT=bogus"},
            Then::kDraws,
            {"ROSETTE_CONTEXT=bogus is not understood", "ROSETTE_PRESENT=bogus is not understood"}},
        // The X connection would take descriptor 2, and the report's line would go into the X
        // protocol stream: a black screen, and nothing but SIGKILL ended it.
        StartUpCase{"AllStandardDescriptorsClosed",
                    Server::kOpenbox,
                    Descriptors::kAllClosed,
                    {"ROSETTE_CONTEXT=report"},
                    Then::kDraws,
                    {}},
        // The quit pipe would take descriptors 1 and 2, and the report's line would wake its
        // watcher for good: SIGTERM unseen while minimised.
        StartUpCase{"OutputAndErrorClosed",
                    Server::kOpenbox,
                    Descriptors::kOutputClosed,
                    {"ROSETTE_CONTEXT=report"},
                    Then::kDraws,
                    {}},
        StartUpCase{"Depth8ScreenReportsWhatWasTried",
                    Server::kDepth8,
                    Descriptors::kOpen,
                    {"ROSETTE_CONTEXT=report"},
                    Then::kReports,
                    {"the display gives the window no OpenGL",
                     "no context of any kind (the window has no OpenGL)"}}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace reliability
