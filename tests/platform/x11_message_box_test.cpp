// The X11 message box in a private Xvfb without a window manager. The box blocks, so a child
// process plays the user: it finds the box by its title, checks what a window manager and the
// user would see of it, then dismisses it or kills the server, and reports what was wrong.
#include "platform/x11/x11_message_box.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/screen_capture.h"
#include "tests/support/x_server.h"

// Last: X11's headers define None, Bool and friends as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class Act { kReturn, kKeypadEnter, kEscape, kClickOk, kClose, kLook, kKillServer, kFrameLate };

const char* kText = "The device could not be created: the driver does not offer OpenGL 3.3 "
                    "core, which the program needs for every frame it draws. Nothing more is "
                    "drawn until the window is restored.";

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string Property(Display* d, Window w, const char* name, const char* type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False,
                           XInternAtom(d, type, False), &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr)
        value.assign(reinterpret_cast<char*>(data), format == 32 ? count * sizeof(long) : count);
    if (data != nullptr) XFree(data);
    return value;
}

// A viewable window titled `title` below `in` (the root: every window, framed or not).
Window Find(Display* d, const std::string& title, Window in = 0) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(d, in != 0 ? in : DefaultRootWindow(d), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable) continue;
        found = Property(d, children[i], "_NET_WM_NAME", "UTF8_STRING") == title
                    ? children[i]
                    : Find(d, title, children[i]);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Manages the next window mapped as a reparenting window manager may: the window is mapped
// into a frame that is shown a moment later, so the window hears of its map while no one can
// see it yet. Returns the managed window, 0 if none came.
Window ManageWithLateFrame(Display* d) {
    const Window root = DefaultRootWindow(d);
    XEvent event{};
    const bool requested = WaitFor(
        [&] {
            while (XPending(d) > 0) {
                XNextEvent(d, &event);
                if (event.type == MapRequest) return true;
            }
            return false;
        },
        5000);
    if (!requested) return 0;
    const Window client = event.xmaprequest.window;
    XWindowAttributes a;
    XGetWindowAttributes(d, client, &a);
    const Window frame = XCreateSimpleWindow(d, root, a.x, a.y, a.width, a.height, 0, 0, 0);
    XReparentWindow(d, client, frame, 0, 0);
    XMapWindow(d, client);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XMapWindow(d, frame);
    XSync(d, False);
    return client;
}

Window FocusOf(Display* d) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

void Click(Display* d, Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void SendClose(Display* d, Window box) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = box;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, box, False, NoEventMask, &e);
    XSync(d, False);
}

// The box as the screen shows it, each pixel through the colormap: right for every visual.
testsupport::Image Picture(Display* d, Window box) {
    XWindowAttributes a;
    XGetWindowAttributes(d, box, &a);
    XImage* shot = XGetImage(d, box, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    testsupport::Image image{a.width, a.height, {}};
    std::map<unsigned long, std::uint32_t> colours;
    for (int y = 0; shot != nullptr && y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            auto [it, fresh] = colours.try_emplace(pixel, 0);
            if (fresh) {
                XColor c{};
                c.pixel = pixel;
                XQueryColor(d, a.colormap, &c);
                it->second = ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
            }
            image.pixels.push_back(it->second);
        }
    }
    if (shot != nullptr) XDestroyImage(shot);
    return image;
}

bool Dark(std::uint32_t p) {
    return testsupport::Red(p) < 0x50 && testsupport::Green(p) < 0x50 &&
           testsupport::Blue(p) < 0x50;
}

bool Light(std::uint32_t p) {
    return testsupport::Red(p) > 0xD0 && testsupport::Green(p) > 0xD0 &&
           testsupport::Blue(p) > 0xD0;
}

// Light ground, wrapped dark text, an OK button with the heavy edge of the focused default.
std::string JudgePicture(const testsupport::Image& image, int buttonX, int buttonY,
                         const std::string& png) {
    std::string wrong;
    if (image.width == 0) return "no picture of the box; ";
    testsupport::SavePng(image, png);
    if (!Light(image.at(2, 2))) wrong += "the ground is not light; ";
    int firstDark = -1, lastDark = -1;
    for (int y = 0; y < buttonY; ++y)
        for (int x = 0; x < image.width; ++x)
            if (Dark(image.at(x, y))) {
                if (firstDark < 0) firstDark = y;
                lastDark = y;
            }
    if (firstDark < 0 || lastDark - firstDark < 30) wrong += "the text is not in a few lines; ";
    if (image.width > 512) wrong += "the box is " + std::to_string(image.width) + " wide; ";
    if (!Dark(image.at(buttonX, buttonY)) || !Dark(image.at(buttonX + 1, buttonY + 1)))
        wrong += "the OK button does not show the focus; ";
    return wrong;
}

