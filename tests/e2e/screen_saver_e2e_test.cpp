// The program as a screen saver's display module: drawing into a window of another program
// (one the test makes, or xscreensaver's own), following its size, taking nothing from it and
// leaving nothing behind; ended by SIGTERM with status 0. And the command line's answers, which
// come before any window is made.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <set>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/no_usable_gl.h"
#include "tests/support/x_server.h"

// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

std::string Hex(Window window) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The part of `screen` that `window` covers.
testsupport::Image Crop(const testsupport::Image& screen, int x, int y, int width, int height) {
    testsupport::Image part;
    if (screen.width < x + width || screen.height < y + height) return part;
    part.width = width;
    part.height = height;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            part.pixels.push_back(screen.at(column, row));
    return part;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

Geometry GeometryOf(Display* display, Window window) {
    Geometry g;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return g;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    g.viewable = attributes.map_state == IsViewable;
    return g;
}

std::vector<Window> Children(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        list.assign(children, children + count);
        if (children != nullptr) XFree(children);
    }
    return list;
}

class ScreenSaverE2E : public RosetteE2E {
  protected:
    // A session of the test's own, the program not yet started; `suffix` tells its artifacts
    // from those of the test's other sessions.
    void StartServer(const std::string& suffix = "", bool windowManager = false) {
        SessionOptions options;
        options.name = CurrentTestName() + suffix;
        options.windowManager = windowManager;
        session_.emplace(options);
        ASSERT_TRUE(session_->ok()) << session_->error();
    }

    // A window of the test's, shown at (50, 40), standing in for a screen saver's.
    Window MakeWindow(int width, int height, unsigned long background) {
        Display* display = session().display();
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 40,
                                                  width, height, 0, 0, background);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    // A case of a table done: SIGTERM ends the program with status 0, it leaves nothing in
    // `drawnInto`, the window it was handed, and the test's `made` goes.
    void EndCase(Display* display, Window drawnInto, Window made) {
        kill(session().pid(), SIGTERM);
        EXPECT_EQ(session().WaitForExitCode(2000), std::optional<int>(0));
        EXPECT_TRUE(Children(display, drawnInto).empty()) << "the program's window is left";
        XDestroyWindow(display, made);
        XSync(display, False);
    }

    // The frame inside `window` once it shows the whole picture of `width` x `height`,
    // centred in it, within `timeoutMs`.
    std::optional<Frame> WaitForPictureIn(Window window, int width, int height, int timeoutMs) {
        std::optional<Frame> frame;
        const auto good = [&] {
            const Geometry g = GeometryOf(session().display(), window);
            if (g.width != width || g.height != height) return false;
            frame = Frame{};
            frame->at = Clock::now();
            frame->image = Crop(session().Capture(), g.x, g.y, g.width, g.height);
            frame->picture = Analyse(frame->image, Slack());
            return Complete(frame->picture);
        };
        if (!WaitUntil(good, timeoutMs, 30)) return std::nullopt;
        return frame;
    }
};

// `{hex}` and `{dec}` in each string replaced by `window`'s id in that base.
std::vector<std::string> Fill(std::vector<std::string> strings, Window window) {
    for (std::string& text : strings) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{hex}", Hex(window)},
              std::pair<std::string, std::string>{"{dec}", std::to_string(window)}}) {
            const std::size_t at = text.find(key);
            if (at != std::string::npos) text.replace(at, key.size(), value);
        }
    }
    return strings;
}

