#include "platform/x11/foreign_window.h"

#include "platform/sdl_native.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_screen.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sdlx11 {

namespace {

// SDL keeps them with the window: the parent's id; whether the window is covered whole, and
// whether it could not be seen when last asked (null or not).
constexpr const char* kParentKey = "sdlx11.foreign-parent";
constexpr const char* kObscuredKey = "sdlx11.foreign-obscured";
constexpr const char* kConcealedKey = "sdlx11.foreign-concealed";

void* Flag(bool set) {
    return set ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr;
}

// Structure events of `window` added to what the connection already asks of it; false when it
// has none to give (it went).
bool FollowStructure(Display* display, ::Window window, XWindowAttributes* attributes) {
    if (XGetWindowAttributes(display, window, attributes) == 0) return false;
    XSelectInput(display, window, attributes->your_event_mask | StructureNotifyMask);
    return true;
}

std::string Hex(unsigned long id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// SDL hands every X event to its watchers as a window-manager event once those are enabled,
// also the ones of windows it does not know, as the parent is to it.
int SDLCALL FollowParent(void* userdata, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr ||
        event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    SDL_Window* window =
        SDL_GetWindowFromID(static_cast<Uint32>(reinterpret_cast<uintptr_t>(userdata)));
    platform::X11Handles child;
    if (x.type != ConfigureNotify || !platform::LookUpX11(window, &child)) return 0;
    const auto parent =
        static_cast<::Window>(reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, kParentKey)));
    if (x.xconfigure.window != parent) return 0;
    XResizeWindow(child.display, child.window, static_cast<unsigned>(x.xconfigure.width),
                  static_cast<unsigned>(x.xconfigure.height));
    XFlush(child.display);
    return 0;
}

} // namespace

ForeignWindowCheck CheckForeignWindow(std::uint32_t id, ForeignWindow* found, std::string* error) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        *error = std::string("cannot reach the X server '") + (name != nullptr ? name : "") +
                 "' to draw into its windows";
        return ForeignWindowCheck::kNoDisplay;
    }
    const ::Window window = id != 0 ? id : DefaultRootWindow(display);
    XWindowAttributes attributes{};
    bool exists = false;
    {
        // A bad id is an X error, which is caught here, not fatal.
        x11::X11ErrorTrap trap(display);
        exists = XGetWindowAttributes(display, window, &attributes) != 0 && !trap.Failed() &&
                 attributes.width > 0 && attributes.height > 0;
    }
    if (exists) {
        found->id = static_cast<std::uint32_t>(window);
        found->screen = XScreenNumberOfScreen(attributes.screen);
        found->screens = ScreenCount(display);
    }
    XCloseDisplay(display);
    if (!exists) {
        *error = "no window " + Hex(window) + " on the X server";
        return ForeignWindowCheck::kNoWindow;
    }
    if (attributes.c_class == InputOnly) {
        *error = "cannot draw into the window " + Hex(window) + ": it is an input-only window";
        return ForeignWindowCheck::kUnusable;
    }
    return ForeignWindowCheck::kFound;
}

std::string DisplayNameForScreen(const std::string& display, int screen) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    const std::size_t dot = display.find('.', colon);
    return display.substr(0, dot) + "." + std::to_string(screen);
}