// The user's side, in the child. Whatever it finds wrong, it still tries to end the box.
std::string PlayUser(const std::string& display, const std::string& title, Window owner, Act act,
                     pid_t server, const std::string& png) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return "the user cannot connect";
    std::string wrong;
    Window box = 0;
    if (act == Act::kFrameLate) {
        XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
        XSync(d, False);
        box = ManageWithLateFrame(d);
    }
    if (box == 0 && !WaitFor([&] { return (box = Find(d, title)) != 0; }, 5000)) {
        XCloseDisplay(d);
        return "no box titled " + title;
    }
    char* name = nullptr;
    if (XFetchName(d, box, &name) == 0 || name == nullptr || title != name)
        wrong += "WM_NAME is not the title; ";
    if (name != nullptr) XFree(name);
    Window transientFor = 0;
    if (owner != 0 && (XGetTransientForHint(d, box, &transientFor) == 0 || transientFor != owner))
        wrong += "not transient for its owner; ";
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    if (Property(d, box, "_NET_WM_WINDOW_TYPE", "ATOM") !=
        std::string(reinterpret_cast<const char*>(&dialog), sizeof(long)))
        wrong += "not a dialog; ";
    if (!WaitFor([&] { return FocusOf(d) == box; }, 3000)) wrong += "the box has no focus; ";

    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, box, &root, &parent, &children, &count);
    const Window ok = count == 1 ? children[0] : 0;
    if (children != nullptr) XFree(children);
    XWindowAttributes button{};
    if (ok == 0 || XGetWindowAttributes(d, ok, &button) == 0) wrong += "no OK button; ";

    const auto key = [&](KeySym sym) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, CurrentTime);
        XSync(d, False);
    };
    switch (act) {
    case Act::kReturn:
    case Act::kFrameLate:
        key(XK_Return);
        break;
    case Act::kKeypadEnter:
        key(XK_KP_Enter);
        break;
    case Act::kEscape:
        key(XK_Escape);
        break;
    case Act::kClickOk:
        Click(d, box, 3, 3);
        if (WaitFor([&] { return Find(d, title) == 0; }, 300))
            wrong += "a click beside OK dismissed the box; ";
        if (ok != 0) Click(d, ok, button.width / 2, button.height / 2);
        break;
    case Act::kClose:
        SendClose(d, box);
        break;
    case Act::kLook: {
        // The box draws its focus once it hears of it, a little after the server moved it.
        std::string picture;
        WaitFor(
            [&] {
                return (picture = JudgePicture(Picture(d, box), button.x, button.y, png)).empty();
            },
            2000);
        wrong += picture;
        key(XK_Escape);
        break;
    }
    case Act::kKillServer:
        // The box has been idle for a while when the server goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(server, SIGKILL);
        return wrong;
    }
    if (!WaitFor([&] { return Find(d, title) == 0; }, 3000)) {
        wrong += "the box is still up; ";
        SendClose(d, box);
    }
    XCloseDisplay(d);
    return wrong;
}

class User {
  public:
    User(const testsupport::XServer& server, const std::string& title, Window owner, Act act,
         const std::string& png = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // The box goes while the user looks at it; Xlib's default handler would end here.
            XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            const std::string wrong =
                PlayUser(server.display(), title, owner, act, server.serverPid(), png);
            (void)!write(fds[1], wrong.data(), wrong.size());
            _exit(0); // not exit(): the parent's objects are the parent's to end
        }
        close(fds[1]);
        report_ = fds[0];
    }

    // What the user found wrong; empty when all was well.
    std::string Finish() {
        if (pid_ <= 0) return "no user process";
        std::string wrong;
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(report_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) wrong.append(buffer, static_cast<size_t>(n));
        close(report_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) wrong += "the user process failed";
        return wrong;
    }
    ~User() {
        if (pid_ > 0) Finish();
    }

  private:
    pid_t pid_ = -1;
    int report_ = -1;
};

// The main window the box belongs to, holding the focus as it does when a box comes up.
class Owner {
  public:
    explicit Owner(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (d_ == nullptr) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 100, 100, 600, 400, 0, 0, 0);
        XStoreName(d_, window_, "frmD3D");
        XMapWindow(d_, window_);
        XSync(d_, False);
        XSetInputFocus(d_, window_, RevertToParent, CurrentTime);
        XSync(d_, False);
    }
    ~Owner() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Window window() const { return window_; }
    bool HasFocus() const { return d_ != nullptr && FocusOf(d_) == window_; }

  private:
    Display* d_;
    Window window_ = 0;
};

TEST(X11MessageBox, TakesTheFocusAndGoesEveryWayBackToItsOwner) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    Owner owner(server.display());
    ASSERT_TRUE(owner.HasFocus());
    const struct {
        Act act;
        const char* title;
    } cases[] = {{Act::kReturn, "InitD3D"},
                 {Act::kKeypadEnter, "InitPoint"},
                 {Act::kEscape, "Render"},
                 {Act::kClickOk, "Render"},
                 {Act::kClose, "A Title (2)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + std::string(" dismissed by case ") +
                     std::to_string(static_cast<int>(c.act)));
        User user(server, c.title, owner.window(), c.act);
        EXPECT_EQ(x11::ShowX11MessageBox(server.display().c_str(), owner.window(), kText, c.title),
                  x11::X11BoxOutcome::kDismissed);
        EXPECT_EQ(user.Finish(), "");
        EXPECT_TRUE(owner.HasFocus()) << "the focus went back to the owner";
    }
}