// How a screen saver hands the program its window: xscreensaver's options, or the variable
// alone as xsecurelock does. The test's window stands in for the saver's; it is resized while
// the program draws, as xscreensaver's preview is. -root alone draws on the root window.
TEST_F(ScreenSaverE2E, DrawsIntoTheWindowItIsHandedAndFollowsItsSize) {
    const struct {
        const char* name;
        std::vector<std::string> arguments, environment;
        bool rootWindow;
        bool windowManager = false;
    } cases[] = {
        {"-window-id in hexadecimal", {"-window-id", "{hex}"}, {}, false},
        {"-window-id in decimal", {"-window-id", "{dec}"}, {}, false},
        {"XSCREENSAVER_WINDOW alone, in decimal", {}, {"XSCREENSAVER_WINDOW={dec}"}, false},
        {"-root with XSCREENSAVER_WINDOW", {"-root"}, {"XSCREENSAVER_WINDOW={hex}"}, false},
        {"-root alone", {"-root"}, {}, true},
        // The picture is the desktop's background then, and the manager does not take it.
        {"-root alone, with a window manager", {"-root"}, {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer("-" + std::to_string(&c - cases), c.windowManager);
        ASSERT_FALSE(HasFatalFailure());
        Display* display = session().display();
        const Window root = DefaultRootWindow(display);
        Window window = root;
        int width = session().options().width, height = session().options().height;
        if (!c.rootWindow) {
            width = 800;
            height = 640;
            // Magenta where the program leaves the window uncovered.
            window = MakeWindow(width, height, kRootColour);
        }
        // Over the stars in the window's corner, where the picture stands still.
        session().MovePointer(80, 70);
        // A window manager makes windows of its own and takes the focus as it starts.
        std::vector<Window> before;
        Window focus = 0;
        WaitUntil(
            [&] {
                before = Children(display, root);
                focus = session().FocusedWindow();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return Children(display, root) == before && session().FocusedWindow() == focus;
            },
            5000, 0);
        ASSERT_TRUE(session().PointerDrawn()) << "no pointer to be seen before the start";

        ASSERT_TRUE(session().Launch(Fill(c.environment, window), Fill(c.arguments, window)));
        std::optional<Frame> frame = WaitForPictureIn(window, width, height, 5000);
        ASSERT_TRUE(frame) << "no picture in the window within 5 s; last: "
                           << Describe(Shot().picture);
        ExpectPicture(*frame, "at-" + std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(session().FocusedWindow(), focus) << "the program took the keyboard focus";
        EXPECT_TRUE(session().PointerDrawn()) << "the program hid the pointer";

        if (!c.rootWindow) {
            width = 960;
            height = 720;
            XResizeWindow(display, window, width, height);
            XSync(display, False);
            frame = WaitForPictureIn(window, width, height, 5000);
            ASSERT_TRUE(frame) << "the picture did not follow the window to 960 x 720";
            ExpectPicture(*frame, "at-960x720");
        }

        const auto signalled = Clock::now();
        kill(session().pid(), SIGTERM);
        const std::optional<int> code = session().WaitForExitCode(1000);
        EXPECT_EQ(code, std::optional<int>(0))
            << "SIGTERM did not end it with status 0 within 1 s (" << ElapsedMs(signalled)
            << " ms)";
        // The window is as it was, holds nothing of the program's, and nothing else is left.
        const Geometry after = GeometryOf(display, window);
        EXPECT_TRUE(after.viewable);
        EXPECT_EQ(after.width, width);
        EXPECT_EQ(after.height, height);
        EXPECT_EQ(Children(display, root), before);
        if (!c.rootWindow) {
            EXPECT_TRUE(Children(display, window).empty());
        }
        if (HasFailure()) return;
        session_.reset();
    }
}

// Where the square and the rosette lie in a window's pixels, and the stars beyond them.
struct Miniature {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // shapes' pixels, inclusive
    int other = 0;                                              // neither scene nor black
    int starsLeft = 0, starsRight = 0; // stars beside the shapes, left and right of them
};

Miniature MeasureMiniature(const testsupport::Image& image) {
    Miniature m;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Kind kind = Classify(image.at(x, y), 0);
            m.other += kind == Kind::kOther;
            if (kind != Kind::kRed && kind != Kind::kRosette) continue;
            m.left = std::min(m.left, x);
            m.right = std::max(m.right, x);
            m.top = std::min(m.top, y);
            m.bottom = std::max(m.bottom, y);
        }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (Classify(image.at(x, y), 0) == Kind::kStar) {
                m.starsLeft += x < m.left;
                m.starsRight += x > m.right;
            }
    return m;
}

std::string DescribeMiniature(const Miniature& m) {
    std::ostringstream text;
    text << "shapes in x " << m.left << ".." << m.right << ", y " << m.top << ".." << m.bottom
         << "; " << m.other << " other pixels; stars " << m.starsLeft << " left, " << m.starsRight
         << " right";
    return text.str();
}

// A settings dialog's preview is smaller than the picture: the picture comes whole, scaled
// down by the window's smaller side against 540 pixels (the square's and the rosette's reach,
// 240 px, with 30 to spare), centred, with the stars over the whole window. From 540 rows on it
// is the picture itself, pixel for pixel.
TEST_F(ScreenSaverE2E, APreviewShowsThePictureWholeScaledDownAndCentred) {
    const struct {
        int width, height;
    } previews[] = {{200, 150}, {393, 220}, {695, 390}, {720, 540}};
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    Display* display = session().display();
    for (const auto& c : previews) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const Window window = MakeWindow(c.width, c.height, kRootColour);
        ASSERT_TRUE(session().Launch({}, {"-window-id", Hex(window)}));
        const double scale = std::min(1.0, std::min(c.width, c.height) / 540.0);
        if (scale == 1.0) {
            const std::optional<Frame> frame = WaitForPictureIn(window, c.width, c.height, 5000);
            ASSERT_TRUE(frame) << "no picture in the window within 5 s";
            ExpectPicture(*frame, "preview-" + size);
        } else {
            // Until the rosette's spikes show: they reach as far as the square's corners.
            testsupport::Image image;
            Miniature m;
            const double reach = 240 * scale;
            const bool shown = WaitUntil(
                [&] {
                    const Geometry g = GeometryOf(display, window);
                    image = Crop(session().Capture(), g.x, g.y, g.width, g.height);
                    m = MeasureMiniature(image);
                    return m.other == 0 && m.right - m.left + 1 >= 2 * (228 * scale - 1);
                },
                6000, 30);
            SCOPED_TRACE(session().Save(image, "preview-" + size) + ": " + DescribeMiniature(m));
            ASSERT_TRUE(shown) << "no whole picture in the window within 6 s";
            EXPECT_GE(m.left, 1);
            EXPECT_GE(m.top, 1);
            EXPECT_LE(m.right, c.width - 2);
            EXPECT_LE(m.bottom, c.height - 2);
            EXPECT_NEAR((m.left + m.right) / 2.0, (c.width - 1) / 2.0, 2) << "not centred";
            EXPECT_NEAR((m.top + m.bottom) / 2.0, (c.height - 1) / 2.0, 2) << "not centred";
            EXPECT_LE(m.right - m.left + 1, 2 * reach + 3) << "larger than the picture in small";
            EXPECT_LE(m.bottom - m.top + 1, 2 * reach + 3) << "larger than the picture in small";
            EXPECT_GE(m.starsLeft, 10) << "no stars beside the picture";
            EXPECT_GE(m.starsRight, 10) << "no stars beside the picture";
        }
        EndCase(display, window, window);
        if (HasFailure()) return;
    }
}

// Nothing can be drawn in an input-only window: one line and status 2, as for an id that names
// no window, before anything is made.
TEST_F(ScreenSaverE2E, AnInputOnlyWindowIsOneLineAndStatusTwoAndNoWindow) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    Display* display = session().display();
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    const Window window = XCreateWindow(display, root, 50, 40, 800, 640, 0, 0, InputOnly,
                                        CopyFromParent, 0, &attributes);
    XMapWindow(display, window);
    XSync(display, False);
    const std::vector<Window> before = Children(display, root);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    ASSERT_TRUE(session().Launch({}, {"-window-id", Hex(window)}));
    EXPECT_EQ(session().WaitForExitCode(3000), std::optional<int>(2));
    const std::string log = session().ProgramLog();
    EXPECT_EQ(Lines(log), 1) << log;
    EXPECT_NE(log.find("input-only"), std::string::npos) << log;
    XSync(display, False);
    int created = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        created += event.type == CreateNotify;
    }
    EXPECT_EQ(created, 0) << "a window was made";
    EXPECT_EQ(Children(display, root), before);
    EXPECT_TRUE(Children(display, window).empty());
}

