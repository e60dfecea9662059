/*
 * Answers questions of size and place by asking the X server afresh on each call, with nothing
 * kept in between. PrimaryMonitor works down a chain: the monitor list, then a CRTC through
 * RandrSize, then the root window's own size. MonitorOfWindow uses the same list but has no
 * fallback. Requests that may name something already gone run under an X11ErrorTrap, which is
 * asked before their result is believed. ScreenChannelBits stands apart, on a connection it opens
 * and closes itself.
 */
#include "platform/x11/x11_screen.h"

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace x11 {

namespace {

// The size of `crtc` when it shows something.
bool CrtcSize(Display* dpy, XRRScreenResources* resources, RRCrtc crtc, int* width, int* height) {
    // An output that drives nothing has CRTC 0, which must not be sent to the server as an id.
    if (crtc == 0) return false;
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, resources, crtc);
    // A CRTC that is switched off still answers, but with mode 0. The out values are then left
    // alone, so the caller can try the next one.
    const bool active = info != nullptr && info->mode != 0 && info->width > 0 && info->height > 0;
    if (active) {
        *width = static_cast<int>(info->width);
        *height = static_cast<int>(info->height);
    }
    if (info != nullptr) XRRFreeCrtcInfo(info);
    return active;
}

bool RandrSize(Display* dpy, Window root, int* width, int* height) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Both XRRGetScreenResourcesCurrent and XRRGetOutputPrimary came with RandR 1.3.
    if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
        major < 1 || (major == 1 && minor < 3))
        return false;
    // The configuration as it is, without asking the outputs to be probed again.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
    if (resources == nullptr) return false;
    bool found = false;
    const RROutput primary = XRRGetOutputPrimary(dpy, root);
    XRROutputInfo* output = primary != 0 ? XRRGetOutputInfo(dpy, resources, primary) : nullptr;
    if (output != nullptr) {
        found = CrtcSize(dpy, resources, output->crtc, width, height);
        XRRFreeOutputInfo(output);
    }
    // Runs only if the primary output gave no size, and stops at the first active CRTC in the
    // server's order.
    for (int i = 0; !found && i < resources->ncrtc; ++i)
        found = CrtcSize(dpy, resources, resources->crtcs[i], width, height);
    XRRFreeScreenResources(resources);
    return found;
}

} // namespace

bool PrimaryMonitor(Display* dpy, Monitor* monitor) {
    if (dpy == nullptr) return false;
    const Window root = DefaultRootWindow(dpy);
    Window ignored = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // Read before anything else because it is the fallback for every failure below; without it
    // there is no answer at all.
    if (XGetGeometry(dpy, root, &ignored, &x, &y, &w, &h, &border, &depth) == 0) return false;
    // A CRTC can go between listing and asking (a monitor unplugged meanwhile); the answer is
    // then the root window's size.
    bool found = false;
    {
        x11::X11ErrorTrap trap(dpy);
        // RandR 1.5's monitors first: several of them may share one CRTC's framebuffer.
        const std::vector<Monitor> monitors = ListMonitors(dpy);
        int width = 0, height = 0;
        if (const Monitor* chosen = ChooseMonitor(monitors)) {
            *monitor = *chosen;
            found = true;
        } else if (RandrSize(dpy, root, &width, &height)) {
            *monitor = {0, 0, width, height, true};
            found = true;
        }
        // Asked while the trap still stands. An error in any request above discards even a monitor
        // already written, and the root's size replaces it.
        found = found && !trap.Failed();
    }
    if (!found) *monitor = {0, 0, static_cast<int>(w), static_cast<int>(h), true};
    return true;
}

bool MonitorOfWindow(Display* dpy, unsigned long window, Monitor* monitor) {
    if (dpy == nullptr || window == 0) return false;
    x11::X11ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    // IsViewable also needs every ancestor mapped, so a window inside an unmapped frame is turned
    // down too.
    if (XGetWindowAttributes(dpy, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, perhaps a window manager's frame, so
    // the centre is translated to root coordinates, the ones monitors use.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    const std::vector<Monitor> monitors = ListMonitors(dpy);
    if (trap.Failed()) return false;
    // Right and bottom edges are exclusive: with two 1920-wide monitors side by side, x = 1920
    // belongs to the second. Where monitors overlap, the first listed wins.
    for (const Monitor& m : monitors)
        if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height) {
            *monitor = m;
            return true;
        }
    return false;
}

bool PrimaryScreenSize(Display* dpy, int* width, int* height) {
    Monitor monitor;
    if (!PrimaryMonitor(dpy, &monitor)) return false;
    *width = monitor.width;
    *height = monitor.height;
    return true;
}

bool WindowSize(Display* dpy, unsigned long window, int* width, int* height) {
    if (dpy == nullptr || window == 0) return false;
    // A window that went is an answer, not a fault.
    x11::X11ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    const bool answered = XGetWindowAttributes(dpy, window, &attributes) != 0;
    if (trap.Failed() || !answered || attributes.width <= 0 || attributes.height <= 0) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

int ScreenChannelBits() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return 0;
    const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    int bits = 0;
    if (visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor)) {
        // The set bits of a mask are the channel's width: 0xFF0000 gives 8. Masks 0xF800, 0x07E0
        // and 0x001F give 5, 6 and 5, so the result stays 0.
        const int red = __builtin_popcountl(visual->red_mask);
        if (red == __builtin_popcountl(visual->green_mask) &&
            red == __builtin_popcountl(visual->blue_mask))
            bits = red;
    }
    // The visual belongs to the connection and must not be read after this.
    XCloseDisplay(dpy);
    return bits;
}

} // namespace x11