// The first focus request fails while the frame is not yet shown; the box must neither end
// the process over that error nor give up, and Return must then reach it.
TEST(X11MessageBox, TakesTheFocusWhenAWindowManagerShowsItLate) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    User user(server, "InitD3D", 0, Act::kFrameLate);
    const bool managed = WaitFor(
        [&] {
            XWindowAttributes root;
            XGetWindowAttributes(d, DefaultRootWindow(d), &root);
            return (root.all_event_masks & SubstructureRedirectMask) != 0;
        },
        5000);
    XCloseDisplay(d);
    ASSERT_TRUE(managed) << "the window manager did not start";
    EXPECT_EQ(x11::ShowX11MessageBox(server.display().c_str(), 0, kText, "InitD3D"),
              x11::X11BoxOutcome::kDismissed);
    EXPECT_EQ(user.Finish(), "");
}

TEST(X11MessageBox, LooksRightOnEveryVisual) {
    const struct {
        const char* name;
        int depth;
        std::vector<std::string> arguments;
    } visuals[] = {
        {"TrueColor24", 24, {}}, {"TrueColor16", 16, {}}, {"DirectColor24", 24, {"-cc", "5"}}};
    for (const auto& v : visuals) {
        SCOPED_TRACE(v.name);
        testsupport::XServer server({.depth = v.depth, .arguments = v.arguments});
        ASSERT_TRUE(server.ok()) << server.error();
        const std::string png = testing::TempDir() + "x11_message_box-" + v.name + ".png";
        User user(server, "Render", 0, Act::kLook, png);
        EXPECT_EQ(x11::ShowX11MessageBox(server.display().c_str(), 0, kText, "Render"),
                  x11::X11BoxOutcome::kDismissed);
        EXPECT_EQ(user.Finish(), "") << "picture in " << png;
    }
}

// A program that survives the loss of its server (its I/O error handler returns) gets its
// thread back, and the box waited without using the processor meanwhile.
TEST(X11MessageBox, EndsWhenTheServerGoes) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const XIOErrorHandler previous = XSetIOErrorHandler([](Display*) { return 0; });
    User user(server, "Render", 0, Act::kKillServer);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(x11::ShowX11MessageBox(server.display().c_str(), 0, kText, "Render"),
              x11::X11BoxOutcome::kConnectionLost);
    getrusage(RUSAGE_SELF, &after);
    XSetIOErrorHandler(previous);
    EXPECT_EQ(user.Finish(), "");
    const auto cpuMs = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
               (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
    };
    EXPECT_LT(cpuMs(after) - cpuMs(before), 250) << "the box spun while it waited";

    EXPECT_EQ(x11::ShowX11MessageBox(server.display().c_str(), 0, kText, "Render"),
              x11::X11BoxOutcome::kNotShown)
        << "no server, no box: the caller reports another way";
}

// A quit request (the pipe of platform/os/quit_signals.h) takes the box down unanswered, at
// once if it came before, gives the focus back to the owner and leaves no window behind.
TEST(X11MessageBox, GoesUnansweredOnAQuitRequest) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    Owner owner(server.display());
    ASSERT_TRUE(owner.HasFocus());
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "requested before the box" : "requested while it is up");
        int quit[2];
        ASSERT_EQ(pipe(quit), 0);
        if (before) {
            ASSERT_EQ(write(quit[1], "q", 1), 1);
        }
        Clock::time_point requested{};
        std::thread user([&] {
            if (before) return;
            if (!WaitFor([&] { return Find(d, "Render") != 0; }, 5000)) return;
            requested = Clock::now();
            [[maybe_unused]] const ssize_t n = write(quit[1], "q", 1);
        });
        const auto shown = Clock::now();
        const x11::X11BoxOutcome outcome = x11::ShowX11MessageBox(
            server.display().c_str(), owner.window(), kText, "Render", quit[0]);
        const auto returned = Clock::now();
        user.join();
        EXPECT_EQ(outcome, x11::X11BoxOutcome::kInterrupted);
        if (!before) {
            ASSERT_NE(requested, Clock::time_point{}) << "the box never showed";
            EXPECT_LT(returned - requested, std::chrono::milliseconds(200));
        } else {
            EXPECT_LT(returned - shown, std::chrono::milliseconds(200));
        }
        XSync(d, False);
        EXPECT_EQ(Find(d, "Render"), 0u) << "the box is still there";
        EXPECT_TRUE(owner.HasFocus()) << "the focus did not go back to the owner";
        close(quit[0]);
        close(quit[1]);
    }
    XCloseDisplay(d);
}

} // namespace