// Out of sight nothing is drawn and nothing spent; back in sight it draws again at once. The
// preview sits in a dialog of its own, as xscreensaver-settings has it.
TEST_F(ScreenSaverE2E, OutOfSightItDrawsNothingAndComesBackAtOnce) {
    const struct {
        const char* name;
        std::function<void(Display*, Window dialog, Window preview)> hide, show;
        bool beforeTheStart = false;
    } cases[] = {
        {"the window unmapped before the start",
         [](Display* d, Window, Window preview) { XUnmapWindow(d, preview); },
         [](Display* d, Window, Window preview) { XMapWindow(d, preview); }, true},
        {"the dialog above the window unmapped",
         [](Display* d, Window dialog, Window) { XUnmapWindow(d, dialog); },
         [](Display* d, Window dialog, Window) { XMapWindow(d, dialog); }},
        {"the window itself unmapped",
         [](Display* d, Window, Window preview) { XUnmapWindow(d, preview); },
         [](Display* d, Window, Window preview) { XMapWindow(d, preview); }},
        {"covered whole by another window",
         [](Display* d, Window dialog, Window) {
             const Window cover = XCreateSimpleWindow(d, dialog, 0, 0, 900, 700, 0, 0, 0xFFFFFF);
             XMapRaised(d, cover);
         },
         [](Display* d, Window dialog, Window) {
             for (const Window w : Children(d, dialog))
                 if (GeometryOf(d, w).width == 900) XDestroyWindow(d, w);
         }},
    };
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    Display* display = session().display();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Window dialog = MakeWindow(900, 700, 0x808080);
        const Window preview =
            XCreateSimpleWindow(display, dialog, 20, 20, 600, 560, 0, 0, kRootColour);
        XMapWindow(display, preview);
        XSync(display, False);
        const auto drawing = [&] {
            const Geometry g = GeometryOf(display, preview);
            const testsupport::Image a = Crop(session().Capture(), g.x, g.y, g.width, g.height);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return a.pixels != Crop(session().Capture(), g.x, g.y, g.width, g.height).pixels;
        };
        if (c.beforeTheStart) {
            c.hide(display, dialog, preview);
            XSync(display, False);
        }
        ASSERT_TRUE(session().Launch({}, {"-window-id", Hex(preview)}));
        if (!c.beforeTheStart) {
            ASSERT_TRUE(WaitForPictureIn(preview, 600, 560, 5000)) << "no picture in the window";
            ASSERT_TRUE(WaitUntil(drawing, 2000, 0)) << "the picture does not move";
            c.hide(display, dialog, preview);
            XSync(display, False);
        }
        // Once what was under way has ended (a frame, or the start's set-up and warm-up).
        auto spentBefore = session().ProgramCpuTime();
        WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const auto now = session().ProgramCpuTime();
                const bool settled = (now - spentBefore).count() <= 2;
                spentBefore = now;
                return settled;
            },
            5000, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto spent = session().ProgramCpuTime() - spentBefore;
        EXPECT_LE(spent.count(), 15) << "out of sight it spent " << spent.count() << " ms in 1.5 s";

        const auto shownAt = Clock::now();
        c.show(display, dialog, preview);
        XSync(display, False);
        EXPECT_TRUE(WaitForPictureIn(preview, 600, 560, 2000))
            << "no picture within 2 s of coming back";
        EXPECT_TRUE(WaitUntil(drawing, 2000, 0))
            << "not drawing again within 2 s (" << ElapsedMs(shownAt) << " ms)";
        EndCase(display, preview, dialog);
        if (HasFailure()) return;
    }
}

