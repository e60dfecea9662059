// End-to-end tests of the rosette program: each starts a private X server, runs the real
// binary in it, gives it X input (XTest) and judges what ends up on the screen.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/no_usable_gl.h"

// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace e2e {
namespace {

struct ScreenCase {
    const char* name;
    int depth;
    bool windowManager;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class Screens : public RosetteE2E, public ::testing::WithParamInterface<ScreenCase> {};

// The first frame comes quickly, covers the screen and shows the scene as the animation
// defines it; the pointer is hidden over it.
TEST_P(Screens, FirstFrameShowsTheWholeScene) {
    Start({.depth = GetParam().depth, .windowManager = GetParam().windowManager});
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(3000));
    // Away from the moving shapes, where the probe sees a still screen.
    session().MovePointer(40, 40);
    EXPECT_TRUE(session().PointerImageTransparent()) << "the pointer shows over the program";
    ExpectPointerHidden("the program");
    EXPECT_TRUE(session().Running());
}

// Nothing shows before the first frame: the window is mapped only at the screen's size (never
// as the form's 300 x 300 square), and the screen never shows the form's grey on the way.
TEST_P(Screens, NothingShowsBeforeTheFirstFrame) {
    SessionOptions options{.depth = GetParam().depth, .windowManager = GetParam().windowManager};
    options.name = CurrentTestName();
    session_.emplace(options);
    ASSERT_TRUE(session_->ok()) << session_->error();
    Display* dpy = session().display();
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    ASSERT_TRUE(session().Launch());

    struct Seen {
        int width = 0, height = 0;
        std::vector<std::pair<int, int>> mappedAt;
    };
    std::map<Window, Seen> windows;
    const auto drain = [&] {
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(dpy)) {
                XSelectInput(dpy, e.xcreatewindow.window, StructureNotifyMask);
                windows[e.xcreatewindow.window] = {
                    e.xcreatewindow.width, e.xcreatewindow.height, {}};
            } else if (e.type == ConfigureNotify && windows.count(e.xconfigure.window)) {
                windows[e.xconfigure.window].width = e.xconfigure.width;
                windows[e.xconfigure.window].height = e.xconfigure.height;
            } else if (e.type == MapNotify && windows.count(e.xmap.window)) {
                Seen& w = windows[e.xmap.window];
                w.mappedAt.emplace_back(w.width, w.height);
            }
        }
    };
    const std::uint32_t grey = 0xF0F0F0;
    int captures = 0, greyCaptures = 0;
    const bool drawn = WaitUntil(
        [&] {
            drain();
            const Frame frame = Shot();
            ++captures;
            const int tolerance = Slack();
            // More than the stars could ever make (a 16-bit screen rounds the lightest to it).
            const bool hasGrey =
                std::count_if(frame.image.pixels.begin(), frame.image.pixels.end(),
                              [&](std::uint32_t p) {
                                  using namespace testsupport;
                                  return std::abs(Red(p) - Red(grey)) <= tolerance &&
                                         std::abs(Green(p) - Green(grey)) <= tolerance &&
                                         std::abs(Blue(p) - Blue(grey)) <= tolerance;
                              }) > 1000;
            if (hasGrey && greyCaptures++ == 0) session().Save(frame.image, "grey");
            return Complete(frame.picture);
        },
        5000, 0);
    ASSERT_TRUE(drawn) << "no complete frame within 5 s";
    drain();
    EXPECT_EQ(greyCaptures, 0) << "the form's grey showed in " << greyCaptures << " of " << captures
                               << " screens before the first frame";
    // With a window manager the window is shown inside its frame, a child of the root.
    Window shown = session().FindWindow("frmD3D");
    for (Window parent = shown; parent != DefaultRootWindow(dpy) && parent != 0;) {
        shown = parent;
        Window root = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, shown, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
    }
    ASSERT_TRUE(windows.count(shown)) << "the program's window was not seen being made";
    ASSERT_FALSE(windows[shown].mappedAt.empty()) << "the program's window was not seen mapped";
    for (const auto& [width, height] : windows[shown].mappedAt) {
        EXPECT_EQ(width, options.width);
        EXPECT_EQ(height, options.height);
    }
}

