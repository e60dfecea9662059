// End-to-end tests of the program on wlroots compositors: sway headless (its seat has no
// keyboard until wtype types a key; screens through grim, workspaces through swaymsg) and cage,
// the kiosk, nested in the private X server (its x11 backend reports a refresh rate of 0) and
// headless (no keyboard at all). The program a Wayland client or on their Xwayland.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <thread>

#include <sys/wait.h>

#include "tests/e2e/e2e_fixture.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

struct WlrootsCase {
    const char* name;
    Compositor compositor;
    bool headless;
    Host host;
    int width = 1024;
    int height = 768;
    bool keys = true; // headless cage offers no virtual keyboard
};

void PrintTo(const WlrootsCase& c, std::ostream* out) {
    *out << c.name;
}

class OnWlroots : public RosetteE2E, public ::testing::WithParamInterface<WlrootsCase> {
  protected:
    void StartOnHost() {
        const WlrootsCase& c = GetParam();
        Start({.width = c.width,
               .height = c.height,
               .host = c.host,
               .compositor = c.compositor,
               .headless = c.headless});
    }
};

// The window maps and is activated, also where the seat has no keyboard: the first frame shows
// the whole scene at the output's size, the animation runs, and Escape ends it with status 0
// (where a key can be typed at all).
TEST_P(OnWlroots, ShowsTheSceneAndEscapeEnds) {
    StartOnHost();
    const std::optional<Frame> first = WaitForPicture(5000);
    ASSERT_TRUE(first) << "no complete frame within 5 s of the start";
    std::cerr << "first complete frame seen " << ElapsedMs(session().launchedAt())
              << " ms after the start or later\n";
    ExpectPicture(*first, "first");
    EXPECT_EQ(first->image.width, GetParam().width);
    EXPECT_EQ(first->image.height, GetParam().height);
    if (GetParam().host == Host::kXwayland) {
        EXPECT_NE(session().FindWindow("frmD3D"), 0u) << "SDL did not pick Xwayland";
    }
    const std::optional<Frame> later = WaitForPicture(10000, [&](const Picture& p) {
        return StepsBetween(first->picture.motion, p.motion) >= 20 &&
               StepsBetween(first->picture.motion, p.motion) < 200;
    });
    ASSERT_TRUE(later) << "the animation does not run";
    ExpectPicture(*later, "later");
    EXPECT_EQ(session().ProgramLog(), "");
    if (GetParam().keys) ExpectEscapeEnds();
}

// The compositor killed under the drawing program (see the fixture), and quickly, also where
// the output reports no refresh rate (nested cage), which SDL's swap would wait on for a second.
class CompositorGoing : public OnWlroots {};

TEST_P(CompositorGoing, EndsItWithOneLine) {
    StartOnHost();
    ASSERT_TRUE(WaitForPicture(10000)) << "no picture";
    const int took = ExpectCompositorLossEndsWithOneLine();
    std::cerr << "ended " << took << " ms after the compositor was killed\n";
    // Some tens of milliseconds where the program paces itself, up to ten refreshes where
    // SDL's swap waits (about 170 ms at 60 Hz); a second before, on nested cage.
    EXPECT_LT(took, 700) << "it took " << took << " ms to end";
}

// Another workspace on sway, another client on cage (the kiosk shows the newest; the program
// comes back when it goes): the drawing stops while away and the return rebuilds.
class FocusOnWlroots : public OnWlroots {};

TEST_P(FocusOnWlroots, ElsewhereStopsAndReturnRebuilds) {
    StartOnHost();
    const bool sway = GetParam().compositor == Compositor::kSway;
    pid_t other = -1;
    ExpectAwayAndBackRebuilds(
        [&] {
            if (sway) {
                EXPECT_NE(session().SwayMessage({"workspace", "2"}), "");
            } else {
                // cage keeps a window of fixed size as a dialog over the program's.
                other = session().StartClient({"weston-terminal"});
                EXPECT_GT(other, 0) << "cannot start weston-terminal";
            }
        },
        [](const Picture& p) { return p.redPixels == 0; },
        [&] {
            if (sway) {
                EXPECT_NE(session().SwayMessage({"workspace", "1"}), "");
            } else {
                session().StopClient(other);
            }
        });
}