// A server of two screens, as xscreensaver runs one module on each with $DISPLAY naming its
// screen: the picture goes on the window's screen, with that screen's visual, and nothing on
// the other. A window id alone may name a window of the other screen too.
TEST_F(ScreenSaverE2E, OnTheScreenOfTheWindowItIsHanded) {
    const struct {
        const char* name;
        bool displayNamesScreenOne;
    } cases[] = {{"DISPLAY=:N.1", true}, {"DISPLAY=:N, the window on screen 1", false}};
    SessionOptions options;
    options.name = CurrentTestName();
    options.width = 1280;
    options.height = 720;
    options.secondScreen = "1024x768x24";
    session_.emplace(options);
    ASSERT_TRUE(session_->ok()) << session_->error();
    std::string display;
    for (const std::string& e : session().ClientEnvironment())
        if (e.rfind("DISPLAY=", 0) == 0) display = e.substr(8);
    const std::string screenOne = display.substr(0, display.find('.', display.rfind(':'))) + ".1";
    Display* one = XOpenDisplay(screenOne.c_str());
    ASSERT_NE(one, nullptr) << "no screen 1 on " << screenOne;
    struct Close {
        Display* d;
        ~Close() { XCloseDisplay(d); }
    } closeOne{one};
    ASSERT_EQ(ScreenCount(one), 2);
    Display* zero = session().display();
    const std::vector<Window> zeroBefore = Children(zero, DefaultRootWindow(zero));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = XCreateSimpleWindow(one, RootWindow(one, 1), 50, 40, 800, 640, 0, 0,
                                                  BlackPixel(one, 1));
        XMapWindow(one, window);
        XSync(one, False);
        std::vector<std::string> env;
        if (c.displayNamesScreenOne) env.push_back("DISPLAY=" + screenOne);
        ASSERT_TRUE(session().Launch(env, {"-window-id", Hex(window)}));
        std::optional<Frame> frame;
        const bool shown = WaitUntil(
            [&] {
                const Geometry g = GeometryOf(one, window);
                frame = Frame{};
                frame->at = Clock::now();
                frame->image =
                    Crop(testsupport::CaptureScreen(screenOne).value_or(testsupport::Image{}), g.x,
                         g.y, g.width, g.height);
                frame->picture = Analyse(frame->image, 0);
                return Complete(frame->picture);
            },
            5000, 30);
        ASSERT_TRUE(shown) << "no picture on screen 1 within 5 s; last: "
                           << Describe(frame->picture);
        ExpectPicture(*frame, "screen-1");
        EXPECT_EQ(Children(zero, DefaultRootWindow(zero)), zeroBefore)
            << "a window was made on screen 0";
        const testsupport::Image screen0 = session().Capture();
        EXPECT_EQ(std::count(screen0.pixels.begin(), screen0.pixels.end(), kRootColour),
                  static_cast<long>(screen0.pixels.size()))
            << "screen 0 does not show only its root window";
        EndCase(one, window, window);
        if (HasFailure()) return;
    }
}

