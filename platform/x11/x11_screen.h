// The primary monitor's place and size as the X server has it now. SDL reads the desktop's size
// once, at start, and keeps reporting it after the screen has been resized (xrandr, a monitor
// plugged in); the screen size and the device's desktop mode come from here on X11 instead.
#pragma once

// Xlib's Display, declared there.
#include "platform/x11/x11_monitors.h"

namespace x11 {

// The primary RandR 1.5 monitor (the first where none is primary: a desktop that spans its
// screen over several describes them so); before RandR 1.5 the primary output's CRTC (the first
// active one when none is primary, as SDL orders its displays); the root window where RandR is
// missing. False when the server does not answer.
bool PrimaryMonitor(Display* display, Monitor* monitor);

// The RandR 1.5 monitor that holds the centre of `window` (an Xlib Window of `display`) while it
// is mapped; false where it is not, none holds it, or the server has no RandR 1.5.
bool MonitorOfWindow(Display* display, unsigned long window, Monitor* monitor);

// That monitor's size.
bool PrimaryScreenSize(Display* display, int* width, int* height);

// The size of `window` (an Xlib Window of `display`) as the server has it now; false when it has
// gone or the server does not answer. A window drawn into for another program (a screen
// saver's) is the screen the program has.
bool WindowSize(Display* display, unsigned long window, int* width, int* height);

// Bits per channel of the default visual of $DISPLAY's default screen when all three are the
// same and it is a true- or direct-colour visual (10 on a 30-bit screen, whose modes SDL leaves
// without a pixel format); 0 otherwise or without a server. Opens a connection of its own.
int ScreenChannelBits();

} // namespace x11