const WlrootsCase kSwayWayland{"SwayWayland", Compositor::kSway, true, Host::kWayland};
// The output grows from 1024 x 768 to 1920 x 1080 while the program draws: cage's, nested in
// the X server, as a user makes its window larger; headless sway's, given another mode. The
// program rebuilds at once as a restore does, with no box, the whole new output covered and the
// scene centred on it, a new star field, and the animation going on from where it was.
class OutputResize : public OnWlroots {};

TEST_P(OutputResize, WhileDrawingRebuildsAtTheNewSize) {
    const WlrootsCase& c = GetParam();
    const bool sway = c.compositor == Compositor::kSway;
    session_.emplace(SessionOptions{.width = sway ? 1024 : 1920,
                                    .height = sway ? 768 : 1080,
                                    .host = c.host,
                                    .compositor = c.compositor,
                                    .headless = c.headless,
                                    .name = CurrentTestName()});
    ASSERT_TRUE(session().ok()) << session().error();
    if (!sway) {
        ASSERT_TRUE(session().ResizeOutput(1024, 768));
        ViewOnly(1024, 768);
    }
    ASSERT_TRUE(session().Launch());
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture at 1024 x 768";

    if (sway) {
        ASSERT_NE(session().SwayMessage({"output", "*", "mode", "1920x1080"}), "");
    } else {
        ASSERT_TRUE(session().ResizeOutput(1920, 1080));
        ViewAll();
    }
    const std::optional<Frame> back = WaitForPicture(10000, [&](const Picture& p) {
        return p.width == 1920 && SharedStars(before->picture, p) < 0.2;
    });
    ASSERT_TRUE(back) << "no new star field covering 1920 x 1080";
    EXPECT_EQ(back->picture.height, 1080);
    ExpectRebuilt(*before, *back, back->at - before->at, "resized");
    const std::optional<Frame> later = WaitForPicture(
        5000, [&](const Picture& p) { return StepsBetween(back->picture.motion, p.motion) >= 10; });
    EXPECT_TRUE(later) << "the animation did not go on after the rebuild";
    if (c.host == Host::kXwayland) {
        EXPECT_EQ(session().FindWindow("Render", true), 0u) << "a box came";
    }
    EXPECT_EQ(session().ProgramLog(), "") << "a report, or a line of the program's";
    ExpectEscapeEnds();
}

// A scaled output, as every HiDPI laptop's: headless sway at 1920 x 1080, scale 2 or 1.5,
// the program a Wayland client. It draws the output's real pixels 1:1 (SDL's buffer scale, or
// its viewport at 1.5): the square's corners 240 real pixels from the centre, not 480 or 360,
// the scene centred and the whole output covered, the blends exact (no scaling by the
// compositor).
struct ScaleCase {
    const char* name;
    double scale;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.name;
}

class ScaledOutput : public RosetteE2E, public ::testing::WithParamInterface<ScaleCase> {};
class ScaledOutputChange : public RosetteE2E {};

TEST_P(ScaledOutput, DrawsTheRealPixelsOneToOne) {
    Start({.width = 1920,
           .height = 1080,
           .host = Host::kWayland,
           .compositor = Compositor::kSway,
           .headless = true,
           .scale = GetParam().scale,
           .captureOutput = "HEADLESS-1"});
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(5000));
    const Frame now = Shot();
    EXPECT_EQ(now.image.width, 1920);
    EXPECT_EQ(now.image.height, 1080);
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

