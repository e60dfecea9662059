// End-to-end tests of the program on a Wayland compositor: weston (x11 backend, pixman) in a
// private X server, the program its Wayland client (DISPLAY unset) or an X11 client of its
// Xwayland with both variables set, as on a Wayland desktop, where SDL picks X11. Input is
// typed into the X server and reaches the client weston focused; the screen read back is
// weston's output.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/no_usable_gl.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

struct HostCase {
    const char* name;
    Host host;
    int width = 1024;
    int height = 768;
};

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.name;
}

const auto kHosts =
    ::testing::Values(HostCase{"Wayland", Host::kWayland}, HostCase{"Xwayland", Host::kXwayland});
const auto kHostName = [](const auto& c) { return std::string(c.param.name); };

class OnWeston : public RosetteE2E, public ::testing::WithParamInterface<HostCase> {
  protected:
    void StartOnHost(const std::vector<std::string>& environment = {}) {
        Start({.width = GetParam().width, .height = GetParam().height, .host = GetParam().host},
              environment);
    }
    bool Native() const { return GetParam().host == Host::kWayland; }
};

// The window is mapped and takes the focus: the first frame comes within 3 s and shows the
// whole scene full-screen, the animation runs, the pointer is hidden, the program prints
// nothing, and Escape ends it with status 0.
class WestonScreens : public OnWeston {};

TEST_P(WestonScreens, ShowsTheSceneAndEscapeEnds) {
    StartOnHost();
    const std::optional<Frame> first = WaitForPicture(3000);
    ASSERT_TRUE(first) << "no complete frame within 3 s of the start";
    std::cerr << "first complete frame seen "
              << std::chrono::duration_cast<std::chrono::milliseconds>(first->at -
                                                                       session().launchedAt())
                     .count()
              << " ms after the start\n";
    ExpectPicture(*first, "first");
    if (!Native()) {
        EXPECT_NE(session().FindWindow("frmD3D"), 0u) << "SDL did not pick Xwayland";
    }

    // Until the opacity wraps (256 steps) it counts the steps, so the angle is known too.
    const std::optional<Frame> later = WaitForPicture(
        10000, [](const Picture& p) { return p.motion.alpha >= 100 && p.motion.alpha < 200; });
    ASSERT_TRUE(later);
    ExpectPicture(*later, "later");
    const Motion& m = later->picture.motion;
    EXPECT_NEAR(Wrap(2 * m.squareCorner - kAngleStep * m.alpha, kPi), 0, 0.03)
        << "square at " << m.squareCorner << " after " << m.alpha << " steps";
    const std::optional<Frame> next = WaitForPicture(5000, [&](const Picture& p) {
        return StepsBetween(m, p.motion) >= 5 && StepsBetween(m, p.motion) < 100;
    });
    ASSERT_TRUE(next) << "the animation stopped";
    ExpectTurnedBy(m, next->picture.motion, StepsBetween(m, next->picture.motion));

    // Away from the moving shapes, where the probe sees a still screen.
    session().MovePointer(40, 40);
    ExpectPointerHidden("the program");
    EXPECT_EQ(session().ProgramLog(), "");
    ExpectEscapeEnds();
}

// Another client that weston maps takes the focus: the program stops drawing and minimises,
// and then spends nothing.
// weston keeps minimised windows out of sight, so on Wayland the program's own frames tell
// (WAYLAND_DEBUG). Its Xwayland manager does not minimise: the picture stays on the screen,
// still. (Coming back natively is the Super+Tab test below; on Xwayland weston hands the X
// focus back unreliably.)
TEST_P(OnWeston, FocusTakenByAnotherClientStopsTheDrawing) {
    StartOnHost(Native() ? std::vector<std::string>{"WAYLAND_DEBUG=client"}
                         : std::vector<std::string>{});
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before);
    const pid_t other = session().StartClient({"weston-flower"});
    ASSERT_GT(other, 0) << "cannot start weston-flower";

    if (Native()) {
        const std::regex leave(R"(wl_keyboard@\d+\.leave\()");
        const std::regex frame(R"(-> wl_surface@\d+\.attach\(wl_buffer@)");
        ASSERT_TRUE(
            WaitUntil([&] { return std::regex_search(session().ProgramLog(), leave); }, 5000))
            << "the program never lost the keyboard focus";
        ExpectIdleFor(kAway, "minimised on weston");
        int framesBefore = 0, framesAfter = 0;
        bool left = false, minimised = false;
        for (const std::string& line : Lines(session().ProgramLog())) {
            left = left || std::regex_search(line, leave);
            if (std::regex_search(line, frame)) ++(left ? framesAfter : framesBefore);
            minimised = minimised || (left && line.find("xdg_toplevel@") != std::string::npos &&
                                      line.find(".set_minimized()") != std::string::npos);
        }
        EXPECT_GT(framesBefore, 10) << "the log shows no frames while the program had the focus";
        EXPECT_EQ(framesAfter, 0) << "frames after the focus went elsewhere";
        EXPECT_TRUE(minimised) << "the program did not ask to be minimised";
        EXPECT_GT(Shot().picture.other, 0) << "the picture is still on the screen";
        EXPECT_TRUE(session().Running());
        return;
    }

    // The flower draws once and the pointer rests: a screen that does not change is one the
    // program no longer draws on. weston's X window manager now and then hands the X focus back
    // to the program for a moment (the window leaving full screen as it minimises); with the
    // focus the program draws again, as it should. Without it, nothing may change.
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);
    std::optional<Frame> last = WaitForStillScreen(5000);
    ASSERT_TRUE(last) << "the picture still moves with the focus elsewhere";
    bool hadFocus = session().FocusedWindow() == main;
    int changesWithoutFocus = 0;
    for (const auto end = Clock::now() + kAway; Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Frame next = Shot();
        hadFocus = hadFocus || session().FocusedWindow() == main;
        changesWithoutFocus += next.image.pixels != last->image.pixels && !hadFocus;
        hadFocus = session().FocusedWindow() == main;
        last = next;
    }
    EXPECT_EQ(changesWithoutFocus, 0) << "drawing went on while the focus was elsewhere";
    EXPECT_TRUE(session().Running());
}

