// The program of another architecture, an ARM build run by qemu-user (ROSETTE_E2E_PROGRAM and
// ROSETTE_E2E_EMULATOR, as ctest sets them for each cross build), on an OpenGL ES 2.0 context
// of Mesa's software rasteriser of that architecture: what a small board's driver offers. The
// same checks as on the build machine: the exact scene, drawing stopped while another window
// has the focus and rebuilt when it comes back, and Escape ending it with status 0.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

TEST_F(RosetteE2E, EmulatedProgramOnGles2ShowsTheSceneStopsAwayAndEndsOnEscape) {
    const char* program = std::getenv("ROSETTE_E2E_PROGRAM");
    ASSERT_TRUE(program != nullptr && std::getenv("ROSETTE_E2E_EMULATOR") != nullptr)
        << "ROSETTE_E2E_PROGRAM and ROSETTE_E2E_EMULATOR name the program and its emulator";
    // A smaller screen than the other tests': the software rasteriser runs emulated too.
    // Two rasteriser threads where the program would start one: emulated, the driver's work
    // is most of a frame's (on two cores armhf's test took 95 s with one thread, 71 s with two).
    Start({.width = 800, .height = 600}, {"ROSETTE_CONTEXT=gles2,report", "LP_NUM_THREADS=2"});
    // Emulated, the driver compiles its shaders and draws many times slower than natively:
    // the opacity, a step a frame, takes that much longer to reach the middle of its ramp.
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(30000, 120000));
    EXPECT_NE(session().ProgramLog().find("rosette: OpenGL ES 2.0 context: "), std::string::npos)
        << "not drawn on OpenGL ES 2.0:\n"
        << session().ProgramLog();

    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);
    std::optional<Frame> stopped;
    {
        // Black, so that the screen still reads as covered with the window over it.
        OtherWindow other(session().display(), "e2e other", 0, 0, 64, 64, 0x000000);
        ASSERT_TRUE(WaitUntil([&] { return session().Viewable(other.id()); }, 5000));
        session().SetFocus(other.id());
        ASSERT_TRUE(WaitUntil([&] { return session().FocusedWindow() == other.id(); }, 5000));
        stopped = WaitForStillScreen(10000);
        ASSERT_TRUE(stopped) << "the picture still moves with the focus elsewhere";
        // What the program does on its way to a stop takes emulated up to a second more after
        // the last frame (natively milliseconds); a spin would use all of a core after it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ExpectIdleFor(kAway, "with the focus elsewhere");
        EXPECT_TRUE(Complete(stopped->picture)) << "the picture no longer covers the screen";
        session().SetFocus(main);
        const std::optional<Frame> back = WaitForPicture(
            20000, [&](const Picture& p) { return SharedStars(stopped->picture, p) < 0.2; });
        ASSERT_TRUE(back) << "no new star field after the focus came back";
        ExpectPicture(*back, "refocused");
    }
    ExpectEscapeEnds();
}

} // namespace
} // namespace e2e
