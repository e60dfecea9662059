// The real program with no display to show on: one line on stderr that names the problem,
// and exit status 1, at once.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/x_server.h"

namespace {

// A cross build's program runs under its emulator (qemu-user), named by the build.
std::vector<std::string> ProgramCommand() {
    if (std::string(ROSETTE_EMULATOR).empty()) return {ROSETTE_BINARY};
    return {ROSETTE_EMULATOR, ROSETTE_BINARY};
}

TEST(NoDisplay, SaysSoAndExitsWithStatusOne) {
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string message;
    } cases[] = {
        // No session at all (a service, a bare console): libwayland has no runtime directory
        // to look for its socket in, and would say so.
        {"nothing set",
         {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER", "-XDG_RUNTIME_DIR"},
         "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"unreachable",
         {"DISPLAY=:987", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER", "-XDG_RUNTIME_DIR"},
         "cannot reach the display (DISPLAY=:987, WAYLAND_DISPLAY=unset)"},
        {"no Wayland socket",
         {"-DISPLAY", "WAYLAND_DISPLAY=rosette-none", "-SDL_VIDEODRIVER", "-XDG_RUNTIME_DIR"},
         "cannot reach the display (DISPLAY=unset, WAYLAND_DISPLAY=rosette-none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out =
            ::testing::TempDir() + "no_display_" + std::to_string(getpid()) + ".txt";
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = testsupport::Spawn(ProgramCommand(), c.env, out);
        ASSERT_GT(pid, 0);
        int status = 0;
        const bool exited = testsupport::WaitForExit(pid, 1000, &status);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (!exited) testsupport::StopProcess(pid, 100);
        ASSERT_TRUE(exited) << "still running after " << ms << " ms";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream file(out);
        std::stringstream text;
        text << file.rdbuf();
        const std::string s = text.str();
        EXPECT_NE(s.find(c.message), std::string::npos) << s;
        // Ours, and nothing from the libraries SDL tries on its way.
        EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1) << s;
        EXPECT_EQ(s.rfind("rosette: ", 0), 0u) << s;
        std::remove(out.c_str());
    }
}

} // namespace
