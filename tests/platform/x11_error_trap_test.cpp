// X11ErrorTrap on a private X server: what it catches, what it leaves to the handler outside.
#include "platform/x11/x11_error_trap.h"

#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <vector>

// Last: Xlib's macros (None, Bool) would replace names in the headers above.
#include <X11/Xlib.h>

namespace {

// Errors that reach the handler outside every trap, by connection.
std::vector<Display*> g_outside;

int NoteOutside(Display* display, XErrorEvent*) {
    g_outside.push_back(display);
    return 0;
}

// A request that fails with BadWindow: no window has that id.
void AskAboutNoWindow(Display* display) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, 0x7ffffff, &attributes);
}

class X11ErrorTrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok()) << server_.error();
        a_ = XOpenDisplay(server_.display().c_str());
        b_ = XOpenDisplay(server_.display().c_str());
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        g_outside.clear();
        previous_ = XSetErrorHandler(NoteOutside);
    }
    void TearDown() override {
        XSetErrorHandler(previous_);
        if (a_ != nullptr) XCloseDisplay(a_);
        if (b_ != nullptr) XCloseDisplay(b_);
    }

    testsupport::XServer server_;
    Display* a_ = nullptr;
    Display* b_ = nullptr;
    XErrorHandler previous_ = nullptr;
};

TEST_F(X11ErrorTrapTest, CatchesItsConnectionsErrorsOnlyWhileItLives) {
    // An earlier request's error still goes outside, though it comes in after the trap is made.
    XUnmapWindow(a_, 0x7ffffff);
    {
        x11::X11ErrorTrap trap(a_);
        EXPECT_EQ(g_outside, std::vector<Display*>{a_});
        EXPECT_FALSE(trap.Failed());
        AskAboutNoWindow(a_);
        EXPECT_TRUE(trap.Failed());
        // Asking again starts afresh.
        EXPECT_FALSE(trap.Failed());
        // Caught by the end of the trap without anybody asking.
        XUnmapWindow(a_, 0x7ffffff);
    }
    EXPECT_EQ(g_outside.size(), 1u);
    // The handler outside is back.
    AskAboutNoWindow(a_);
    XSync(a_, False);
    EXPECT_EQ(g_outside, (std::vector<Display*>{a_, a_}));
}

TEST_F(X11ErrorTrapTest, LeavesOtherConnectionsErrorsToTheHandlerOutside) {
    x11::X11ErrorTrap trap(a_);
    AskAboutNoWindow(b_);
    XSync(b_, False);
    EXPECT_FALSE(trap.Failed());
    EXPECT_EQ(g_outside, std::vector<Display*>{b_});
}

TEST_F(X11ErrorTrapTest, NestedTrapsEachCatchTheirOwn) {
    x11::X11ErrorTrap outerA(a_);
    {
        x11::X11ErrorTrap onB(b_);
        {
            x11::X11ErrorTrap innerA(a_);
            AskAboutNoWindow(a_);
            AskAboutNoWindow(b_);
            EXPECT_TRUE(innerA.Failed());
            EXPECT_FALSE(outerA.Failed());
        }
        EXPECT_TRUE(onB.Failed());
        // With the inner trap gone the outer one of the connection catches again.
        AskAboutNoWindow(a_);
        EXPECT_TRUE(outerA.Failed());
    }
    AskAboutNoWindow(b_);
    XSync(b_, False);
    EXPECT_EQ(g_outside, std::vector<Display*>{b_});
}

} // namespace
