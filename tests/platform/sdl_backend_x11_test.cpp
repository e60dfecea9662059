// The SDL window system and OS services for real, in a private Xvfb with openbox: the form's
// window as the device finds it, and a message box that Return dismisses without the focus
// it took counting as a deactivation.
#include "app/unit1.h"
#include "platform/forms/forms.h"
#include "platform/forms/sdl_window_system.h"
#include "platform/os/quit_signals.h"
#include "platform/os/sdl_os_services.h"
#include "platform/x11/foreign_window.h"
#include "platform/x11/sdl_x11_window.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include "tests/support/screen_capture.h"
#include "tests/support/x_server.h"

// Last: X11's headers define None, Bool and friends as macros.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

void PumpUntil(vcl::TApplication& app, vcl::SdlWindowSystem& ws, int ms,
               const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline && !done()) {
        vcl::WindowEvent event;
        while (ws.PollEvent(event))
            app.Dispatch(event);
        SDL_Delay(10);
    }
}

std::vector<long> CardinalProperty(Display* display, ::Window window, const char* name) {
    std::vector<long> values;
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0) return values;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

TEST(SdlBackendX11, BorderlessCentredWindowAndABoxThatReturnDismisses) {
    testsupport::XServer server({.width = 1024, .height = 768, .depth = 24, .windowManager = true});
    ASSERT_TRUE(server.ok()) << server.error();
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");

    vcl::SdlWindowSystem ws;
    std::string error;
    ASSERT_TRUE(ws.Init(&error)) << error;
    os::SdlOsServices services;
    vcl::TApplication app(ws);
    services.SetModalHooks([&] { app.BeginModal(); }, [&] { app.EndModal(); });
    int activations = 0, deactivations = 0, minimises = 0;
    vcl::TApplicationEvents events(app);
    events.OnDeactivate = [&](vcl::TObject*) { ++deactivations; };
    events.OnMinimize = [&](vcl::TObject*) { ++minimises; };

    vcl::TForm* form = nullptr;
    app.CreateForm(form, TfrmD3D::Layout()); // the main window's, without its handlers
    ASSERT_NE(form->Handle(), 0u);
    form->OnActivate = [&](vcl::TObject*) { ++activations; };
    form->Show();
    PumpUntil(app, ws, 5000, [&] { return activations > 0; });
    ASSERT_EQ(activations, 1) << "the shown window takes the focus";

    SDL_Window* window = SDL_GetWindowFromID(form->Handle());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    {
        const ::Window xwindow = info.info.x11.window;
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(display, xwindow, &attributes), 0);
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        EXPECT_EQ(attributes.width, 300);
        EXPECT_EQ(attributes.height, 300);
        EXPECT_EQ(x, (1024 - 300) / 2);
        EXPECT_EQ(y, (768 - 300) / 2);
        EXPECT_EQ(CardinalProperty(display, xwindow, "_NET_FRAME_EXTENTS"),
                  (std::vector<long>{0, 0, 0, 0}))
            << "no frame around the window";

        const auto screen = testsupport::CaptureScreen(server.display());
        ASSERT_TRUE(screen.has_value());
        EXPECT_EQ(screen->at(512, 384), 0xF0F0F0u) << "the window shows clBtnFace";
        EXPECT_EQ(screen->at(x - 2, y - 2), screen->at(5, 5)) << "and nothing around it";
    }
    XCloseDisplay(display);

    // Presses Return once the box has the focus; gives up (pressing it anyway) after 10 s.
    const pid_t presser = testsupport::Spawn(
        {"sh", "-c",
         "for i in $(seq 100); do "
         "  [ \"$(xdotool getwindowfocus getwindowname 2>/dev/null)\" = Probe ] && "
         "    exec xdotool key Return; "
         "  sleep 0.1; "
         "done; xdotool key Return; exit 3"},
        {"DISPLAY=" + server.display()}, "/dev/null");
    ASSERT_GT(presser, 0);
    EXPECT_EQ(services.GetSystemMetrics(os::SM_CXSCREEN), 1024);
    EXPECT_EQ(services.GetSystemMetrics(os::SM_CYSCREEN), 768);
    EXPECT_EQ(services.ShowCursor(false), -1);
    EXPECT_EQ(services.MessageBox(form->Handle(), "Press Return", "Probe", os::MB_OK), os::IDOK);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden again after the box";
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(presser, 5000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the box had the focus";

    PumpUntil(app, ws, 700, [] { return false; });
    EXPECT_EQ(deactivations, 0) << "the box's focus is the program's own";
    EXPECT_EQ(minimises, 0);
    EXPECT_FALSE(app.Minimized());
    app.DestroyForms();
}

