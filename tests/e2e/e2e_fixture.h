// What the end-to-end tests share: the fixture that starts a session and the program in it,
// reads frames back and judges them, and the measures of the animation between two frames.
#pragma once

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/picture.h"
#include "tests/e2e/session.h"

// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/keysym.h>

namespace e2e {

inline constexpr double kAngleStep = 0.05; // radians per animation step

// The captions of the start-up reports where there is no device, in the order they come.
inline const std::vector<std::string> kReportCaptions = {"InitD3D", "InitPoint", "Render"};

inline std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

struct Frame {
    testsupport::Image image;
    Picture picture;
    Clock::time_point at;
};

// Animation steps between two frames, told by the opacity (one level a step, modulo 256).
inline int StepsBetween(const Motion& from, const Motion& to) {
    return (to.alpha - from.alpha + 256) % 256;
}

// Turned by `steps` animation steps: the square by Angle/2, the rosette by -Angle.
inline void ExpectTurnedBy(const Motion& from, const Motion& to, int steps,
                           double tolerance = 0.03) {
    EXPECT_NEAR(Wrap(to.squareCorner - from.squareCorner - steps * kAngleStep / 2, kPi / 2), 0,
                tolerance)
        << "square from " << from.squareCorner << " to " << to.squareCorner << " in " << steps
        << " steps";
    ASSERT_TRUE(from.rosetteTip && to.rosetteTip);
    EXPECT_NEAR(Wrap(*to.rosetteTip - *from.rosetteTip + steps * kAngleStep, kPi / 5), 0, tolerance)
        << "rosette from " << *from.rosetteTip << " to " << *to.rosetteTip << " in " << steps
        << " steps";
}

// Star pixels of `later` that lie where `earlier` had one: a new field shares almost none.
inline double SharedStars(const Picture& earlier, const Picture& later) {
    int shared = 0;
    for (const Pixel& star : later.stars)
        shared +=
            std::find(earlier.stars.begin(), earlier.stars.end(), star) != earlier.stars.end();
    return later.stars.empty() ? 1.0 : static_cast<double>(shared) / later.stars.size();
}

// Rosette showing, and far enough from both ends of the opacity ramp that some seconds of
// steps neither wrap it nor could be confused with a fresh start.
inline bool MidRamp(const Picture& p) {
    return p.motion.alpha >= 40 && p.motion.alpha <= 150 && p.motion.rosetteTip;
}

// Time enough away that a program still animating would be dozens of steps on.
inline constexpr auto kAway = std::chrono::milliseconds(1500);

// The most animation steps that fit into `running` (one per more than 30 ms), with one more at
// each end for a step under way when the clock was read. On a loaded machine the test's own
// captures lag behind, so the bound follows the time the program was allowed to draw.
inline int MaxSteps(Clock::duration running) {
    return static_cast<int>(running / std::chrono::milliseconds(31)) + 2;
}

// Runs xrandr on the session's server; true if it succeeded.
inline bool Xrandr(Session& session, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xrandr");
    const pid_t pid = testsupport::Spawn(
        arguments, {"DISPLAY=" + std::string(DisplayString(session.display()))}, "/dev/null");
    int status = 0;
    return pid > 0 && testsupport::WaitForExit(pid, 5000, &status) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The screen from 1600 x 900 to 1280 x 720, as a monitor switched to another mode: Xvfb has
// one mode of its own size, so the smaller one is added first.
inline bool ShrinkScreenTo1280x720(Session& session) {
    return Xrandr(session, {"--newmode", "1280x720", "0", "1280", "1280", "1280", "1280", "720",
                            "720", "720", "720"}) &&
           Xrandr(session, {"--addmode", "screen", "1280x720"}) &&
           Xrandr(session, {"--output", "screen", "--mode", "1280x720", "--fb", "1280x720",
                            "--fbmm", "338x190"});
}

class RosetteE2E : public ::testing::Test {
  protected:
    void Start(SessionOptions options = {}, const std::vector<std::string>& environment = {}) {
        ASSERT_NO_FATAL_FAILURE(StartSession(std::move(options)));
        ASSERT_NO_FATAL_FAILURE(LaunchProgram(environment));
    }
    // Start in two steps, for a test that watches the server from before the program's start.
    void StartSession(SessionOptions options) {
        options.name = CurrentTestName();
        session_.emplace(options);
        ASSERT_TRUE(session_->ok()) << session_->error();
        pointerDrawnBeforeStart_ = PointerShows();
    }
    void LaunchProgram(const std::vector<std::string>& environment = {}) {
        ASSERT_TRUE(session_->Launch(environment)) << "cannot start " << ROSETTE_BINARY;
    }

    // Drawn by the X server, or by weston into its output.
    bool PointerShows() {
        return session_->options().host == Host::kX11 ? session_->PointerDrawn()
                                                      : session_->CompositorPointerDrawn();
    }

    void ExpectPointerHidden(const std::string& where) {
        ASSERT_TRUE(pointerDrawnBeforeStart_) << "no pointer to be seen before the start";
        EXPECT_FALSE(PointerShows()) << "the pointer shows over " << where;
    }

    void TearDown() override {
        if (session_ && HasFailure()) {
            std::cerr << "screen at the failure: "
                      << session_->Save(session_->Capture(), "at-failure") << "\n"
                      << "program output:\n"
                      << session_->ProgramLog() << "\n";
        }
        session_.reset();
    }

    Session& session() { return *session_; }
    int Slack() const { return session_->options().depth == 16 ? 8 : 0; }

    Frame Shot() {
        Frame frame;
        frame.at = Clock::now();
        frame.image = session_->Capture();
        if (view_ && frame.image.width >= view_->x + view_->width &&
            frame.image.height >= view_->y + view_->height) {
            frame.image = Part(frame.image, *view_);
        }
        frame.picture = Analyse(frame.image, Slack());
        return frame;
    }

    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };

    static testsupport::Image Part(const testsupport::Image& image, const Area& area) {
        testsupport::Image part{area.width, area.height, {}};
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x)
                part.pixels.push_back(image.at(area.x + x, area.y + y));
        return part;
    }

