// The primary monitor's size as the X server has it now. SDL reads the desktop's size once, at
// start, and keeps reporting it after the screen has been resized (xrandr, a monitor plugged
// in); the screen size and the device's desktop mode come from here on X11 instead.
// Apart from the SDL code because X11's headers define None, Bool and such.
#pragma once

struct SDL_Window;

namespace os {

// `display` is an Xlib Display*. The primary output's CRTC (the first active one when none is
// primary, as SDL orders its displays), or the root window where RandR is missing. False when
// the server does not answer.
bool X11PrimaryScreenSize(void* display, int* width, int* height);

// The same on the X connection of an SDL window; false where the window is not on X11.
bool X11PrimaryScreenSize(SDL_Window* window, int* width, int* height);

// The size of `window` (an Xlib Window of `display`) as the server has it now; false when it has
// gone or the server does not answer. A window drawn into for another program (a screen
// saver's) is the screen the program has.
bool X11WindowSize(void* display, unsigned long window, int* width, int* height);

// Bits per channel of the default visual of $DISPLAY's default screen when all three are the
// same and it is a true- or direct-colour visual (10 on a 30-bit screen, whose modes SDL leaves
// without a pixel format); 0 otherwise or without a server. Opens a connection of its own.
int X11ScreenChannelBits();

} // namespace os