INSTANTIATE_TEST_SUITE_P(E2E, Screens,
                         ::testing::Values(ScreenCase{"Depth24", 24, false},
                                           ScreenCase{"Depth24WithOpenbox", 24, true},
                                           ScreenCase{"Depth16", 16, false},
                                           // 10 bits a channel: the same bytes read back.
                                           ScreenCase{"Depth30", 30, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// Over about two seconds the square turns clockwise, the rosette counter-clockwise twice as
// fast, and the opacity rises by as many steps as both turned, about 32 a second.
TEST_F(RosetteE2E, SquareAndRosetteTurnApartAsTheOpacityRises) {
    Start();
    const std::optional<Frame> first = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(first) << "no frame with the rosette half opaque";
    ExpectPicture(*first, "first");

    // A quarter turn of the square and a tenth of the rosette look the same, so two frames
    // alone leave the turn open. Frames in between, each a few steps after the one before (the
    // opacity counts them), must each show that many steps' worth of turn; for most step counts
    // turning the other way would be a clear miss.
    Motion last = first->picture.motion;
    int steps = 0, intervals = 0, telling = 0;
    const auto follow = [&](const Motion& next) {
        const int n = StepsBetween(last, next);
        ExpectTurnedBy(last, next, n, 0.02);
        // Two captures of one step's frame tell nothing either way, nor are they far apart.
        if (n == 0) return;
        const double square = n * kAngleStep / 2, rosette = n * kAngleStep;
        telling += std::abs(Wrap(2 * square, kPi / 2)) > 0.04 &&
                   std::abs(Wrap(2 * rosette, kPi / 5)) > 0.04;
        steps += n;
        ++intervals;
        last = next;
    };
    while (ElapsedMs(first->at) < 2000 && !HasFailure())
        follow(MeasureMotion(session().Capture(), Slack()));
    const Frame final = Shot();
    follow(final.picture.motion);
    ExpectPicture(final, "two-seconds-later");

    const double seconds = std::chrono::duration<double>(final.at - first->at).count();
    EXPECT_GE(telling, intervals / 2) << "frames too far apart to tell the directions";
    // At most one step per 31 ms; on a loaded machine frames may come slower.
    EXPECT_LE(steps / seconds, 1000.0 / 31 * 1.05) << steps << " steps in " << seconds << " s";
    EXPECT_GE(steps / seconds, 16) << steps << " steps in " << seconds << " s";
    std::cerr << steps << " steps in " << seconds << " s over " << intervals << " intervals, "
              << telling << " of them telling the direction\n";
}

// Keys other than Escape change nothing; Escape ends the program with status 0 within 1 s, and
// the pointer shows again where the window was.
TEST_F(RosetteE2E, OnlyEscapeEndsTheProgram) {
    Start();
    const std::optional<Frame> before = WaitForPicture(10000);
    ASSERT_TRUE(before);
    for (const KeySym key :
         {XK_a, XK_q, XK_space, XK_Return, XK_Tab, XK_BackSpace, XK_F1, XK_F10, XK_Left, XK_Up,
          XK_Delete, XK_Shift_L, XK_Control_L, XK_Alt_L, XK_KP_Enter, XK_1})
        session().TapKey(key);
    const std::optional<Frame> after = WaitForPicture(5000, [&](const Picture& p) {
        return StepsBetween(before->picture.motion, p.motion) >= 10;
    });
    ASSERT_TRUE(after) << "the picture stopped after the keys";
    ExpectPicture(*after, "after-keys");
    ASSERT_TRUE(session().Running()) << "a key other than Escape ended the program";

    ExpectEscapeEnds();
    session().MovePointer(40, 40);
    EXPECT_TRUE(session().PointerDrawn()) << "no pointer over the root after the end";
}

// With a window manager, activating another window stops the drawing and minimises the
// program, which then spends nothing and leaves the pointer to the others; activating it
// again brings the full picture back with a new star field and the animation where it stopped,
// and the pointer is hidden over it again.
TEST_F(RosetteE2E, WithAWindowManagerFocusElsewhereMinimisesAndReturnRebuilds) {
    Start({.windowManager = true});
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before);
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);

    {
        OtherWindow other(session().display(), "e2e other", 0, 0, 200, 120);
        ASSERT_TRUE(WaitUntil([&] { return session().Viewable(other.id()); }, 5000));
        session().Activate(other.id());
        ASSERT_TRUE(WaitUntil([&] { return session().WmState(main) == IconicState; }, 5000))
            << "the program did not minimise when another window took the focus";
        const Clock::time_point minimised = Clock::now();
        ExpectIdleFor(kAway, "minimised");
        EXPECT_GT(Shot().picture.other, 0) << "the picture is still on the screen";
        session().MovePointer(100, 60);
        EXPECT_TRUE(session().PointerDrawn()) << "no pointer over the other program's window";
        session().MovePointer(600, 500);
        EXPECT_TRUE(session().PointerDrawn()) << "no pointer over the root";

        const Clock::time_point activated = Clock::now();
        session().Activate(main);
        // The window shows its last frame again as soon as it is mapped; the rebuilt device's
        // first frame follows with the new stars.
        const std::optional<Frame> back = WaitForPicture(
            10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
        ASSERT_TRUE(back) << "no new star field after the program was activated again";
        EXPECT_EQ(session().WmState(main), NormalState);
        ExpectRebuilt(*before, *back, (minimised - before->at) + (back->at - activated),
                      "restored");
        session().MovePointer(40, 40);
        ExpectPointerHidden("the program after its restore");
    }
    const std::optional<Frame> later = WaitForPicture(5000, [&](const Picture& p) {
        return StepsBetween(before->picture.motion, p.motion) >= 30;
    });
    EXPECT_TRUE(later) << "the animation did not go on after the restore";
}

// The window manager ends while the program draws: the window loses its frame and the focus,
// the program stops, and the expose that comes in the same batch has no frame after it. The
// window is repainted from the last frame all the same, and stays whole.
TEST_F(RosetteE2E, WindowManagerEndingLeavesTheLastFrameWhole) {
    Start({.windowManager = true});
    ASSERT_TRUE(WaitForPicture(15000, MidRamp));
    session().StopWindowManager();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    for (const char* tag : {"after the window manager went", "a second later"}) {
        const Frame shot = Shot();
        EXPECT_TRUE(Complete(shot.picture)) << tag << ": " << Describe(shot.picture);
        ExpectPicture(shot, tag);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
}

// Without a window manager the window cannot be minimised, but focus given to another window
// still stops the drawing (and the program spends nothing; the pointer shows over the other
// window, not over the program's), and taking it back rebuilds as a restore does.
TEST_F(RosetteE2E, WithoutAWindowManagerFocusElsewhereStopsAndReturnRebuilds) {
    Start();
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before);
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);
    // Black, so that the screen still reads as covered with the window over it.
    OtherWindow other(session().display(), "e2e other", 0, 0, 64, 64, 0x000000);
    ASSERT_NO_FATAL_FAILURE(FocusTo(other));

    // Once the focus change has landed nothing moves any more.
    const std::optional<Frame> stopped = WaitForStillScreen(5000);
    ASSERT_TRUE(stopped) << "the picture still moves with the focus elsewhere";
    ExpectIdleFor(kAway, "with the focus elsewhere");
    const Frame still = Shot();
    EXPECT_TRUE(still.image.pixels == stopped->image.pixels) << "drawing went on while away";
    EXPECT_TRUE(session().Viewable(main));
    EXPECT_TRUE(Complete(still.picture)) << "the picture no longer covers the screen";
    session().MovePointer(32, 32);
    EXPECT_TRUE(session().PointerDrawn()) << "no pointer over the other window";
    session().MovePointer(200, 600);
    ExpectPointerHidden("the program's window while another has the focus");

    const Clock::time_point refocused = Clock::now();
    session().SetFocus(main);
    const std::optional<Frame> back = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(stopped->picture, p) < 0.2; });
    ASSERT_TRUE(back) << "no new star field after the focus came back";
    ExpectPicture(*back, "refocused");
    const int steps = StepsBetween(stopped->picture.motion, back->picture.motion);
    const int allowed = MaxSteps(back->at - refocused);
    EXPECT_LE(steps, allowed) << "the animation went on while away, or started again";
    if (steps <= allowed && back->picture.motion.rosetteTip)
        ExpectTurnedBy(stopped->picture.motion, back->picture.motion, steps);
}

