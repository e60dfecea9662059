#include "platform/x11/sdl_x11_window.h"

#include "platform/sdl_native.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace sdlx11 {

namespace {

constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;
// SDL keeps it with the window; the pixel + 1, so that 0 says none was set.
constexpr const char* kBackgroundKey = "sdlx11.background";
// Set while the window covers one monitor of several as its full screen.
constexpr const char* kMonitorKey = "sdlx11.monitor";
// The window that does so, by its id (0 for none): the device's screen size is read of it.
Uint32 g_monitorWindow = 0;
// The primary monitor when that window was last put on the primary one: it stays where the
// window manager keeps it until another monitor is primary, and goes there next.
x11::Monitor g_placedFor;

bool SamePlace(const x11::Monitor& a, const x11::Monitor& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// An EWMH window manager: the root names a check window that names itself.
bool WindowManagerRunning(Display* display) {
    const Atom check = Intern(display, "_NET_SUPPORTING_WM_CHECK");
    const auto read = [&](::Window from) -> ::Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window named = 0;
        if (XGetWindowProperty(display, from, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
            named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return named;
    };
    // The check window may be gone with its manager: the answer is then "none", and the
    // BadWindow goes quietly through the process's handler (x11_display_loss.h) without the
    // round trips of a trap, on a path every focus change takes.
    const ::Window named = read(DefaultRootWindow(display));
    return named != 0 && read(named) == named;
}

// Sent as a window manager expects a client's requests about its own window.
void AskWindowManager(const platform::X11Handles& n, Atom message,
                      std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = n.window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    long* slot = event.xclient.data.l;
    for (const long value : data)
        *slot++ = value;
    XSendEvent(n.display, DefaultRootWindow(n.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// An ATOM[] property of `window` (at most `most` of them); empty where it has none.
std::vector<Atom> ReadAtoms(Display* display, Window window, const char* property, long most) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> list;
    if (XGetWindowProperty(display, window, Intern(display, property), 0, most, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        list.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return list;
}

// Whether the window manager lists `hint` among those it supports.
bool WindowManagerSupports(Display* display, Atom hint) {
    const std::vector<Atom> supported =
        ReadAtoms(display, DefaultRootWindow(display), "_NET_SUPPORTED", 4096);
    return std::find(supported.begin(), supported.end(), hint) != supported.end();
}

// The Xinerama number of the primary monitor where the window manager takes
// _NET_WM_FULLSCREEN_MONITORS; -1 where it does not, or the server has no RandR 1.5 monitors.
int HintedMonitor(Display* display) {
    if (!WindowManagerSupports(display, Intern(display, "_NET_WM_FULLSCREEN_MONITORS"))) return -1;
    // Monitors can go while they are listed.
    x11::X11ErrorTrap trap(display);
    const int index = x11::XineramaIndex(x11::ListMonitors(display));
    return trap.Failed() ? -1 : index;
}

// The monitor a full-screen window covers, whichever holds the window; the window manager keeps
// it, and moves a full-screen window there at once.
void NameMonitor(const platform::X11Handles& n, long index) {
    AskWindowManager(n, Intern(n.display, "_NET_WM_FULLSCREEN_MONITORS"),
                     {index, index, index, index, kSourceApplication});
}

// The window's _NET_WM_STATE property: the window manager's record once it looks after the
// window, the program's own before.
std::vector<Atom> ReadState(const platform::X11Handles& n) {
    return ReadAtoms(n.display, n.window, "_NET_WM_STATE", 64);
}

// The _NET_WM_STATE property with `atoms` added or taken out, for a window the window
// manager does not look after (yet).
void EditState(const platform::X11Handles& n, bool add, std::initializer_list<Atom> atoms) {
    const Atom state = Intern(n.display, "_NET_WM_STATE");
    std::vector<Atom> list = ReadState(n);
    for (const Atom atom : atoms) {
        std::erase(list, atom);
        if (add) list.push_back(atom);
    }
    if (list.empty()) {
        XDeleteProperty(n.display, n.window, state);
        return;
    }
    std::vector<unsigned long> values(list.begin(), list.end());
    XChangeProperty(n.display, n.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

// Whether a window manager looks after the window: it gives every window it manages a WM_STATE
// (normal or iconic), and owns its _NET_WM_STATE from then on.
bool Managed(const platform::X11Handles& n) {
    if (!WindowManagerRunning(n.display)) return false;
    const Atom wmState = Intern(n.display, "WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool managed = false;
    if (XGetWindowProperty(n.display, n.window, wmState, 0, 1, False, wmState, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        managed = *reinterpret_cast<unsigned long*>(data) != WithdrawnState;
    if (data != nullptr) XFree(data);
    return managed;
}

// Through the window manager when it looks after the window, by the property otherwise.
void SetState(const platform::X11Handles& n, bool managed, bool add, Atom first, Atom second) {
    if (managed) {
        AskWindowManager(n, Intern(n.display, "_NET_WM_STATE"),
                         {add ? kStateAdd : kStateRemove, static_cast<long>(first),
                          static_cast<long>(second), kSourceApplication});
    } else if (second != 0) {
        EditState(n, add, {first, second});
    } else {
        EditState(n, add, {first});
    }
}

// Up to 100 ms, looking every millisecond.
void WaitForSize(const platform::X11Handles& n, int width, int height) {
    for (int i = 0; i < 100; ++i) {
        XSync(n.display, False);
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(n.display, n.window, &root, &x, &y, &w, &h, &border, &depth) == 0 ||
            (static_cast<int>(w) == width && static_cast<int>(h) == height))
            return;
        SDL_Delay(1);
    }
}

// Whether `area` covers the whole root window of the window's screen.
bool CoversScreen(const platform::X11Handles& n, const SDL_Rect& area) {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(n.display, DefaultRootWindow(n.display), &root, &x, &y, &w, &h, &border,
                     &depth) == 0)
        return true;
    return area.x <= 0 && area.y <= 0 && area.x + area.w >= static_cast<int>(w) &&
           area.y + area.h >= static_cast<int>(h);
}

// Black in the window's own colormap: the frames start from it. No background at all would
// leave nothing painted at the map, and wlroots' Xwayland then never gets a buffer for the
// window and never shows it.
unsigned long BlackIn(Display* display, const XWindowAttributes& attributes) {
    XColor black{};
    black.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, attributes.colormap, &black) != 0) return black.pixel;
    return BlackPixel(display, XScreenNumberOfScreen(attributes.screen));
}

} // namespace

bool IsX11Window(SDL_Window* window) {
    platform::X11Handles n;
    return platform::LookUpX11(window, &n);
}

bool SetBackground(SDL_Window* window, unsigned long pixel) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    SDL_SetWindowData(window, kBackgroundKey, reinterpret_cast<void*>(pixel + 1));
    XSetWindowBackground(n.display, n.window, pixel);
    XClearWindow(n.display, n.window);
    XFlush(n.display);
    return true;
}

bool SetFullScreen(SDL_Window* window, bool fullScreen, const SDL_Rect* bounds) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(n.display, n.window, &attributes) == 0) return false;
    if (fullScreen) {
        XSetWindowBackground(n.display, n.window, BlackIn(n.display, attributes));
    } else if (void* background = SDL_GetWindowData(window, kBackgroundKey)) {
        XSetWindowBackground(n.display, n.window, reinterpret_cast<unsigned long>(background) - 1);
    }
    // SDL makes a window that is not resizable with its size as both least and most; window
    // managers keep to that also for full screen. Full screen takes the limits away, its end
    // puts them back at the size the window is given.
    // One monitor of several: window managers fill the monitor they choose with a window marked
    // full screen before the map (openbox: the other one, in every run), and those that take
    // _NET_WM_FULLSCREEN_MONITORS (icewm) take it only for a window they look after. A
    // borderless window at the monitor's place and size is where it should be without one;
    // once mapped there, the window manager is asked for full screen (FullScreenOnItsMonitor),
    // on the primary monitor where it takes the hint, else on the monitor that holds the window.
    const bool oneMonitor = fullScreen && bounds != nullptr && !CoversScreen(n, *bounds);
    x11::Monitor primary;
    const bool listed = oneMonitor && x11::PrimaryMonitor(n.display, &primary);
    // Covering one already, and put on another primary monitor than the last time.
    const bool moved = listed && CoversOneMonitor(window) && !SamePlace(primary, g_placedFor);
    if (listed) g_placedFor = primary;
    SDL_SetWindowData(window, kMonitorKey, oneMonitor ? window : nullptr);
    if (oneMonitor)
        g_monitorWindow = SDL_GetWindowID(window);
    else if (g_monitorWindow == SDL_GetWindowID(window))
        g_monitorWindow = 0;
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints != nullptr && oneMonitor) {
        XGetWMNormalHints(n.display, n.window, hints, &supplied);
        hints->flags = (hints->flags & ~(PMinSize | PMaxSize)) | USPosition | USSize;
        hints->x = bounds->x;
        hints->y = bounds->y;
        hints->width = bounds->w;
        hints->height = bounds->h;
        XSetWMNormalHints(n.display, n.window, hints);
    } else if (hints != nullptr && XGetWMNormalHints(n.display, n.window, hints, &supplied) != 0 &&
               (fullScreen ? (hints->flags & (PMinSize | PMaxSize)) != 0 : bounds != nullptr)) {
        if (fullScreen) {
            hints->flags &= ~(PMinSize | PMaxSize);
        } else if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE)) {
            hints->flags |= PMinSize | PMaxSize;
            hints->min_width = hints->max_width = bounds->w;
            hints->min_height = hints->max_height = bounds->h;
        }
        XSetWMNormalHints(n.display, n.window, hints);
    }
    if (hints != nullptr) XFree(hints);
    const bool managed = Managed(n);
    // A window manager that takes _NET_WM_FULLSCREEN_MONITORS keeps the window full screen on
    // the primary monitor, where it puts it itself: a restore leaves it so, where taking full
    // screen away would leave it inside the window manager's panels. Any other is left the
    // window at `bounds`, out of full screen: it keeps a full-screen window where it is.
    const int hinted = oneMonitor && managed ? HintedMonitor(n.display) : -1;
    const bool named = hinted >= 0;
    const Atom fullScreenState = Intern(n.display, "_NET_WM_STATE_FULLSCREEN");
    // icewm takes monitors named as they were as nothing new, though they now lie elsewhere
    // (the primary one is listed first): for a new primary monitor the window leaves full
    // screen and takes it again around the request, iconic or not, and icewm places it anew.
    if (named && moved) SetState(n, true, false, fullScreenState, 0);
    if (named) NameMonitor(n, hinted);
    SetState(n, managed, fullScreen && (!oneMonitor || named), fullScreenState, 0);
    if (bounds != nullptr && !named) {
        XMoveResizeWindow(n.display, n.window, bounds->x, bounds->y,
                          static_cast<unsigned>(bounds->w), static_cast<unsigned>(bounds->h));
        // A window manager gets the request of a window it does not look after yet and passes
        // it on when it comes to it. The GL context made next takes its buffers' size from the
        // window, and a first frame drawn at another size would be copied out of bounds: this
        // one confirmation is needed, usually there after the round trip.
        if (fullScreen && !managed && WindowManagerRunning(n.display))
            WaitForSize(n, bounds->w, bounds->h);
        // Without a window manager the server resizes the window at once, and SDL learns of
        // it from the ConfigureNotify only: taken in now, so that SDL's size is the driver's
        // for the device made next (its copies are kept inside SDL's size; beyond the driver's
        // buffer they are an X error, as when the screen shrank under a larger window).
        if (!WindowManagerRunning(n.display)) {
            XSync(n.display, False);
            SDL_PumpEvents();
        }
    }
    // A DirectColor window shows its own ramp only while its colormap is installed, which no
    // window manager does for a window without a frame's focus rules.
    if (attributes.visual != nullptr && attributes.visual->c_class == DirectColor) {
        if (fullScreen)
            XInstallColormap(n.display, attributes.colormap);
        else
            XUninstallColormap(n.display, attributes.colormap);
    }
    XFlush(n.display);
    return true;
}

bool Maximize(SDL_Window* window) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    // Full screen covers all that maximising would. weston's X window manager hands a window
    // that is full screen and asked to maximise to its shell as maximised: it then sits below
    // the panel with its bottom cut off (a restore maximises before the next device, while the
    // window is still full screen).
    const std::vector<Atom> state = ReadState(n);
    if (SDL_GetWindowData(window, kMonitorKey) == nullptr &&
        std::find(state.begin(), state.end(), Intern(n.display, "_NET_WM_STATE_FULLSCREEN")) ==
            state.end())
        SetState(n, Managed(n), true, Intern(n.display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                 Intern(n.display, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    XFlush(n.display);
    return true;
}

bool Iconify(SDL_Window* window) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    XIconifyWindow(n.display, n.window, DefaultScreen(n.display));
    XFlush(n.display);
    return true;
}

bool MapAndActivate(SDL_Window* window) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    XMapRaised(n.display, n.window);
    if (WindowManagerRunning(n.display)) {
        AskWindowManager(n, Intern(n.display, "_NET_ACTIVE_WINDOW"),
                         {kSourceApplication, CurrentTime, 0});
    } else {
        // Nobody else gives the focus; the map ahead of it is done by the time it is handled.
        XSetInputFocus(n.display, n.window, RevertToParent, CurrentTime);
    }
    XFlush(n.display);
    return true;
}

bool PrimaryMonitor(SDL_Window* window, x11::Monitor* monitor) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    if (!x11::PrimaryMonitor(n.display, monitor)) return false;
    // A compositor's X window manager puts a window on the output it chooses (the focused
    // one), whatever place it asked for: the window stays there until another monitor is made
    // primary.
    x11::Monitor holding;
    if (CoversOneMonitor(window) && SamePlace(*monitor, g_placedFor) &&
        x11::MonitorOfWindow(n.display, n.window, &holding))
        *monitor = holding;
    return true;
}