// The output turned from scale 2 to 1.5 while the program draws: it rebuilds covering the output,
// the square's red centred on it within a few pixels, not drawn off-centre in a corner (the
// picture's 1:1 size is E2E/ScaleChangeWhileDrawing's).
TEST_F(ScaledOutputChange, ToAFractionalScaleStaysCoveredAndCentred) {
    Start({.width = 1920,
           .height = 1080,
           .host = Host::kWayland,
           .compositor = Compositor::kSway,
           .headless = true,
           .scale = 2,
           .captureOutput = "HEADLESS-1"});
    const std::optional<Frame> before = WaitForPicture(5000, MidRamp);
    ASSERT_TRUE(before) << "no picture at scale 2";
    ASSERT_NE(session().SwayMessage({"output", "HEADLESS-1", "scale", "1.5"}), "");
    double x = 0, y = 0;
    Frame after;
    const bool rebuilt = WaitUntil(
        [&] {
            after = Shot();
            return after.picture.other == 0 && SharedStars(before->picture, after.picture) < 0.2 &&
                   RedCentre(after.image, &x, &y) && std::abs(x - 960) < 4 && std::abs(y - 540) < 4;
        },
        10000, 50);
    EXPECT_TRUE(rebuilt) << "not rebuilt covering the output, centred: red about (" << x << ", "
                         << y << "), " << Describe(after.picture) << " "
                         << session().Save(after.image, "rescaled");
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, ScaledOutput,
                         ::testing::Values(ScaleCase{"Scale2", 2}, ScaleCase{"Scale1_5", 1.5}),
                         [](const auto& c) { return std::string(c.param.name); });

const WlrootsCase kSwayXwayland{"SwayXwayland", Compositor::kSway, true, Host::kXwayland};
const WlrootsCase kCageHeadless{
    "CageHeadlessWayland", Compositor::kCage, true, Host::kWayland, 1280, 720, false};
const WlrootsCase kCageWayland{"CageWayland", Compositor::kCage, false, Host::kWayland};
const WlrootsCase kCageXwayland{"CageXwayland", Compositor::kCage, false, Host::kXwayland};
const auto kCaseName = [](const auto& c) { return std::string(c.param.name); };

