// The monitors of an X screen as RandR 1.5 lists them: a desktop that spans one framebuffer over
// several monitors (or `xrandr --setmonitor`) describes each there, while SDL 2.26 sees one
// display of the whole screen. The program takes the primary monitor, else the first.
#pragma once

#include <vector>

// Xlib's own declaration; its header is not needed here.
typedef struct _XDisplay Display;

namespace x11 {

// A rectangle of the root window.
struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
    bool primary = false;
    // Its place in the server's list of monitors, empty ones counted.
    int index = 0;
};

// The primary one, else the first; null for none.
const Monitor* ChooseMonitor(const std::vector<Monitor>& monitors);

// The number _NET_WM_FULLSCREEN_MONITORS names the chosen monitor by: the EWMH counts Xinerama
// screens, and an X server with RandR 1.5 lists those as it lists its monitors, in the same
// order (the primary first). -1 for none.
int XineramaIndex(const std::vector<Monitor>& monitors);

// The active monitors of the display's default screen. Empty where the server has no RandR
// 1.5. Errors are the caller's to trap (X11ErrorTrap).
std::vector<Monitor> ListMonitors(Display* display);

} // namespace x11
