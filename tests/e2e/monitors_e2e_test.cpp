// End-to-end tests of the program on one X screen of several RandR 1.5 monitors, as a desktop
// that spans one framebuffer over them describes it (here `xrandr --setmonitor` on Xvfb):
// 3200 x 1080, monitor A 1920 x 1080 at the left, B 1280 x 1024 at its right. The program
// takes the primary monitor, covers it alone, the scene centred on it, and leaves the other
// showing what it showed (the root's colour), with and without a window manager.
#include "tests/e2e/e2e_fixture.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

struct MonitorCase {
    const char* name;
    bool primaryRight;
    bool windowManager;
};

void PrintTo(const MonitorCase& c, std::ostream* out) {
    *out << c.name;
}

class OnMonitors : public RosetteE2E, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(OnMonitors, CoversThePrimaryMonitorOnly) {
    const MonitorCase& c = GetParam();
    const Area a{0, 0, 1920, 1080}, b{1920, 0, 1280, 1024};
    const Area& primary = c.primaryRight ? b : a;
    const Area& other = c.primaryRight ? a : b;
    Start({.width = 3200,
           .height = 1080,
           .windowManager = c.windowManager,
           .monitors = {{c.primaryRight ? "A" : "*A", "1920/508x1080/286+0+0", "screen"},
                        {c.primaryRight ? "*B" : "B", "1280/338x1024/270+1920+0", "none"}}});
    ViewOnly(primary.width, primary.height, primary.x, primary.y);
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(10000));

    ViewAll();
    const testsupport::Image screen = session().Capture();
    const testsupport::Image left = Part(screen, other);
    const auto drawn = std::count_if(left.pixels.begin(), left.pixels.end(),
                                     [](std::uint32_t p) { return (p & 0xFFFFFF) != kRootColour; });
    EXPECT_EQ(drawn, 0) << "the other monitor is covered: " << session().Save(screen, "screen");
    session().MovePointer(other.x + other.width / 2, other.y + other.height / 2);
    EXPECT_TRUE(session().PointerDrawn()) << "no pointer over the other monitor";
    const Window window = session().FindWindow("frmD3D");
    EXPECT_NE(window, 0u);
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

// Another primary monitor while the program draws, smaller than the first (a desktop that
// turned a monitor to another mode): as a change of the screen's size, the program rebuilds at
// once at the new monitor's size, covering it alone, with a new star field and the animation
// going on. The screen's own size stays as it was.
class MonitorChange : public RosetteE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(MonitorChange, IsADisplayChange) {
    Start({.width = 3200,
           .height = 1080,
           .windowManager = GetParam(),
           .monitors = {{"*A", "1920/508x1080/286+0+0", "screen"},
                        {"B", "1280/338x1024/270+1920+0", "none"}}});
    ViewOnly(1920, 1080);
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture on monitor A";

    // RandR replaces no monitor in place: a new one, made primary over A's corner.
    ASSERT_TRUE(session().Xrandr({"--setmonitor", "*C", "1600/423x900/238+0+0", "none"}));
    ViewOnly(1600, 900);
    const std::optional<Frame> back = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
    ASSERT_TRUE(back) << "no new star field covering the monitor's 1600 x 900";
    ExpectRebuilt(*before, *back, back->at - before->at, "changed");
    ViewAll();
    const testsupport::Image screen = session().Capture();
    const testsupport::Image beside = Part(screen, {1600, 0, 320, 900});
    const auto drawn = std::count_if(beside.pixels.begin(), beside.pixels.end(),
                                     [](std::uint32_t p) { return (p & 0xFFFFFF) != kRootColour; });
    EXPECT_EQ(drawn, 0) << "the window still covers the monitor's old size: "
                        << session().Save(screen, "screen");
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, OnMonitors,
                         ::testing::Values(MonitorCase{"PrimaryLeft", false, false},
                                           MonitorCase{"PrimaryRight", true, false},
                                           MonitorCase{"PrimaryLeftOpenbox", false, true},
                                           MonitorCase{"PrimaryRightOpenbox", true, true}),
                         [](const auto& c) { return std::string(c.param.name); });
INSTANTIATE_TEST_SUITE_P(E2E, MonitorChange, ::testing::Values(false, true), [](const auto& c) {
    return std::string(c.param ? "Openbox" : "NoWindowManager");
});

} // namespace
} // namespace e2e