    // Shots of `width` x `height` of the screen at (x, y) only (a nested compositor's output
    // smaller than the screen, one monitor of several), or of all of it again.
    void ViewOnly(int width, int height, int x = 0, int y = 0) {
        view_ = Area{x, y, width, height};
    }
    void ViewAll() { view_.reset(); }

    // The whole picture: screen covered, the square drawn where it belongs.
    static bool Complete(const Picture& p) { return Covered(p) && p.squareRingRed > 0.5; }

    // The first complete frame for which `wanted` holds, captured within `timeoutMs`.
    std::optional<Frame> WaitForPicture(int timeoutMs,
                                        const std::function<bool(const Picture&)>& wanted = {}) {
        std::optional<Frame> frame;
        const auto good = [&] {
            frame = Shot();
            return Complete(frame->picture) && (!wanted || wanted(frame->picture));
        };
        if (!WaitUntil(good, timeoutMs, 30)) return std::nullopt;
        return frame;
    }

    // A frame equal to one taken 200 ms before it, within `timeoutMs`: nothing draws any more.
    std::optional<Frame> WaitForStillScreen(int timeoutMs) {
        std::optional<Frame> still;
        const auto unchanged = [&] {
            const Frame before = Shot();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            still = Shot();
            return before.image.pixels == still->image.pixels;
        };
        if (!WaitUntil(unchanged, timeoutMs, 0)) return std::nullopt;
        return still;
    }

    // Every property of a single frame that does not depend on when it was taken.
    // The first complete frame within `firstMs` and one in the middle of the opacity ramp show
    // the whole scene; at 8 bits a channel and more, the later one's blends are exact and the
    // square is where the steps put it, within `laterMs` of the first. Use under
    // ASSERT_NO_FATAL_FAILURE.
    void ExpectTheScene(int firstMs, int laterMs = 10000) {
        const std::optional<Frame> first = WaitForPicture(firstMs);
        ASSERT_TRUE(first) << "no complete frame within " << firstMs << " ms of the start";
        ExpectPicture(*first, "first");

        // Until the opacity wraps (256 steps) it counts the steps, so the angle is known too.
        const std::optional<Frame> later = WaitForPicture(laterMs, [](const Picture& p) {
            return p.motion.alpha >= 100 && p.motion.alpha < 200;
        });
        ASSERT_TRUE(later) << "no complete frame 100 to 200 steps on within " << laterMs << " ms";
        ExpectPicture(*later, "later");
        const Motion& m = later->picture.motion;
        if (Slack() == 0) {
            EXPECT_EQ(InexactBlends(later->image), 0) << "blended pixels off (255 - a, a, 0)";
            EXPECT_NEAR(Wrap(2 * m.squareCorner - kAngleStep * m.alpha, kPi), 0, 0.03)
                << "square at " << m.squareCorner << " after " << m.alpha << " steps";
        }
    }