// The compositor killed under the drawing program (see the fixture).
TEST_P(OnWeston, TheCompositorGoingEndsItWithOneLine) {
    StartOnHost();
    ASSERT_TRUE(WaitForPicture(10000)) << "no picture";
    ExpectCompositorLossEndsWithOneLine();
}

// Another client takes the focus and the program is brought back, on each of weston's shells:
// the kiosk shell shows one client at a time and ignores minimising, and the focus comes back
// when the other client goes; the desktop shell hides the minimised window, and its switcher
// (Super+Tab) brings it back. Either way the program rebuilds as a restore does, full screen
// again (the whole output covered, the scene centred), with a new star field and the animation
// where it stopped. The window never asks to leave full screen on the way: weston may leave a
// request to take it again unanswered, and the window then sits below the panel, its bottom
// cut off (its own frames tell, WAYLAND_DEBUG).
struct ReturnCase {
    const char* name;
    const char* shell;
    bool switcher; // back through Super+Tab, not by the other client going
};

void PrintTo(const ReturnCase& c, std::ostream* out) {
    *out << c.name;
}

class FocusReturnOnWeston : public RosetteE2E, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(FocusReturnOnWeston, RebuildsFullScreen) {
    Start({.host = Host::kWayland, .shell = GetParam().shell}, {"WAYLAND_DEBUG=client"});
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before);
    const pid_t other = session().StartClient({"weston-flower"});
    ASSERT_GT(other, 0) << "cannot start weston-flower";
    ASSERT_TRUE(WaitUntil([&] { return Shot().picture.redPixels == 0; }, 5000))
        << "the other client did not come over the picture";
    const Clock::time_point away = Clock::now();
    ExpectIdleFor(kAway, "behind another client");

    const Clock::time_point returned = Clock::now();
    if (GetParam().switcher) {
        // The switcher's first Tab picks the client in front, the second the program.
        session().TapKey(XK_Tab, {XK_Super_L}, 2);
    } else {
        session().StopClient(other);
    }
    const std::optional<Frame> back = WaitForPicture(
        10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
    ASSERT_TRUE(back) << "no new star field covering the output after the focus came back";
    ExpectRebuilt(*before, *back, (away - before->at) + (back->at - returned), "back");
    // Still full screen once the compositor has had its say.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectPicture(Shot(), "settled");
    EXPECT_EQ(session().ProgramLog().find(".unset_fullscreen("), std::string::npos)
        << "the window left full screen";
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, FocusReturnOnWeston,
                         ::testing::Values(ReturnCase{"Kiosk", "kiosk-shell.so", false},
                                           ReturnCase{"DesktopSuperTab", "", true}),
                         [](const auto& c) { return std::string(c.param.name); });

// Without OpenGL 3.3 core there is no device, and the window still has to be mapped to take
// the focus. On Xwayland the boxes are the program's own X11 boxes, dismissed with Return.
// On Wayland SDL's box needs zenity: with it (a stand-in that records what it was asked to show
// and answers OK) the three reports go there, without it each goes to stderr as one line.
// Escape ends the program afterwards.
class DeviceFailureOnWeston : public OnWeston {};