// A quit signal on the way to the real loop: the main form is closed and destroyed as by
// Escape, whether the loop is busy (an idle handler that wants more) or asleep in the event
// wait, and once SDL has ended the process goes by that signal. In a child process: the
// signals are caught for the whole process.
TEST(SdlBackendX11, AQuitSignalClosesTheMainFormThenEndsTheProcessByIt) {
    testsupport::XServer server({.width = 640, .height = 480, .depth = 24});
    ASSERT_TRUE(server.ok()) << server.error();
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    for (const bool asleep : {false, true}) {
        SCOPED_TRACE(asleep ? "asleep in the event wait" : "busy in idle passes");
        EXPECT_EXIT(
            {
                // As the entry point does: caught first, and ended by after everything went.
                os::CatchQuitSignals();
                {
                    vcl::SdlWindowSystem ws;
                    if (!ws.Init(nullptr)) std::_Exit(2);
                    vcl::TApplication app(ws);
                    vcl::TFormLayout layout;
                    layout.Caption = "frmD3D";
                    vcl::TForm* form = nullptr;
                    app.CreateForm(form, layout);
                    form->OnClose = [](vcl::TObject*, vcl::TCloseAction&) {
                        std::fprintf(stderr, "closed\n");
                    };
                    form->OnDestroy = [](vcl::TObject*) { std::fprintf(stderr, "destroyed\n"); };
                    vcl::TApplicationEvents events(app);
                    int passes = 0;
                    events.OnIdle = [&](vcl::TObject*, bool& done) {
                        if (++passes == 1) {
                            std::thread([] {
                                SDL_Delay(200);
                                kill(getpid(), SIGTERM);
                                SDL_Delay(5000); // the loop did not hear it
                                std::_Exit(4);
                            }).detach();
                        }
                        done = asleep;
                    };
                    app.Run();
                    app.DestroyForms();
                    std::fprintf(stderr, "loop ended\n");
                }
                os::EndByQuitSignal();
                std::_Exit(3);
            },
            ::testing::KilledBySignal(SIGTERM), "closed\ndestroyed\nloop ended");
    }
}

// A window manager that goes takes the windows it framed with it (weston's on Xwayland), and
// what the program still sends to its window then fails: that goes without a word. Any other
// refusal is one line, once however often it comes, and the program goes on; the server going
// ends it with its own line. SDL's error handler, set at SDL_Init, passes the errors on. In a
// child process: the handlers are the process's.
TEST(SdlBackendX11, ErrorsOnAVanishedWindowAreQuietOthersOneLineEach) {
    testsupport::XServer server({.width = 640, .height = 480, .depth = 24});
    ASSERT_TRUE(server.ok()) << server.error();
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    const pid_t xvfb = server.serverPid();
    EXPECT_EXIT(
        {
            vcl::SdlWindowSystem ws;
            if (!ws.Init(nullptr)) std::_Exit(2);
            Display* own = XOpenDisplay(nullptr);
            Display* other = XOpenDisplay(nullptr);
            if (own == nullptr || other == nullptr || !XShmQueryExtension(own)) std::_Exit(3);
            const ::Window root = DefaultRootWindow(own);
            const ::Window window = XCreateSimpleWindow(own, root, 0, 0, 64, 64, 0, 0, 0);
            XMapWindow(own, window);
            XSync(own, False);
            XDestroyWindow(other, window);
            XSync(other, False);

            // The driver's uploads as Mesa's software path makes them, through shared memory.
            XShmSegmentInfo shm{};
            XImage* image =
                XShmCreateImage(own, DefaultVisual(own, 0), 24, ZPixmap, nullptr, &shm, 64, 64);
            if (image == nullptr) std::_Exit(3);
            shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * 64,
                               IPC_CREAT | 0600);
            shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
            shmctl(shm.shmid, IPC_RMID, nullptr);
            if (!XShmAttach(own, &shm)) std::_Exit(3);
            GC gc = XCreateGC(own, root, 0, nullptr);
            for (int frame = 0; frame < 3; ++frame) {
                XShmPutImage(own, window, gc, image, 0, 0, 0, 0, 64, 64, False);
                XChangeProperty(own, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>("x"), 1);
                XSync(own, False);
            }
            // Wider than the image: refused with BadValue, each frame.
            const Pixmap pixmap = XCreatePixmap(own, root, 64, 64, 24);
            for (int frame = 0; frame < 3; ++frame) {
                XShmPutImage(own, pixmap, gc, image, 0, 0, 0, 0, 65, 64, False);
                XSync(own, False);
            }
            // No pixmap has 13 bits.
            XCreatePixmap(own, root, 8, 8, 13);
            XSync(own, False);
            std::fprintf(stderr, "still going\n");
            kill(xvfb, SIGKILL);
            XSync(own, False);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(1),
        "^rosette: the X server refused a request: BadValue \\(integer parameter out of range "
        "for operation\\) in MIT-SHM [0-9]+\\.3\n"
        "rosette: the X server refused a request: BadValue [^\n]* in X_CreatePixmap 53\\.0\n"
        "still going\n"
        "rosette: lost the connection to the X server :[0-9]+\n$");
}