    void ExpectPicture(const Frame& frame, const std::string& tag) {
        const Picture& p = frame.picture;
        SCOPED_TRACE(tag + ": " + session_->Save(frame.image, tag) + "\n" + Describe(p));
        EXPECT_EQ(p.other, 0) << "uncovered or wrongly coloured screen, first at ("
                              << p.firstOther.x << ", " << p.firstOther.y << ")";
        EXPECT_EQ(p.strayOutside, 0) << "the background is not black with stars";
        EXPECT_LE(p.stars.size(), 501u);
        // Of the 501, those beyond the shapes' disc show; a small screen has fewer there.
        const double open = p.width > 0 ? 1 - kPi * 240 * 240 / (double(p.width) * p.height) : 0;
        EXPECT_GE(static_cast<double>(p.stars.size()), open >= 0.75 ? 300 : 0.75 * 501 * open)
            << "the stars outside the square are missing";
        EXPECT_GE(p.innerRingRed, 1.0) << "not all pure red between the decagon and the edges";
        EXPECT_NEAR(p.squareRingRed, 0.567, 0.02) << "the square's size is off";
        EXPECT_NEAR(p.cornerRadius, 239.5, 2.5) << "the square's corners are not at 240 px";
        EXPECT_GE(p.decagonFilled, 1.0) << "the decagon is not all rosette blended over red";
        const Motion& m = p.motion;
        if (m.alpha >= 16) {
            ASSERT_TRUE(m.rosetteTip) << "no spikes at 225 px with alpha " << m.alpha;
            EXPECT_NEAR(p.tipRadius, 239.5, 3) << "the spikes do not reach 240 px";
            // Corners at Angle/2 + k pi/2, tips at -Angle + pi/10 + k pi/5.
            EXPECT_NEAR(Wrap(2 * m.squareCorner - (kPi / 10 - *m.rosetteTip), kPi / 5), 0, 0.03)
                << "square at " << m.squareCorner << ", rosette tips at " << *m.rosetteTip;
        }
    }

    // `back`, drawn after a rebuild, against `before`: the whole scene, a new star field, and
    // the animation no further on than the program had time to draw (`drawing`: until it
    // stopped, and since it came back), turned by the steps it took.
    void ExpectRebuilt(const Frame& before, const Frame& back, Clock::duration drawing,
                       const std::string& tag) {
        ExpectPicture(back, tag);
        EXPECT_LT(SharedStars(before.picture, back.picture), 0.2) << "the same star field";
        const int steps = StepsBetween(before.picture.motion, back.picture.motion);
        const int allowed = MaxSteps(drawing);
        EXPECT_LE(steps, allowed) << "the animation went on while away, or started again";
        if (steps <= allowed && before.picture.motion.rosetteTip && back.picture.motion.rosetteTip)
            ExpectTurnedBy(before.picture.motion, back.picture.motion, steps);
    }