// The window's owner destroys it (xscreensaver does as it stops a module, and a module may
// outlive the signal): with nothing left to draw into the program ends, with status 0.
TEST_F(ScreenSaverE2E, EndsWhenTheWindowGoes) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    Display* display = session().display();
    const Window window = MakeWindow(800, 640, 0);
    ASSERT_TRUE(session().Launch({}, {"-window-id", Hex(window)}));
    ASSERT_TRUE(WaitForPictureIn(window, 800, 640, 5000)) << "no picture in the window";
    const auto destroyed = Clock::now();
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(session().WaitForExitCode(1000), std::optional<int>(0))
        << "not ended with status 0 within 1 s of the window's end (" << ElapsedMs(destroyed)
        << " ms)";
    EXPECT_EQ(session().ProgramLog(), "");
}

// As a screen saver nobody could dismiss a box: the first report is one line, and the end.
TEST_F(ScreenSaverE2E, ADeviceFailureIsOneLineAndStatusOne) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    Display* display = session().display();
    const Window window = MakeWindow(800, 640, 0);
    ASSERT_TRUE(session().Launch(testsupport::NoUsableGl(), {"-window-id", Hex(window)}));
    const std::optional<int> code = session().WaitForExitCode(10000);
    EXPECT_EQ(code, std::optional<int>(1)) << "not ended with status 1 within 10 s";
    const std::string log = session().ProgramLog();
    EXPECT_EQ(Lines(log), 1) << log;
    EXPECT_EQ(log.rfind("rosette: InitD3D: ", 0), 0u) << log;
    EXPECT_EQ(session().FindWindow("InitD3D", true), 0u) << "a box was shown";
    EXPECT_TRUE(GeometryOf(display, window).viewable);
    EXPECT_TRUE(Children(display, window).empty());
}

// The module processes running `binary`, by their executable.
std::vector<pid_t> ProcessesOf(const std::string& binary) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == binary) found.push_back(std::stoi(name));
    }
    return found;
}

