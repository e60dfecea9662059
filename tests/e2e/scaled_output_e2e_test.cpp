// End-to-end tests of the program on a scaled Wayland output: headless sway at 1920 x 1080, the
// program a Wayland client, the output's scale changed under it while it draws.
#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

struct ScaleChange {
    const char* name;
    double from;
    const char* to; // as swaymsg takes it
};

void PrintTo(const ScaleChange& c, std::ostream* out) {
    *out << c.name;
}

// The output's scale changed while the program draws: it rebuilds as after a resize, on the
// output's real pixels, 1:1 (the square's corners 240 real pixels out, not 480, 360 or 320),
// centred, the whole output covered, a new star field, no line of its own; Escape ends it.
class ScaleChangeWhileDrawing : public RosetteE2E,
                                public ::testing::WithParamInterface<ScaleChange> {};

TEST_P(ScaleChangeWhileDrawing, RebuildsOneToOne) {
    Start({.width = 1920,
           .height = 1080,
           .host = Host::kWayland,
           .compositor = Compositor::kSway,
           .headless = true,
           .scale = GetParam().from,
           .captureOutput = "HEADLESS-1"});
    const std::optional<Frame> before = WaitForPicture(8000, MidRamp);
    ASSERT_TRUE(before) << "no picture at scale " << GetParam().from;
    ExpectPicture(*before, "before");
    ASSERT_NE(session().SwayMessage({"output", "HEADLESS-1", "scale", GetParam().to}), "");
    const std::optional<Frame> back = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
    ASSERT_TRUE(back) << "no new star field after the change to scale " << GetParam().to;
    EXPECT_EQ(back->image.width, 1920);
    EXPECT_EQ(back->image.height, 1080);
    ExpectRebuilt(*before, *back, back->at - before->at, "rescaled");
    EXPECT_EQ(session().ProgramLog(), "") << "a report, or a line of the program's";
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, ScaleChangeWhileDrawing,
                         ::testing::Values(ScaleChange{"From1_5To2", 1.5, "2"},
                                           ScaleChange{"From1To2", 1, "2"},
                                           ScaleChange{"From2To1_5", 2, "1.5"},
                                           ScaleChange{"From1To1_5", 1, "1.5"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
