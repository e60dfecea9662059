// End-to-end tests of the program on one X screen of several RandR 1.5 monitors, as a desktop
// that spans one framebuffer over them describes it (here `xrandr --setmonitor` on Xvfb):
// 3200 x 1080, monitor A 1920 x 1080 at the left, B 1280 x 1024 at its right. The program
// takes the primary monitor, covers it alone, the scene centred on it, and leaves the other
// showing what it showed (the root's colour), with and without a window manager: openbox, which
// fills the monitor that holds the window, and icewm, which takes _NET_WM_FULLSCREEN_MONITORS
// and is told the primary one by it.
#include "tests/e2e/e2e_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <array>

namespace e2e {
namespace {

using testsupport::WindowManager;

struct MonitorCase {
    const char* name;
    bool primaryRight;
    bool windowManager;
    WindowManager manager = WindowManager::kOpenbox;
};

void PrintTo(const MonitorCase& c, std::ostream* out) {
    *out << c.name;
}

// The _NET_WM_FULLSCREEN_MONITORS requests clients send the window manager, seen on a
// connection of the test's own: a request goes to the root with SubstructureNotifyMask among
// its masks, so that every client asking for the root's structure gets it too. Opened before
// the program starts.
class FullScreenMonitorsRequests {
  public:
    explicit FullScreenMonitorsRequests(Display* server)
        : dpy_(XOpenDisplay(DisplayString(server))) {
        if (dpy_ == nullptr) return;
        hint_ = XInternAtom(dpy_, "_NET_WM_FULLSCREEN_MONITORS", False);
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~FullScreenMonitorsRequests() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    FullScreenMonitorsRequests(const FullScreenMonitorsRequests&) = delete;
    FullScreenMonitorsRequests& operator=(const FullScreenMonitorsRequests&) = delete;

    bool ok() const { return dpy_ != nullptr; }

    // Those for `window` so far, each its top, bottom, left and right monitor and its source.
    std::vector<std::array<long, 5>> For(Window window) {
        XSync(dpy_, False);
        while (XPending(dpy_) > 0) {
            XEvent event;
            XNextEvent(dpy_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == hint_) {
                const long* l = event.xclient.data.l;
                seen_.push_back({event.xclient.window, {l[0], l[1], l[2], l[3], l[4]}});
            }
        }
        std::vector<std::array<long, 5>> requests;
        for (const auto& [to, data] : seen_)
            if (to == window) requests.push_back(data);
        return requests;
    }

  private:
    Display* dpy_ = nullptr;
    Atom hint_ = 0;
    std::vector<std::pair<Window, std::array<long, 5>>> seen_;
};

// The server lists its primary monitor first, in RandR and Xinerama alike: Xinerama screen 0,
// from a client (source 1).
constexpr std::array<long, 5> kPrimaryFirst = {0, 0, 0, 0, 1};

class OnMonitors : public RosetteE2E, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(OnMonitors, CoversThePrimaryMonitorOnly) {
    const MonitorCase& c = GetParam();
    const Area a{0, 0, 1920, 1080}, b{1920, 0, 1280, 1024};
    const Area& primary = c.primaryRight ? b : a;
    const Area& other = c.primaryRight ? a : b;
    ASSERT_NO_FATAL_FAILURE(StartSession(
        {.width = 3200,
         .height = 1080,
         .windowManager = c.windowManager,
         .manager = c.manager,
         .monitors = {{c.primaryRight ? "A" : "*A", "1920/508x1080/286+0+0", "screen"},
                      {c.primaryRight ? "*B" : "B", "1280/338x1024/270+1920+0", "none"}}}));
    FullScreenMonitorsRequests requests(session().display());
    ASSERT_TRUE(requests.ok());
    ASSERT_NO_FATAL_FAILURE(LaunchProgram());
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
    // Asked of the window manager that takes it, and only of that one.
    const auto asked = requests.For(window);
    if (c.windowManager && c.manager == WindowManager::kIcewm) {
        ASSERT_FALSE(asked.empty()) << "icewm was not told the primary monitor";
        for (const auto& request : asked)
            EXPECT_EQ(request, kPrimaryFirst);
    } else {
        EXPECT_TRUE(asked.empty()) << asked.size() << " requests where nobody takes them";
    }
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

// Another primary monitor while the program draws, smaller than the first (a desktop that
// turned a monitor to another mode): as a change of the screen's size, the program rebuilds at
// once at the new monitor's size, covering it alone, with a new star field and the animation
// going on. The screen's own size stays as it was.
struct ChangeCase {
    const char* name;
    bool windowManager;
    WindowManager manager = WindowManager::kOpenbox;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class MonitorChange : public RosetteE2E, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(MonitorChange, IsADisplayChange) {
    Start({.width = 3200,
           .height = 1080,
           .windowManager = GetParam().windowManager,
           .manager = GetParam().manager,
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

// The primary monitor made another one, C (RandR replaces no monitor in place, and keeps a
// primary one listed first): over all of B, or of A's size over B and the right of A. The
// window goes there, with no window manager, on openbox (which fills the monitor that holds a
// window) and on icewm (told by _NET_WM_FULLSCREEN_MONITORS), and the program rebuilds at that
// monitor's size; what it left of A shows the root again, with the pointer.
struct MovedCase {
    const char* name;
    bool windowManager;
    WindowManager manager;
    // C's place and size; its xrandr geometry.
    int x, y, width, height;
    const char* geometry;
};

void PrintTo(const MovedCase& c, std::ostream* out) {
    *out << c.name;
}

class PrimaryMonitorMoved : public RosetteE2E, public ::testing::WithParamInterface<MovedCase> {
  protected:
    static constexpr Area kA{0, 0, 1920, 1080};

    void StartOnA() {
        ASSERT_NO_FATAL_FAILURE(
            StartSession({.width = 3200,
                          .height = 1080,
                          .windowManager = GetParam().windowManager,
                          .manager = GetParam().manager,
                          .monitors = {{"*A", "1920/508x1080/286+0+0", "screen"},
                                       {"B", "1280/338x1024/270+1920+0", "none"}}}));
        requests_.emplace(session().display());
        ASSERT_TRUE(requests_->ok());
        ASSERT_NO_FATAL_FAILURE(LaunchProgram());
        ViewOnly(kA.width, kA.height);
        before_ = WaitForPicture(15000, MidRamp);
        ASSERT_TRUE(before_) << "no picture on monitor A";
        window_ = session().FindWindow("frmD3D");
        ASSERT_NE(window_, 0u);
        askedAtStart_ = requests_->For(window_).size();
    }

    void MakeCPrimary() {
        ASSERT_TRUE(session().Xrandr({"--setmonitor", "*C", GetParam().geometry, "none"}));
    }

    // The window's place and size on the root.
    Area WindowArea() {
        XWindowAttributes attributes{};
        Area area;
        Window child = 0;
        if (XGetWindowAttributes(session().display(), window_, &attributes) != 0 &&
            XTranslateCoordinates(session().display(), window_,
                                  DefaultRootWindow(session().display()), 0, 0, &area.x, &area.y,
                                  &child))
            area = {area.x, area.y, attributes.width, attributes.height};
        return area;
    }

    // The scene rebuilt on C, with a new star field, the animation on from where it was after
    // `drawing`; A the root's again, with the pointer; icewm told the primary monitor anew, and
    // nobody else told anything.
    void ExpectOnC(const std::function<Clock::duration(const Frame&)>& drawing) {
        ViewOnly(monitorC_.width, monitorC_.height, monitorC_.x, monitorC_.y);
        const std::optional<Frame> moved = WaitForPicture(
            10000, [&](const Picture& p) { return SharedStars(before_->picture, p) < 0.2; });
        ASSERT_TRUE(moved) << "no new star field covering the new primary monitor's "
                           << monitorC_.width << " x " << monitorC_.height;
        ExpectRebuilt(*before_, *moved, drawing(*moved), "moved");
        const Area area = WindowArea();
        EXPECT_TRUE(area.x == monitorC_.x && area.y == monitorC_.y && area.width == monitorC_.width &&
                    area.height == monitorC_.height)
            << "the window is " << area.width << " x " << area.height << " at (" << area.x << ", "
            << area.y << ")";
        const auto asked = requests_->For(window_);
        if (GetParam().manager == WindowManager::kIcewm && GetParam().windowManager) {
            EXPECT_GT(asked.size(), askedAtStart_) << "icewm was not told of the new primary monitor";
            for (const auto& request : asked)
                EXPECT_EQ(request, kPrimaryFirst);
        } else {
            EXPECT_TRUE(asked.empty()) << asked.size() << " requests where nobody takes them";
        }

        ViewAll();
        const testsupport::Image screen = session().Capture();
        const testsupport::Image left = Part(screen, {0, 0, monitorC_.x, kA.height});
        const auto drawn =
            std::count_if(left.pixels.begin(), left.pixels.end(),
                          [](std::uint32_t p) { return (p & 0xFFFFFF) != kRootColour; });
        EXPECT_EQ(drawn, 0) << "monitor A is still covered: " << session().Save(screen, "screen");
        session().MovePointer(monitorC_.x / 2, kA.height / 2);
        EXPECT_TRUE(session().PointerDrawn()) << "no pointer over monitor A";
        EXPECT_EQ(session().ProgramLog(), "");
    }

    // Its connection goes before the server.
    void TearDown() override {
        requests_.reset();
        RosetteE2E::TearDown();
    }

    const Area monitorC_{GetParam().x, GetParam().y, GetParam().width, GetParam().height};
    std::optional<FullScreenMonitorsRequests> requests_;
    std::optional<Frame> before_;
    Window window_ = 0;
    std::size_t askedAtStart_ = 0;
};

// While it draws: at once.
TEST_P(PrimaryMonitorMoved, WhileDrawingTheWindowFollows) {
    ASSERT_NO_FATAL_FAILURE(StartOnA());
    ASSERT_NO_FATAL_FAILURE(MakeCPrimary());
    ASSERT_NO_FATAL_FAILURE(
        ExpectOnC([&](const Frame& moved) { return moved.at - before_->at; }));
    ExpectEscapeEnds();
}

// While it is stopped (another window has the focus; a window manager iconified it): nothing
// is drawn and nothing moves until the user comes back, and the return covers the primary
// monitor as it is then.
TEST_P(PrimaryMonitorMoved, WhileStoppedTheReturnFollows) {
    ASSERT_NO_FATAL_FAILURE(StartOnA());
    const bool managed = GetParam().windowManager;
    Clock::time_point stopped, returned;
    {
        // Black, so that monitor A still reads as covered with the window over it.
        OtherWindow other(session().display(), "e2e other", 0, 0, 64, 64, 0x000000);
        if (managed) {
            ASSERT_TRUE(WaitUntil([&] { return session().Viewable(other.id()); }, 5000));
            session().Activate(other.id());
            ASSERT_TRUE(WaitUntil([&] { return session().WmState(window_) == IconicState; }, 5000))
                << "the program did not minimise when another window took the focus";
        } else {
            ASSERT_NO_FATAL_FAILURE(FocusTo(other));
        }
        ViewAll();
        const std::optional<Frame> still = WaitForStillScreen(5000);
        ASSERT_TRUE(still) << "the screen still changes with the focus elsewhere";
        stopped = Clock::now();
        const Area place = WindowArea();

        ASSERT_NO_FATAL_FAILURE(MakeCPrimary());
        ExpectIdleFor(kAway, "stopped, after the monitors changed");
        const Frame away = Shot();
        EXPECT_TRUE(away.image.pixels == still->image.pixels)
            << "the screen changed while stopped: " << session().Save(away.image, "away");
        const Area now = WindowArea();
        EXPECT_TRUE(now.x == place.x && now.y == place.y && now.width == place.width &&
                    now.height == place.height)
            << "the window moved while stopped, to " << now.width << " x " << now.height
            << " at (" << now.x << ", " << now.y << ")";
        if (managed) {
            EXPECT_EQ(session().WmState(window_), IconicState);
        }
        EXPECT_EQ(requests_->For(window_).size(), askedAtStart_)
            << "the window manager was told of the new primary monitor while stopped";

        returned = Clock::now();
        if (managed)
            session().Activate(window_);
        else
            session().SetFocus(window_);
        ViewOnly(monitorC_.width, monitorC_.height, monitorC_.x, monitorC_.y);
        ASSERT_TRUE(WaitForPicture(10000, [&](const Picture& p) {
            return SharedStars(before_->picture, p) < 0.2;
        })) << "no new star field on the new primary monitor after the return";
    }
    // The other window gone from A, which is then checked whole.
    ASSERT_NO_FATAL_FAILURE(ExpectOnC([&](const Frame& moved) {
        return (stopped - before_->at) + (moved.at - returned);
    }));
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(
    E2E, OnMonitors,
    ::testing::Values(MonitorCase{"PrimaryLeft", false, false},
                      MonitorCase{"PrimaryRight", true, false},
                      MonitorCase{"PrimaryLeftOpenbox", false, true},
                      MonitorCase{"PrimaryRightOpenbox", true, true},
                      MonitorCase{"PrimaryLeftIcewm", false, true, WindowManager::kIcewm},
                      MonitorCase{"PrimaryRightIcewm", true, true, WindowManager::kIcewm}),
    [](const auto& c) { return std::string(c.param.name); });
INSTANTIATE_TEST_SUITE_P(E2E, MonitorChange,
                         ::testing::Values(ChangeCase{"NoWindowManager", false},
                                           ChangeCase{"Openbox", true},
                                           ChangeCase{"Icewm", true, WindowManager::kIcewm}),
                         [](const auto& c) { return std::string(c.param.name); });
constexpr const char* kOverB = "1280/338x1024/270+1920+0";
// A's size: only its place tells it from A.
constexpr const char* kOverBAndA = "1920/508x1080/286+1280+0";
INSTANTIATE_TEST_SUITE_P(
    E2E, PrimaryMonitorMoved,
    ::testing::Values(
        MovedCase{"NoWindowManager", false, WindowManager::kOpenbox, 1920, 0, 1280, 1024, kOverB},
        MovedCase{"Openbox", true, WindowManager::kOpenbox, 1920, 0, 1280, 1024, kOverB},
        MovedCase{"Icewm", true, WindowManager::kIcewm, 1920, 0, 1280, 1024, kOverB},
        MovedCase{"SameSizeNoWindowManager", false, WindowManager::kOpenbox, 1280, 0, 1920, 1080,
                  kOverBAndA},
        MovedCase{"SameSizeOpenbox", true, WindowManager::kOpenbox, 1280, 0, 1920, 1080,
                  kOverBAndA}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