TEST_P(DeviceFailureOnWeston, ReportsEachStepInTurnAndEscapeStillEnds) {
    if (!Native()) {
        StartOnHost(testsupport::NoUsableGl());
        // As a user would, once it is there to be seen.
        ASSERT_NO_FATAL_FAILURE(ExpectReportBoxesInTurn([&](Window box) {
            ASSERT_TRUE(WaitUntil([&] { return session().OnScreen(box); }, 5000))
                << "weston does not show the box";
        }));
    } else {
        const std::string tools = ArtifactPath(CurrentTestName() + "-tools");
        const std::string asked = tools + "/asked.txt";
        std::filesystem::remove_all(tools);
        std::filesystem::create_directories(tools);
        const bool boxes = std::string(GetParam().name).ends_with("WithZenity");
        if (boxes) {
            std::ofstream zenity(tools + "/zenity");
            // OK is zenity's extra button: it prints the label and exits with 1.
            zenity << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << asked << "'\necho OK\nexit 1\n";
            zenity.close();
            std::filesystem::permissions(tools + "/zenity", std::filesystem::perms::owner_all);
        }
        // Only the tools directory: a zenity installed on this machine must not answer.
        StartOnHost(testsupport::WithNoUsableGl({"PATH=" + tools}));
        // One line for each report: what zenity was asked, or what the program printed.
        const auto reports = [&] { return Lines(boxes ? ReadAll(asked) : session().ProgramLog()); };
        ASSERT_TRUE(WaitUntil([&] { return reports().size() >= kReportCaptions.size(); }, 10000))
            << "fewer reports than steps; did the window never take the focus?\n"
            << session().ProgramLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<std::string> lines = reports();
        ASSERT_EQ(lines.size(), kReportCaptions.size()) << "one report for each step, nothing else";
        for (std::size_t i = 0; i < kReportCaptions.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            const std::string title =
                boxes ? "--title " + kReportCaptions[i] + " " : "\"" + kReportCaptions[i] + "\"";
            EXPECT_NE(lines[i].find(title), std::string::npos) << "not " << kReportCaptions[i];
            EXPECT_NE(lines[i].find(i == 0 ? "does not support" : "is missing"), std::string::npos)
                << "no description";
        }
        if (boxes) {
            EXPECT_EQ(session().ProgramLog(), "") << "a report shown in a box went to stderr too";
        }
        // Nothing is drawn and nothing more is reported until a restore.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_TRUE(session().Running());
    ExpectEscapeEnds();
}

// weston's headless backend has no seat at all (no keyboard, pointer or touch), where SDL's
// Wayland driver would crash in SDL_Init: the program says why in one line and ends with 1.
TEST(WestonWithoutASeat, TheProgramSaysSoInOneLineAndEnds) {
    std::string runtimeDir =
        (std::filesystem::temp_directory_path() / "rosette-e2e-headless-XXXXXX").string();
    ASSERT_NE(mkdtemp(runtimeDir.data()), nullptr);
    const std::string weston = ArtifactPath(CurrentTestName() + "-weston.log");
    const std::string program = ArtifactPath(CurrentTestName() + ".log");
    const pid_t compositor = testsupport::Spawn(
        {"weston", "--backend=headless-backend.so", "--use-pixman", "--width=640", "--height=480",
         "--socket=rosette-e2e", "--idle-time=0"},
        {"XDG_RUNTIME_DIR=" + runtimeDir, "-DISPLAY", "-WAYLAND_DISPLAY", "-WAYLAND_SOCKET"},
        weston);
    ASSERT_GT(compositor, 0) << "cannot start weston";
    const bool up =
        WaitUntil([&] { return std::filesystem::exists(runtimeDir + "/rosette-e2e"); }, 10000, 50);
    int status = -1;
    bool ended = false;
    if (up) {
        const pid_t pid =
            testsupport::Spawn({ROSETTE_BINARY},
                               {"XDG_RUNTIME_DIR=" + runtimeDir, "WAYLAND_DISPLAY=rosette-e2e",
                                "-DISPLAY", "-WAYLAND_SOCKET", "-SDL_VIDEODRIVER"},
                               program);
        ended = pid > 0 && testsupport::WaitForExit(pid, 5000, &status);
        if (pid > 0 && !ended) testsupport::StopProcess(pid, 1000);
    }
    testsupport::StopProcess(compositor, 5000);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir, ignored);
    ASSERT_TRUE(up) << "weston's headless backend did not come up; its log is in " << weston;
    ASSERT_TRUE(ended) << "the program did not end within 5 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(WEXITSTATUS(status)));
    const std::vector<std::string> lines = Lines(ReadAll(program));
    ASSERT_EQ(lines.size(), 1u) << ReadAll(program);
    EXPECT_NE(lines[0].find("rosette: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("offers no seat"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(E2E, OnWeston, kHosts, kHostName);
// Full screen at the output's own size, whatever it is.
INSTANTIATE_TEST_SUITE_P(
    E2E, WestonScreens,
    ::testing::Values(HostCase{"Wayland", Host::kWayland}, HostCase{"Xwayland", Host::kXwayland},
                      HostCase{"WaylandAt1280x720", Host::kWayland, 1280, 720}),
    kHostName);
INSTANTIATE_TEST_SUITE_P(E2E, DeviceFailureOnWeston,
                         ::testing::Values(HostCase{"Xwayland", Host::kXwayland},
                                           HostCase{"WaylandWithoutZenity", Host::kWayland},
                                           HostCase{"WaylandWithZenity", Host::kWayland}),
                         kHostName);

} // namespace
} // namespace e2e