INSTANTIATE_TEST_SUITE_P(E2E, OnWlroots,
                         ::testing::Values(kSwayWayland, kSwayXwayland, kCageWayland, kCageXwayland,
                                           kCageHeadless),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(E2E, FocusOnWlroots,
                         ::testing::Values(kSwayWayland, kSwayXwayland, kCageWayland,
                                           kCageXwayland),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(E2E, OutputResize,
                         ::testing::Values(kSwayWayland, kSwayXwayland, kCageWayland,
                                           kCageXwayland),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(E2E, CompositorGoing,
                         ::testing::Values(kSwayWayland, kSwayXwayland, kCageWayland, kCageXwayland,
                                           kCageHeadless),
                         kCaseName);

// Two outputs on headless sway, 1920 x 1080 and 1280 x 1024 to its right, the second focused
// when the program starts, natively or on Xwayland: full screen on that one (SDL 2.26 would
// name the first natively; on Xwayland the size was the first's), the scene whole and centred on
// it at its size, the first output left as sway shows it, and Escape ends it.
class TwoOutputs : public RosetteE2E, public ::testing::WithParamInterface<Host> {};

TEST_P(TwoOutputs, FullScreenOnTheFocusedOne) {
    session_.emplace(SessionOptions{.width = 1920,
                                    .height = 1080,
                                    .host = GetParam(),
                                    .compositor = Compositor::kSway,
                                    .headless = true,
                                    .captureOutput = "HEADLESS-2",
                                    .name = CurrentTestName()});
    ASSERT_TRUE(session().ok()) << session().error();
    ASSERT_NE(session().SwayMessage({"create_output"}), "");
    ASSERT_NE(
        session().SwayMessage({"output", "HEADLESS-2", "mode", "1280x1024", "pos", "1920", "0"}),
        "");
    ASSERT_NE(session().SwayMessage({"focus", "output", "HEADLESS-2"}), "");
    ASSERT_TRUE(session().Launch());
    const std::optional<Frame> shown = WaitForPicture(10000, MidRamp);
    ASSERT_TRUE(shown) << "no complete frame on the focused output";
    ExpectPicture(*shown, "focused");
    EXPECT_EQ(shown->image.width, 1280);
    EXPECT_EQ(shown->image.height, 1024);
    const testsupport::Image first = session().CaptureOutput("HEADLESS-1");
    ASSERT_EQ(first.width, 1920);
    const auto background = std::count(first.pixels.begin(), first.pixels.end(), kSwayBackground);
    EXPECT_EQ(background, static_cast<long>(first.pixels.size()))
        << "the first output is not sway's background: " << session().Save(first, "first");
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

// On Xwayland too: sway's X window manager fills the focused output with the window once it is
// mapped, and the device is rebuilt at that output's size, read of the program's window.
INSTANTIATE_TEST_SUITE_P(E2E, TwoOutputs, ::testing::Values(Host::kWayland, Host::kXwayland),
                         [](const auto& c) {
                             return std::string(c.param == Host::kWayland ? "Wayland" : "Xwayland");
                         });

// sway nested in the private X server with two outputs (X11-1 1024 x 768, X11-2 800 x 600 to
// its right), X11-2 focused: the program full screen there; X11-2's window closed, as an
// unplug, sway moves the program to X11-1, which it covers at once with a new star field at its
// size, the animation going on, and no line of its own.
class OutputUnplugged : public RosetteE2E {
  protected:
    void StartSway(Host host = Host::kWayland) {
        session_.emplace(SessionOptions{.width = 1024,
                                        .height = 768,
                                        .host = host,
                                        .compositor = Compositor::kSway,
                                        .nestedOutputs = 2,
                                        .name = CurrentTestName()});
        ASSERT_TRUE(session().ok()) << session().error();
    }
};

TEST_F(OutputUnplugged, WhileDrawingMovesAndRebuilds) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_TRUE(session().PlaceNestedOutput(1, 1024, 0, 800, 600));
    ASSERT_NE(session().SwayMessage({"focus", "output", "X11-2"}), "");
    ASSERT_TRUE(session().Launch());
    ViewOnly(800, 600, 1024, 0);
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture on X11-2";

    ASSERT_TRUE(session().CloseNestedOutput(1));
    ViewOnly(1024, 768);
    const std::optional<Frame> moved = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
    ASSERT_TRUE(moved) << "no new star field covering X11-1";
    ExpectRebuilt(*before, *moved, moved->at - before->at, "moved");
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

// Every output unplugged while the program draws (both of nested sway's windows closed): no
// crash and no spin; it waits, stopped, and ends as asked (SIGTERM, status 0 after the quit).
TEST_F(OutputUnplugged, AllOfThemLeavesItWaiting) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_TRUE(session().Launch());
    ViewOnly(1024, 768);
    ASSERT_TRUE(WaitForPicture(15000, MidRamp)) << "no picture on X11-1";
    ASSERT_TRUE(session().CloseNestedOutput(1));
    ASSERT_TRUE(session().CloseNestedOutput(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectIdleFor(kAway, "without an output");
    ASSERT_TRUE(session().Running()) << "ended without an output: " << session().ProgramLog();
    kill(session().pid(), SIGTERM);
    const std::optional<int> status = session().WaitForEnd(2000);
    ASSERT_TRUE(status) << "SIGTERM did not end it within 2 s";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
}

// The same two outputs, the program full screen on X11-2 and then stopped: another client on
// another workspace takes X11-2, and X11-2 is unplugged while the program is away (sway moves
// both workspaces to X11-1 and keeps the other client's in front). Nothing is drawn and nothing
// spent until the user comes back to the program's workspace, which sway has moved to X11-1:
// then it covers X11-1 at X11-1's size, the scene centred, with a new star field and the
// animation where it stopped. Natively its own frames tell that it drew nothing meanwhile
// (WAYLAND_DEBUG); on Xwayland too, as sway's X window manager hands it the focus.
class OutputGoneWhileAway : public OutputUnplugged, public ::testing::WithParamInterface<Host> {};

TEST_P(OutputGoneWhileAway, TheReturnCoversTheRemainingOutput) {
    const bool native = GetParam() == Host::kWayland;
    ASSERT_NO_FATAL_FAILURE(StartSway(GetParam()));
    ASSERT_TRUE(session().PlaceNestedOutput(1, 1024, 0, 800, 600));
    ASSERT_NE(session().SwayMessage({"focus", "output", "X11-2"}), "");
    ASSERT_TRUE(session().Launch(native ? std::vector<std::string>{"WAYLAND_DEBUG=client"}
                                        : std::vector<std::string>{}));
    ViewOnly(800, 600, 1024, 0);
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture on X11-2";
    ExpectPicture(*before, "before");

    ASSERT_NE(session().SwayMessage({"workspace", "3"}), "");
    // An empty workspace would go with the output, and sway would show the program's instead.
    ASSERT_GT(session().StartClient({"weston-terminal"}), 0) << "cannot start weston-terminal";
    ASSERT_TRUE(WaitUntil([&] { return Shot().picture.redPixels == 0; }, 5000))
        << "the program's picture did not go";
    const Clock::time_point away = Clock::now();
    ASSERT_TRUE(session().CloseNestedOutput(1));
    ViewOnly(1024, 768);
    const std::size_t logAtUnplug = session().ProgramLog().size();
    ExpectIdleFor(kAway, "away, its output unplugged");
    EXPECT_EQ(Shot().picture.redPixels, 0) << "the program showed itself on X11-1 unasked";
    EXPECT_EQ(session().ProgramLog().find(".attach(wl_buffer@", logAtUnplug), std::string::npos)
        << "frames drawn while away";

    const Clock::time_point returned = Clock::now();
    ASSERT_NE(session().SwayMessage({"workspace", "2"}), "");
    const std::optional<Frame> back = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
    ASSERT_TRUE(back) << "no new star field covering X11-1 after the return";
    EXPECT_EQ(back->image.width, 1024);
    ExpectRebuilt(*before, *back, (away - before->at) + (back->at - returned), "back");
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, OutputGoneWhileAway,
                         ::testing::Values(Host::kWayland, Host::kXwayland), [](const auto& c) {
                             return std::string(c.param == Host::kWayland ? "Wayland" : "Xwayland");
                         });

// Both of nested sway's outputs unplugged while the program draws, then a new one plugged in
// (`create_output`): while there is none nothing is drawn (its own frames tell, WAYLAND_DEBUG)
// and nothing spent; with the new output the program is back through the restore path, full
// screen on it at its size, with a new star field and the animation where it stopped, and
// Escape ends it. SDL 2.26 would crash at the window's enter of the new output.
class LastOutputBack : public OutputUnplugged {};

TEST_F(LastOutputBack, ResumesFullScreenOnIt) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_TRUE(session().Launch({"WAYLAND_DEBUG=client"}));
    ViewOnly(1024, 768);
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture on X11-1";
    ASSERT_TRUE(session().CloseNestedOutput(1));
    ASSERT_TRUE(session().CloseNestedOutput(0));
    const Clock::time_point away = Clock::now();
    // Frames under way as the outputs went are the last.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t logAtUnplug = session().ProgramLog().size();
    ExpectIdleFor(kAway, "without an output");
    ASSERT_TRUE(session().Running()) << "ended without an output";
    EXPECT_EQ(session().ProgramLog().find(".attach(wl_buffer@", logAtUnplug), std::string::npos)
        << "frames drawn without an output";

    const Clock::time_point returned = Clock::now();
    ASSERT_GE(session().AddNestedOutput(), 0) << "sway made no new output";
    const std::optional<Frame> back = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
    ASSERT_TRUE(session().Running()) << "ended as the output came";
    ASSERT_TRUE(back) << "no new star field covering the new output";
    EXPECT_EQ(back->image.width, 1024);
    ExpectRebuilt(*before, *back, (away - before->at) + (back->at - returned), "back");
    ExpectEscapeEnds();
}

} // namespace
} // namespace e2e
