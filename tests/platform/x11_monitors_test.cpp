// The monitor a full-screen window is named to cover (_NET_WM_FULLSCREEN_MONITORS): the
// server's Xinerama number of the monitor the program takes, which is its place in the server's
// list of RandR 1.5 monitors, empty ones that the program's list leaves out counted.
#include "platform/x11/x11_monitors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<x11::Monitor> monitors;
    int index;
};

TEST(XineramaIndex, OfThePrimaryMonitorElseTheFirst) {
    const x11::Monitor a{0, 0, 1920, 1080, false, 0};
    const x11::Monitor b{1920, 0, 1280, 1024, false, 1};
    const Case cases[] = {
        {"none", {}, -1},
        {"one", {a}, 0},
        {"the primary first, as the server lists it", {{1920, 0, 1280, 1024, true, 0}, a}, 0},
        {"the primary later", {a, {1920, 0, 1280, 1024, true, 1}}, 1},
        {"none primary: the first", {a, b}, 0},
        // An empty monitor at 0 is the server's Xinerama screen 0 too.
        {"an empty one left out before the primary",
         {{0, 0, 1920, 1080, false, 1}, {1920, 0, 1280, 1024, true, 2}},
         2},
        {"an empty one left out, none primary",
         {{0, 0, 1920, 1080, false, 1}, {1920, 0, 1280, 1024, false, 2}},
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11::XineramaIndex(c.monitors), c.index) << c.name;
}

} // namespace
