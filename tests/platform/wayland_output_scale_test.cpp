// The buffer of a full-screen surface on a scaled Wayland output, as SDL 2.26 makes it with
// SDL_WINDOW_ALLOW_HIGHDPI: the real pixels the device draws, 1:1 where the scale allows.
#include "platform/wayland/output_scale.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    wayland::OutputGeometry output;
    int width, height, bufferScale;
    bool viewport, fractional, approximate;
};

TEST(PlanFullScreenSurface, BufferScaleAndViewportByOutput) {
    const Case cases[] = {
        {"scale 1", {1920, 1080, 1, 1920, 1080, true}, 1920, 1080, 1, false, false, false},
        {"scale 2", {1920, 1080, 2, 960, 540, true}, 1920, 1080, 2, false, false, false},
        {"4K at scale 2", {3840, 2160, 2, 1920, 1080, true}, 3840, 2160, 2, false, false, false},
        {"scale 3 without xdg_output",
         {3840, 2160, 3, 0, 0, true},
         3840,
         2160,
         3,
         false,
         false,
         false},
        // The logical size is the mode's over the whole scale, which loses what does not divide.
        {"scale 3, odd mode, no xdg_output",
         {1366, 768, 3, 0, 0, true},
         1365,
         768,
         3,
         false,
         false,
         false},
        // sway sends wl_output.scale 2 for 1.5; xdg_output's logical size tells the fraction.
        {"scale 1.5", {1920, 1080, 2, 1280, 720, true}, 1920, 1080, 1, true, true, false},
        {"scale 1.25", {2560, 1600, 2, 2048, 1280, true}, 2560, 1600, 1, true, true, false},
        // 853 x 682 logical: 1279.5 rounds to the mode's width, 1023.4 to a row short.
        {"1280 x 1024 at 1.5", {1280, 1024, 2, 853, 682, true}, 1280, 1023, 1, true, true, false},
        {"scale 1.5 without viewporter",
         {1920, 1080, 2, 1280, 720, false},
         2560,
         1440,
         2,
         false,
         true,
         true},
        {"scale 1.25 without viewporter",
         {2560, 1600, 2, 2048, 1280, false},
         4096,
         2560,
         2,
         false,
         true,
         true},
        // A turned output: the mode comes as the output stands, as xdg_output's size does.
        {"turned, scale 2", {1080, 1920, 2, 540, 960, true}, 1080, 1920, 2, false, false, false},
        {"no mode", {0, 0, 2, 960, 540, true}, 0, 0, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wayland::SurfacePlan plan = wayland::PlanFullScreenSurface(c.output);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(plan.bufferScale, c.bufferScale);
        EXPECT_EQ(plan.viewport, c.viewport);
        EXPECT_EQ(plan.fractional, c.fractional);
        EXPECT_EQ(plan.approximate, c.approximate);
        // The surface always covers the output: its logical size at the output's scale.
        if (c.width > 0 && c.output.logicalWidth > 0) {
            EXPECT_EQ(plan.logicalWidth, c.output.logicalWidth);
            EXPECT_EQ(plan.logicalHeight, c.output.logicalHeight);
        }
    }
}

} // namespace