    // The focus taken away by `leave`, until `gone` holds of the screen, and given back by
    // `comeBack`: nothing is drawn while away (the animation is where it stopped, the program
    // spends nothing), and the return rebuilds as a restore does, with a new star field.
    // Escape ends it afterwards.
    void ExpectAwayAndBackRebuilds(const std::function<void()>& leave,
                                   const std::function<bool(const Picture&)>& gone,
                                   const std::function<void()>& comeBack) {
        const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
        ASSERT_TRUE(before);
        leave();
        ASSERT_TRUE(WaitUntil([&] { return gone(Shot().picture); }, 5000))
            << "the program's picture did not go";
        const Clock::time_point away = Clock::now();
        ExpectIdleFor(kAway, "away");

        const Clock::time_point returned = Clock::now();
        comeBack();
        const std::optional<Frame> back = WaitForPicture(
            10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
        ASSERT_TRUE(back) << "no new star field after the focus came back";
        ExpectRebuilt(*before, *back, (away - before->at) + (back->at - returned), "back");
        ExpectEscapeEnds();
    }

    // Without a window manager nobody moves the focus: a window of another client is shown and
    // given it, until the server says it has it. Use under ASSERT_NO_FATAL_FAILURE.
    void FocusTo(const OtherWindow& other) {
        ASSERT_TRUE(WaitUntil([&] { return session_->Viewable(other.id()); }, 5000))
            << "the other window was not shown";
        session_->SetFocus(other.id());
        ASSERT_TRUE(WaitUntil([&] { return session_->FocusedWindow() == other.id(); }, 5000))
            << "the other window did not get the focus";
    }

    // Out of the way the program sleeps until the next event: over `span` it may use a small
    // part of a core (a generous bound: the machine is loaded, and a spin uses all of one).
    void ExpectIdleFor(Clock::duration span, const std::string& how) {
        const auto before = session_->ProgramCpuTime();
        std::this_thread::sleep_for(span);
        const auto used = session_->ProgramCpuTime() - before;
        EXPECT_LT(used, span / 5)
            << "the program used " << used.count() << " ms of processor time in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(span).count() << " ms " << how;
        EXPECT_TRUE(session_->Running());
    }

    // The reports of a start without a device as the program's own X11 boxes: each one alone
    // on the screen, dismissed with Return once `ready` (which may assert) is done with it;
    // after the last nothing more is reported without a restore. Use under
    // ASSERT_NO_FATAL_FAILURE.
    void ExpectReportBoxesInTurn(const std::function<void(Window box)>& ready) {
        for (const std::string& caption : kReportCaptions) {
            SCOPED_TRACE("box " + caption);
            const Window box = session_->WaitForWindow(caption, 10000);
            ASSERT_NE(box, 0u) << "no box titled " << caption;
            for (const std::string& other : kReportCaptions) {
                if (other != caption) {
                    EXPECT_EQ(session_->FindWindow(other), 0u) << other;
                }
            }
            ready(box);
            if (HasFatalFailure()) return;
            session_->TapKey(XK_Return);
            ASSERT_TRUE(WaitUntil([&] { return session_->FindWindow(caption) == 0; }, 5000))
                << "Return did not dismiss the box " << caption;
        }
        EXPECT_FALSE(WaitUntil([&] { return session_->FindWindow("Render") != 0; }, 1000))
            << "a second Render box came without a restore";
    }

    // The compositor killed under the drawing program: a Wayland client's SDL takes it for a
    // quit request, an Xwayland client's X server goes with it. Either way the program ends
    // within a second with status 1 and says so in one line. Returns the ms it took.
    int ExpectCompositorLossEndsWithOneLine() {
        const auto killed = Clock::now();
        session_->KillCompositor();
        const std::optional<int> code = session_->WaitForExitCode(1000);
        const int took = ElapsedMs(killed);
        EXPECT_EQ(code, std::optional<int>(1))
            << "not ended with status 1 within 1 s (" << took << " ms)";
        const std::string log = session_->ProgramLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(session_->options().host == Host::kWayland
                               ? "rosette: lost the connection to the Wayland compositor"
                               : "rosette: lost the connection to the X server"),
                  std::string::npos)
            << log;
        return took;
    }

    void ExpectEscapeEnds() {
        const auto pressed = Clock::now();
        session_->TapKey(XK_Escape);
        const std::optional<int> code = session_->WaitForExitCode(1000);
        EXPECT_EQ(code, std::optional<int>(0)) << "Escape did not end the program with status 0 "
                                               << "within 1 s (" << ElapsedMs(pressed) << " ms)";
    }

    std::optional<Session> session_;
    bool pointerDrawnBeforeStart_ = false;
    std::optional<Area> view_;
};

} // namespace e2e