void UseScreenOf(const ForeignWindow& window) {
    if (window.screens <= 1) return;
    const char* display = XDisplayName(nullptr);
    if (display == nullptr || *display == '\0') return;
    setenv("DISPLAY", DisplayNameForScreen(display, window.screen).c_str(), 1);
    // Without RandR SDL lists the default screen only.
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

bool PlaceInForeignWindow(SDL_Window* window, std::uint32_t parent) {
    platform::X11Handles child;
    int width = 0, height = 0;
    if (!platform::LookUpX11(window, &child) ||
        !x11::WindowSize(child.display, parent, &width, &height)) {
        std::fprintf(stderr, "rosette: cannot draw into the window %s: it went away\n",
                     Hex(parent).c_str());
        return false;
    }
    SDL_SetWindowData(window, kParentKey, reinterpret_cast<void*>(uintptr_t{parent}));
    // Only what follows the window and whether it can be seen: keys and pointer go past it to
    // the parent's owner.
    XSelectInput(child.display, child.window,
                 StructureNotifyMask | ExposureMask | VisibilityChangeMask);
    XWindowAttributes attributes{};
    const bool onRoot =
        XGetWindowAttributes(child.display, parent, &attributes) != 0 && attributes.root == parent;
    // On the root window it is a top-level window, which a window manager would frame, place
    // and give the focus: it is not one of the manager's.
    if (onRoot) {
        XSetWindowAttributes unmanaged{};
        unmanaged.override_redirect = True;
        XChangeWindowAttributes(child.display, child.window, CWOverrideRedirect, &unmanaged);
    }
    // Refused, the window stays SDL's, unmapped: it is never shown as a window of its own.
    ::Window root = 0, placedIn = 0, *children = nullptr;
    unsigned count = 0;
    bool refused = false;
    {
        x11::X11ErrorTrap trap(child.display);
        XReparentWindow(child.display, child.window, parent, 0, 0);
        XResizeWindow(child.display, child.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        refused = trap.Failed();
    }
    if (!refused &&
        XQueryTree(child.display, child.window, &root, &placedIn, &children, &count) != 0 &&
        children != nullptr)
        XFree(children);
    if (refused || placedIn != parent) {
        std::fprintf(stderr,
                     "rosette: cannot draw into the window %s: the X server refused it "
                     "as the program's window's parent\n",
                     Hex(parent).c_str());
        return false;
    }
    // Added to what SDL's connection already listens to on the parent and the windows above it
    // (on the root window, its own property changes): their sizes, ends and mapping. Structure
    // events are anybody's to ask for; button presses would not be (a second client asking for
    // them on a window is refused). A settings dialog hides its preview by unmapping its own
    // window, above the parent, which tells the parent nothing.
    for (::Window above = parent; above != 0 && above != attributes.root;) {
        XWindowAttributes aboveAttributes{};
        ::Window aboveRoot = 0, next = 0, *belowAbove = nullptr;
        unsigned belowCount = 0;
        if (!FollowStructure(child.display, above, &aboveAttributes) ||
            XQueryTree(child.display, above, &aboveRoot, &next, &belowAbove, &belowCount) == 0)
            break;
        if (belowAbove != nullptr) XFree(belowAbove);
        above = next;
    }
    if (onRoot) FollowStructure(child.display, parent, &attributes);
    XFlush(child.display);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(&FollowParent,
                      reinterpret_cast<void*>(static_cast<uintptr_t>(SDL_GetWindowID(window))));
    return true;
}

bool InForeignWindow(SDL_Window* window) {
    return window != nullptr && SDL_GetWindowData(window, kParentKey) != nullptr;
}

bool ForeignWindowSize(SDL_Window* window, int* width, int* height) {
    platform::X11Handles child;
    if (!InForeignWindow(window) || !platform::LookUpX11(window, &child)) return false;
    const auto parent =
        static_cast<::Window>(reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, kParentKey)));
    return x11::WindowSize(child.display, parent, width, height);
}

bool ShowInForeignWindow(SDL_Window* window) {
    platform::X11Handles child;
    if (!InForeignWindow(window) || !platform::LookUpX11(window, &child)) return false;
    XMapWindow(child.display, child.window);
    // Drawn on the root window, the picture stays below the other programs' windows, as the
    // root window's own would.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(child.display, child.window, &attributes) != 0 &&
        attributes.override_redirect == True)
        XLowerWindow(child.display, child.window);
    XFlush(child.display);
    return true;
}

bool ForeignWindowWent(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11 || !InForeignWindow(window))
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    const auto parent =
        static_cast<::Window>(reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, kParentKey)));
    return x.type == DestroyNotify && x.xdestroywindow.window == parent;
}

ForeignView ForeignWindowView(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11 || !InForeignWindow(window))
        return ForeignView::kUnchanged;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    platform::X11Handles child;
    if (!platform::LookUpX11(window, &child)) return ForeignView::kUnchanged;
    if (x.type == VisibilityNotify && x.xvisibility.window == child.window)
        SDL_SetWindowData(window, kObscuredKey,
                          Flag(x.xvisibility.state == VisibilityFullyObscured));
    else if (x.type != MapNotify && x.type != UnmapNotify)
        return ForeignView::kUnchanged;
    // Mapping anywhere above changes whether the window is viewable, which the server tells of
    // only when it becomes viewable: asked of the server again.
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(child.display, child.window, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
    const bool concealed = !viewable || SDL_GetWindowData(window, kObscuredKey) != nullptr;
    if (concealed == (SDL_GetWindowData(window, kConcealedKey) != nullptr))
        return ForeignView::kUnchanged;
    SDL_SetWindowData(window, kConcealedKey, Flag(concealed));
    return concealed ? ForeignView::kConcealed : ForeignView::kRevealed;
}

void LeaveForeignWindow(SDL_Window* window) {
    platform::X11Handles child;
    if (!InForeignWindow(window) || !platform::LookUpX11(window, &child)) return;
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = child.display;
    unmapped.xunmap.event = child.window;
    unmapped.xunmap.window = child.window;
    XPutBackEvent(child.display, &unmapped);
    SDL_PumpEvents();
}

} // namespace sdlx11