class ScreenResize : public RosetteE2E, public ::testing::WithParamInterface<ScreenCase> {
  protected:
    void ExpectWindowSize(Window window, int width, int height) {
        XWindowAttributes attrs;
        ASSERT_NE(XGetWindowAttributes(session().display(), window, &attrs), 0);
        EXPECT_EQ(attrs.width, width);
        EXPECT_EQ(attrs.height, height);
    }
};

// The screen shrinks while the program draws: it rebuilds at once as a restore does, with no
// box, the window covering the new size and the scene centred on it, a new star field, and the
// animation going on from where it was.
TEST_P(ScreenResize, WhileDrawingTheSceneIsRebuiltAtTheNewSize) {
    Start({.width = 1600, .height = 900, .windowManager = GetParam().windowManager});
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture at 1600 x 900";
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);

    ASSERT_TRUE(ShrinkScreenTo1280x720(session()));
    ASSERT_EQ(session().Capture().width, 1280) << "the screen was not resized";
    const std::optional<Frame> back = WaitForPicture(10000, [&](const Picture& p) {
        return p.width == 1280 && SharedStars(before->picture, p) < 0.2;
    });
    ASSERT_TRUE(back) << "no new star field covering 1280 x 720";
    EXPECT_EQ(back->picture.height, 720);
    ExpectRebuilt(*before, *back, back->at - before->at, "resized");
    ExpectWindowSize(main, 1280, 720);
    const std::optional<Frame> later = WaitForPicture(
        5000, [&](const Picture& p) { return StepsBetween(back->picture.motion, p.motion) >= 10; });
    EXPECT_TRUE(later) << "the animation did not go on after the rebuild";
    EXPECT_EQ(session().FindWindow("Render", true), 0u) << "a box came";
    EXPECT_EQ(session().ProgramLog(), "");
}