std::string EnvironmentValue(pid_t pid, const std::string& name) {
    const std::string text = ReadAll("/proc/" + std::to_string(pid) + "/environ");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        const std::string entry = text.substr(at, end - at);
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// A strace -ttt line's time in seconds.
double StraceTime(const std::string& line) {
    return std::stod(line.substr(0, line.find(' ')));
}

// Runs `argv` to its end (up to 10 s); its exit status, or -1.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& log) {
    const pid_t pid = testsupport::Spawn(argv, env, log);
    int status = 0;
    if (pid <= 0) return -1;
    if (!testsupport::WaitForExit(pid, 10000, &status)) {
        testsupport::StopProcess(pid, 100);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// xscreensaver itself (the Debian package), with settings that list only a copy of this
// program, in the session's server. It will not start modules as root: run as root, the tests
// run it as the account tools/deps.sh makes. Stopped, and its home removed, at the end.
class XScreenSaverDaemon {
  public:
    // Under ASSERT_NO_FATAL_FAILURE.
    void Start(Session& session) {
        const std::string name = session.options().name;
        const bool root = geteuid() == 0;
        const passwd* account = root ? getpwnam("rosette-test") : getpwuid(geteuid());
        ASSERT_NE(account, nullptr) << "no account rosette-test to run xscreensaver as "
                                       "(tools/deps.sh makes it when ./test runs as root)";
        const uid_t uid = account->pw_uid;
        const gid_t gid = account->pw_gid;

        // Its own home: the settings, and a copy of the program that the account can run.
        char pattern[] = "/tmp/rosette-xscreensaver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        binary_ = home_ + "/rosette";
        std::filesystem::copy_file(ROSETTE_BINARY, binary_);
        std::ofstream(home_ + "/.xscreensaver")
            << "mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
            << "programs: GL: " << binary_ << " -root \\n\n";
        for (const std::string& path : {home_, binary_, home_ + "/.xscreensaver"})
            ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path << ": " << std::strerror(errno);
        chmod(home_.c_str(), 0755);

        env_ = session.ClientEnvironment();
        std::string display;
        for (const std::string& e : env_)
            if (e.rfind("DISPLAY=", 0) == 0) display = e;
        ASSERT_FALSE(display.empty());
        if (root) {
            ASSERT_EQ(RunToEnd({"xhost", std::string("+SI:localuser:") + account->pw_name}, env_,
                               ArtifactPath(name + "-xhost.log")),
                      0);
        }
        std::vector<std::string> daemon{
            "env",   "-i",           "HOME=" + home_, "PATH=/usr/bin:/bin",
            display, "xscreensaver", "-no-splash"};
        if (root)
            daemon.insert(daemon.begin(), {"setpriv", "--reuid=" + std::to_string(uid),
                                           "--regid=" + std::to_string(gid), "--init-groups"});
        pid_ = testsupport::Spawn(daemon, {}, ArtifactPath(name + "-xscreensaver.log"));
        ASSERT_GT(pid_, 0);
        commandLog_ = ArtifactPath(name + "-command.log");
        ASSERT_TRUE(WaitUntil([&] { return Command("-version") == 0; }, 10000, 100))
            << "xscreensaver did not come up; see " << ArtifactPath(name + "-xscreensaver.log");
    }

    ~XScreenSaverDaemon() {
        if (pid_ > 0) testsupport::StopProcess(pid_, 2000);
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    // xscreensaver-command with `option`: its exit status.
    int Command(const std::string& option) const {
        return RunToEnd({"xscreensaver-command", option}, env_, commandLog_);
    }
    // The program as xscreensaver runs it.
    const std::string& binary() const { return binary_; }

  private:
    std::string home_, binary_, commandLog_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
};

TEST_F(ScreenSaverE2E, XScreenSaverShowsItAndEndsIt) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const std::string name = session().options().name;
    XScreenSaverDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(daemon.Start(session()));
    const std::string& binary = daemon.binary();

    const auto activated = Clock::now();
    ASSERT_EQ(daemon.Command("-activate"), 0);
    pid_t module = 0;
    Window saverWindow = 0;
    std::optional<Frame> frame;
    const bool shown = WaitUntil(
        [&] {
            const std::vector<pid_t> modules = ProcessesOf(binary);
            if (modules.size() != 1) return false;
            module = modules[0];
            saverWindow =
                std::strtoul(EnvironmentValue(module, "XSCREENSAVER_WINDOW").c_str(), nullptr, 0);
            if (saverWindow == 0) return false;
            const Geometry g = GeometryOf(session().display(), saverWindow);
            frame = Frame{};
            frame->at = Clock::now();
            frame->image = Crop(session().Capture(), g.x, g.y, g.width, g.height);
            frame->picture = Analyse(frame->image, Slack());
            return Complete(frame->picture);
        },
        2000, 20);
    ASSERT_TRUE(shown) << "no picture on xscreensaver's window " << Hex(saverWindow)
                       << " within 2 s of -activate (" << ElapsedMs(activated) << " ms); module "
                       << module;
    ExpectPicture(*frame, "activated");

    // From the signal xscreensaver sends to the module's end, as the kernel reports them.
    const std::string trace = ArtifactPath(name + "-strace.txt");
    std::remove(trace.c_str());
    const pid_t strace =
        testsupport::Spawn({"strace", "-q", "-ttt", "-e", "trace=none", "-e", "signal=SIGTERM",
                            "-p", std::to_string(module), "-o", trace},
                           {}, ArtifactPath(name + "-strace.log"));
    ASSERT_GT(strace, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string status = ReadAll("/proc/" + std::to_string(module) + "/status");
            const std::size_t at = status.find("TracerPid:");
            return at != std::string::npos && std::stoi(status.substr(at + 10)) == strace;
        },
        5000, 10))
        << "strace could not attach to the module";
    ASSERT_EQ(daemon.Command("-deactivate"), 0);
    int straceStatus = 0;
    ASSERT_TRUE(testsupport::WaitForExit(strace, 5000, &straceStatus))
        << "the module still runs 5 s after -deactivate";
    std::istringstream lines(ReadAll(trace));
    std::optional<double> signalled, exited;
    std::optional<int> status;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("--- SIGTERM") != std::string::npos && !signalled)
            signalled = StraceTime(line);
        const std::size_t at = line.find("+++ exited with ");
        if (at != std::string::npos) {
            exited = StraceTime(line);
            status = std::stoi(line.substr(at + 16));
        }
    }
    ASSERT_TRUE(signalled && exited) << ReadAll(trace);
    EXPECT_EQ(status, std::optional<int>(0)) << ReadAll(trace);
    EXPECT_LE((*exited - *signalled) * 1000, 300) << ReadAll(trace);
    std::cout << "SIGTERM to the end: " << static_cast<int>((*exited - *signalled) * 1000)
              << " ms\n";
}

