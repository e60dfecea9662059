// The real program with no display to show on, or only a driver that shows nothing: one line
// on stderr that names what was tried and why it failed, and exit status 1, at once. The rows
// that need a display server are in tests/reliability/start_up_test.cpp.
#include <chrono>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/x_server.h"

namespace {

// A cross build's program runs under its emulator (qemu-user), named by the build.
std::vector<std::string> ProgramCommand() {
    if (std::string(ROSETTE_EMULATOR).empty()) return {ROSETTE_BINARY};
    return {ROSETTE_EMULATOR, ROSETTE_BINARY};
}

// Each row's environment is added to one that has no session at all (a service, a bare
// console).
TEST(NoDisplay, SaysWhatWasTriedInOneLineAndExitsWithStatusOne) {
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> lines; // what each line says, in turn: one line each
    } cases[] = {
        // libwayland has no runtime directory to look for its socket in, and would say so.
        {"nothing set", {}, {"no display to show on: DISPLAY and WAYLAND_DISPLAY are unset"}},
        {"DISPLAY empty",
         {"DISPLAY="},
         {"no display to show on: DISPLAY is empty and WAYLAND_DISPLAY is unset"}},
        {"no X server there",
         {"DISPLAY=:987"},
         {"cannot reach the display: no X server answers at DISPLAY=:987; no Wayland socket: "
          "XDG_RUNTIME_DIR is not set"}},
        {"no Wayland socket",
         {"WAYLAND_DISPLAY=rosette-none"},
         {"cannot reach the display: XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY names no "
          "socket"}},
        // libwayland's two lines and SDL's would come with ours.
        {"Wayland chosen without a runtime directory",
         {"SDL_VIDEODRIVER=wayland"},
         {"cannot reach the display with SDL_VIDEODRIVER=wayland: no Wayland socket: "
          "XDG_RUNTIME_DIR is not set"}},
        // Nobody could see the program, a box or press Escape: it ran on for ever.
        {"SDL's dummy driver",
         {"SDL_VIDEODRIVER=dummy", "DISPLAY=:987"},
         {"SDL's \"dummy\" video driver (SDL_VIDEODRIVER) shows nothing on any screen"}},
        {"SDL's offscreen driver",
         {"SDL_VIDEODRIVER=offscreen"},
         {"SDL's \"offscreen\" video driver (SDL_VIDEODRIVER) shows nothing on any screen"}},
        // Both switches are checked alike: one line each, and the defaults taken.
        {"switches not understood",
         {"ROSETTE_CONTEXT=bogus", "ROSETTE_PRESENT=bogus"},
         {"ROSETTE_CONTEXT=bogus is not understood", "ROSETTE_PRESENT=bogus is not understood",
          "no display to show on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = {"-DISPLAY", "-WAYLAND_DISPLAY", "-WAYLAND_SOCKET",
                                        "-SDL_VIDEODRIVER", "-XDG_RUNTIME_DIR"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const std::string out =
            ::testing::TempDir() + "no_display_" + std::to_string(getpid()) + ".txt";
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = testsupport::Spawn(ProgramCommand(), env, out);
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
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        // Ours, and nothing from the libraries SDL tries on its way.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("rosette: ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
        }
        std::remove(out.c_str());
    }
}

} // namespace