// The screen shrinks under the running program (1600 x 900 to 1280 x 720, as a monitor
// switched to another mode does); after a switch away and back the rebuilt device covers the
// new size and the scene is centred on it.
TEST_P(ScreenResize, ASwitchAwayAndBackCentresTheSceneOnTheNewSize) {
    const bool wm = GetParam().windowManager;
    Start({.width = 1600, .height = 900, .windowManager = wm});
    ASSERT_TRUE(WaitForPicture(15000)) << "no picture at 1600 x 900";
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);

    ASSERT_TRUE(ShrinkScreenTo1280x720(session()));
    ASSERT_EQ(session().Capture().width, 1280) << "the screen was not resized";

    {
        OtherWindow other(session().display(), "e2e other", 0, 0, 64, 64, 0x000000);
        ASSERT_TRUE(WaitUntil([&] { return session().Viewable(other.id()); }, 5000));
        if (wm) {
            session().Activate(other.id());
            ASSERT_TRUE(WaitUntil([&] { return session().WmState(main) == IconicState; }, 5000))
                << "the program did not minimise";
            session().Activate(main);
        } else {
            session().SetFocus(other.id());
            ASSERT_TRUE(WaitUntil([&] { return session().FocusedWindow() == other.id(); }, 5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            session().SetFocus(main);
        }
    }
    const std::optional<Frame> back = WaitForPicture(10000);
    ASSERT_TRUE(back) << "no complete picture centred on 1280 x 720 after the switch back";
    EXPECT_EQ(back->picture.width, 1280);
    EXPECT_EQ(back->picture.height, 720);
    ExpectPicture(*back, "resized");
    ExpectWindowSize(main, 1280, 720);
}

INSTANTIATE_TEST_SUITE_P(E2E, ScreenResize,
                         ::testing::Values(ScreenCase{"NoWindowManager", 24, false},
                                           ScreenCase{"WithOpenbox", 24, true}),
                         [](const auto& c) { return std::string(c.param.name); });

class Bursts : public RosetteE2E, public ::testing::WithParamInterface<ScreenCase> {
  protected:
    // As a user switches: through the window manager, or straight to the window without one.
    void SwitchTo(Window window) {
        if (GetParam().windowManager)
            session().Activate(window);
        else
            session().SetFocus(window);
    }
    // `switches` changes of the focus `apart` from each other, away first, ending on the
    // program when the count is even; then until the program has the focus back.
    void Burst(Window main, Window other, int switches, std::chrono::milliseconds apart) {
        for (int i = 0; i < switches; ++i) {
            if (i > 0) std::this_thread::sleep_for(apart);
            SwitchTo(i % 2 == 0 ? other : main);
        }
    }
};

// Ten switches away and back, 100 ms apart, as an alt-tab burst: Escape right after still
// ends the program within a second.
TEST_P(Bursts, EscapeRightAfterTenSwitchesEndsTheProgram) {
    Start({.windowManager = GetParam().windowManager});
    ASSERT_TRUE(WaitForPicture(15000));
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);
    OtherWindow other(session().display(), "e2e other", 0, 0, 64, 64, 0x000000);
    ASSERT_TRUE(WaitUntil([&] { return session().Viewable(other.id()); }, 5000));
    Burst(main, other.id(), 10, std::chrono::milliseconds(100));
    // The key goes where the server has the focus; the last switch has to have landed.
    ASSERT_TRUE(WaitUntil([&] { return session().FocusedWindow() == main; }, 5000));
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, Bursts,
                         ::testing::Values(ScreenCase{"WithOpenbox", 24, true},
                                           ScreenCase{"NoWindowManager", 24, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// Quick switches under openbox that end on the program: every time, it ends shown (not
// iconic), drawing the whole scene.
TEST_F(RosetteE2E, QuickSwitchesEndingOnTheProgramNeverLeaveItIconic) {
    Start({.windowManager = true});
    ASSERT_TRUE(WaitForPicture(15000));
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);
    OtherWindow other(session().display(), "e2e other", 0, 0, 200, 120);
    ASSERT_TRUE(WaitUntil([&] { return session().Viewable(other.id()); }, 5000));
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (int i = 0; i < 6; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            session().Activate(i % 2 == 0 ? other.id() : main);
        }
        const std::optional<Frame> back = WaitForPicture(5000);
        ASSERT_TRUE(back) << "no full picture after the switches";
        // What the program asked for late would show by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(session().WmState(main), NormalState) << "left iconic";
        const Frame settled = Shot();
        ExpectPicture(settled, "run-" + std::to_string(run));
        EXPECT_TRUE(Complete(settled.picture)) << "the picture is not on the screen";
    }
}

class DeviceFailure : public RosetteE2E, public ::testing::WithParamInterface<ScreenCase> {};

// Without any kind of GL context the device can use, or on an 8-bit screen without any GL, there is
// no device: the three reports come one after the other, each goes with Return, the pointer stays
// hidden over them, and Escape still ends the program.
TEST_P(DeviceFailure, ReportsEachStepInTurnAndEscapeStillEnds) {
    const bool noGl = GetParam().depth == 8; // Xvfb offers no GLX visual there
    Start({.depth = GetParam().depth, .windowManager = GetParam().windowManager},
          noGl ? std::vector<std::string>{} : testsupport::NoUsableGl());
    ASSERT_NO_FATAL_FAILURE(ExpectReportBoxesInTurn([&](Window box) {
        XWindowAttributes attrs;
        ASSERT_NE(XGetWindowAttributes(session().display(), box, &attrs), 0);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(session().display(), box, DefaultRootWindow(session().display()),
                              attrs.width / 2, attrs.height / 2, &x, &y, &child);
        session().MovePointer(x, y);
        ExpectPointerHidden("the box");
        ASSERT_TRUE(session().WaitForFocus(box, 5000)) << "the box has no focus";
    }));
    ASSERT_TRUE(session().Running());

    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u) << "the main window is not shown";
    session().MovePointer(session().options().width / 2, session().options().height / 2);
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, DeviceFailure,
                         ::testing::Values(ScreenCase{"WithOpenbox", 24, true},
                                           ScreenCase{"NoWindowManager", 24, false},
                                           ScreenCase{"Depth8WithoutGl", 8, false}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