// xscreensaver on a server of two screens runs a module on each, with $DISPLAY naming its
// screen and a window of that screen: each shows the picture on its own, and each ends on
// -deactivate.
TEST_F(ScreenSaverE2E, XScreenSaverOnTwoScreensShowsItOnEach) {
    SessionOptions options;
    options.name = CurrentTestName();
    options.width = 1280;
    options.height = 720;
    options.secondScreen = "1024x768x24";
    session_.emplace(options);
    ASSERT_TRUE(session_->ok()) << session_->error();
    XScreenSaverDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(daemon.Start(session()));

    const auto activated = Clock::now();
    ASSERT_EQ(daemon.Command("-activate"), 0);
    std::vector<pid_t> modules;
    std::set<std::string> screensShown;
    std::string last;
    const bool shown = WaitUntil(
        [&] {
            modules = ProcessesOf(daemon.binary());
            if (modules.size() != 2) return false;
            screensShown.clear();
            for (const pid_t module : modules) {
                const std::string display = EnvironmentValue(module, "DISPLAY");
                const Window window = std::strtoul(
                    EnvironmentValue(module, "XSCREENSAVER_WINDOW").c_str(), nullptr, 0);
                Display* connection = XOpenDisplay(display.c_str());
                if (connection == nullptr || window == 0) {
                    if (connection != nullptr) XCloseDisplay(connection);
                    return false;
                }
                const Geometry g = GeometryOf(connection, window);
                XCloseDisplay(connection);
                const testsupport::Image image =
                    Crop(testsupport::CaptureScreen(display).value_or(testsupport::Image{}), g.x,
                         g.y, g.width, g.height);
                const Picture picture = Analyse(image, 0);
                last = display + ": " + Describe(picture);
                if (!Complete(picture)) return false;
                screensShown.insert(display);
            }
            return screensShown.size() == 2;
        },
        4000, 30);
    ASSERT_TRUE(shown) << "no picture on both screens within 4 s of -activate ("
                       << ElapsedMs(activated) << " ms): " << modules.size()
                       << " modules; last: " << last;
    const auto deactivated = Clock::now();
    ASSERT_EQ(daemon.Command("-deactivate"), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(daemon.binary()).empty(); }, 2000, 10))
        << "a module still runs " << ElapsedMs(deactivated) << " ms after -deactivate";
}

