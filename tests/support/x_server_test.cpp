// The private X server starts on a free display, reads back, and goes away by its pid.
#include <csignal>

#include <gtest/gtest.h>

#include "tests/support/screen_capture.h"
#include "tests/support/x_server.h"

namespace testsupport {
namespace {

TEST(XServer, TwoServersGetTheirOwnDisplaysAndStopByPid) {
    pid_t first = -1;
    {
        XServer a({.width = 320, .height = 200});
        XServer b({.width = 640, .height = 480, .depth = 16, .windowManager = true});
        ASSERT_TRUE(a.ok()) << a.error();
        ASSERT_TRUE(b.ok()) << b.error();
        EXPECT_NE(a.display(), b.display());
        auto ia = CaptureScreen(a.display());
        auto ib = CaptureScreen(b.display());
        ASSERT_TRUE(ia && ib);
        EXPECT_EQ(ia->width, 320);
        EXPECT_EQ(ib->height, 480);
        first = a.serverPid();
    }
    EXPECT_EQ(kill(first, 0), -1) << "Xvfb still running after the server object went";
}

} // namespace
} // namespace testsupport
