/*
 * Reads the server's monitor list over RandR and picks one entry; the pick points into the
 * caller's vector, so it holds only while that vector lives unchanged.
 */
#include "platform/x11/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace x11 {

const Monitor* ChooseMonitor(const std::vector<Monitor>& monitors) {
    for (const Monitor& monitor : monitors)
        if (monitor.primary) return &monitor;
    return monitors.empty() ? nullptr : &monitors.front();
}

int XineramaIndex(const std::vector<Monitor>& monitors) {
    const Monitor* chosen = ChooseMonitor(monitors);
    return chosen != nullptr ? chosen->index : -1;
}

std::vector<Monitor> ListMonitors(Display* dpy) {
    std::vector<Monitor> list;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Version is compared as a pair: 1.4 ends here with an empty list, 1.5 and 2.0 go on.
    if (dpy == nullptr || !XRRQueryExtension(dpy, &eventBase, &errorBase) ||
        !XRRQueryVersion(dpy, &major, &minor) || major < 1 || (major == 1 && minor < 5))
        return list;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width <= 0 || m.height <= 0) continue;
        // The index is i, not the place in `list`: with entry 0 skipped, entry 1 is stored first
        // but keeps index 1.
        list.push_back({m.x, m.y, m.width, m.height, m.primary != 0, i});
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    return list;
}

} // namespace x11