// Answered before anything is made, on a server where a window could be.
TEST_F(ScreenSaverE2E, CommandLineAnswersWithoutMakingAWindow) {
    const std::string usage = "Usage: rosette [OPTION]\n";
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        std::string out;      // the start of stdout
        std::string err;      // a part of stderr's first line; "" when stderr is empty
        bool usageAfterError; // else stderr is that one line
    } cases[] = {
        {{"--help"}, {}, 0, usage, "", false},
        {{"-h"}, {}, 0, usage, "", false},
        {{"--version"}, {}, 0, std::string("rosette ") + ROSETTE_VERSION + "\n", "", false},
        {{"--bogus"}, {}, 2, "", "rosette: unknown option '--bogus'", true},
        {{"again"}, {}, 2, "", "rosette: unexpected argument 'again'", true},
        {{"-window-id"}, {}, 2, "", "rosette: option '-window-id' needs a window id", false},
        {{"-window-id", "window"}, {}, 2, "", "'window' is not a window id", false},
        {{"-window-id", "0x7ffffff0"}, {}, 2, "", "rosette: no window 0x7ffffff0", false},
        {{}, {"XSCREENSAVER_WINDOW=0x7ffffff0"}, 2, "", "rosette: no window 0x7ffffff0", false},
    };
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    std::string helpText; // from the first case, --help
    Display* display = session().display();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.arguments)
            name += a + " ";
        for (const std::string& e : c.environment)
            name += "(" + e + ") ";
        SCOPED_TRACE(name);
        const std::string out = ArtifactPath(CurrentTestName() + ".out");
        const std::string err = ArtifactPath(CurrentTestName() + ".err");
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ROSETTE_ERR\"",
                                      ROSETTE_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> env = session().ClientEnvironment();
        env.push_back("ROSETTE_ERR=" + err);
        env.push_back("-XSCREENSAVER_WINDOW");
        env.insert(env.end(), c.environment.begin(), c.environment.end());
        const pid_t pid = testsupport::Spawn(argv, env, out);
        ASSERT_GT(pid, 0);
        int status = 0;
        const bool ended = testsupport::WaitForExit(pid, 2000, &status);
        if (!ended) testsupport::StopProcess(pid, 100);
        ASSERT_TRUE(ended) << "still running after 2 s";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string stdoutText = ReadAll(out), stderrText = ReadAll(err);
        if (c.out.empty())
            EXPECT_EQ(stdoutText, "");
        else
            EXPECT_EQ(stdoutText.rfind(c.out, 0), 0u) << stdoutText;
        if (c.err.empty()) {
            EXPECT_EQ(stderrText, "");
        } else {
            const std::string first = stderrText.substr(0, stderrText.find('\n'));
            EXPECT_NE(first.find(c.err), std::string::npos) << stderrText;
            if (c.usageAfterError)
                EXPECT_EQ(stderrText.substr(first.size() + 1), helpText) << stderrText;
            else
                EXPECT_EQ(Lines(stderrText), 1) << stderrText;
        }
        XSync(display, False);
        int created = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            created += event.type == CreateNotify;
        }
        EXPECT_EQ(created, 0) << "a window was made";
        if (helpText.empty()) helpText = stdoutText;
    }
}

} // namespace
} // namespace e2e