// weston's X window manager takes a full-screen window that is asked to maximise for a maximised
// one (below its panel, cut off at the bottom); a restore maximises while the device's full
// screen is still on. A window manager of the test's own, as far as the program looks: it names
// itself on the root, marks the window as looked after, and counts the requests it is sent.
TEST(SdlBackendX11, AFullScreenWindowIsNotAskedToMaximise) {
    testsupport::XServer server({.width = 640, .height = 480, .depth = 24});
    ASSERT_TRUE(server.ok()) << server.error();
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    Display* wm = XOpenDisplay(server.display().c_str());
    ASSERT_NE(wm, nullptr);
    const ::Window root = DefaultRootWindow(wm);
    const ::Window check = XCreateSimpleWindow(wm, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(wm, "_NET_SUPPORTING_WM_CHECK", False);
    for (const ::Window on : {root, check})
        XChangeProperty(wm, on, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XSelectInput(wm, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(wm, False);

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("frmD3D", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    const ::Window xwindow = info.info.x11.window;
    const Atom wmState = XInternAtom(wm, "WM_STATE", False);
    const long normal[2] = {NormalState, 0};
    XChangeProperty(wm, xwindow, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    const Atom state = XInternAtom(wm, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(wm, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom vertical = XInternAtom(wm, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(wm, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full screen" : "windowed");
        if (full) {
            const unsigned long atoms[1] = {fullScreen};
            XChangeProperty(wm, xwindow, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms), 1);
        } else {
            XDeleteProperty(wm, xwindow, state);
        }
        XSync(wm, False);
        ASSERT_TRUE(sdlx11::Maximize(window));
        sdlx11::Sync(window);
        XSync(wm, False);
        int requests = 0;
        while (XPending(wm) > 0) {
            XEvent event;
            XNextEvent(wm, &event);
            const XClientMessageEvent& m = event.xclient;
            requests += event.type == ClientMessage && m.window == xwindow &&
                        m.message_type == state && m.data.l[0] == 1 &&
                        static_cast<Atom>(m.data.l[1]) == vertical &&
                        static_cast<Atom>(m.data.l[2]) == horizontal;
        }
        EXPECT_EQ(requests, full ? 0 : 1);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    XCloseDisplay(wm);
}

// A screen saver's window too small for the picture stands for a screen of its shape that
// holds it; a window that holds it is the screen itself.
TEST(ScreenSaverWindow, TheScreenItStandsForKeepsItsShapeAndHoldsThePicture) {
    const struct {
        os::ScreenSize window, screen;
    } cases[] = {
        {{393, 220}, {965, 540}},     {{200, 150}, {720, 540}},   {{695, 390}, {963, 540}},
        {{300, 800}, {540, 1440}},    {{540, 540}, {540, 540}},   {{960, 540}, {960, 540}},
        {{1920, 1080}, {1920, 1080}}, {{539, 1000}, {540, 1002}}, {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height));
        EXPECT_EQ(os::SaverScreen(c.window, 540), c.screen);
    }
}

// xscreensaver names each screen's module's screen in $DISPLAY; so does the program for SDL.
TEST(ScreenSaverWindow, TheDisplayNameNamesTheWindowsScreen) {
    const struct {
        const char* name;
        int screen;
        const char* named;
    } cases[] = {
        {":0", 1, ":0.1"},           {":12.0", 1, ":12.1"},
        {":12.1", 0, ":12.0"},       {"localhost:10.0", 2, "localhost:10.2"},
        {"[::1]:5", 1, "[::1]:5.1"}, {"unix:3", 1, "unix:3.1"},
        {"nothing", 1, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sdlx11::DisplayNameForScreen(c.name, c.screen), c.named);
    }
}

} // namespace