bool PrimaryScreenSize(SDL_Window* window, int* width, int* height) {
    x11::Monitor monitor;
    if (!PrimaryMonitor(window, &monitor)) return false;
    *width = monitor.width;
    *height = monitor.height;
    return true;
}

bool CoveredMonitorSize(int* width, int* height) {
    SDL_Window* window = g_monitorWindow != 0 ? SDL_GetWindowFromID(g_monitorWindow) : nullptr;
    return window != nullptr && CoversOneMonitor(window) &&
           PrimaryScreenSize(window, width, height);
}

bool FullScreenOnItsMonitor(SDL_Window* window) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n) || SDL_GetWindowData(window, kMonitorKey) == nullptr)
        return false;
    if (Managed(n)) {
        // Named first, so that the window never covers another monitor on its way.
        if (const int hinted = HintedMonitor(n.display); hinted >= 0) NameMonitor(n, hinted);
        SetState(n, true, true, Intern(n.display, "_NET_WM_STATE_FULLSCREEN"), 0);
        XFlush(n.display);
    }
    return true;
}

bool CoversOneMonitor(SDL_Window* window) {
    return SDL_GetWindowData(window, kMonitorKey) != nullptr;
}

bool Sync(SDL_Window* window) {
    platform::X11Handles n;
    if (!platform::LookUpX11(window, &n)) return false;
    XSync(n.display, False);
    return true;
}

} // namespace sdlx11
