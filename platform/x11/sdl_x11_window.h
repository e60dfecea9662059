// Window states of SDL's X11 windows set straight through Xlib: full screen, maximised, iconic,
// mapped and active. SDL 2.26 follows each such change by waiting for the server or the window
// manager to confirm it (up to 100 ms in 10 ms sleeps, or until the MapNotify); nothing in the
// program reads those confirmations, and what the window manager makes of a request reaches the
// program as events anyway. Every call does nothing and returns false unless SDL drives the
// window through its x11 video driver; the caller then takes SDL's own way.
#pragma once

#include <SDL.h>

#include "platform/x11/x11_screen.h"

namespace sdlx11 {

// Whether the calls below act on `window`.
bool IsX11Window(SDL_Window* window);

// The window's own background pixel, which the X server paints wherever the window is exposed;
// full screen makes it black (the device's frames cover the window, and a grey screen before the
// first frame would flash), its end puts it back.
bool SetBackground(SDL_Window* window, unsigned long pixel);

// Full screen on: the window is marked _NET_WM_STATE_FULLSCREEN (by the property while it is
// unmapped or no window manager runs, by asking the window manager otherwise) and covers
// `bounds`, which without a window manager nobody else would make it do. A window that covers
// one monitor of several is a borderless window at `bounds`, asked full screen once mapped
// (FullScreenOnItsMonitor); once the window manager takes it, one that takes
// _NET_WM_FULLSCREEN_MONITORS keeps it full screen on the primary monitor, and places it; any
// other has it out of full screen at `bounds` (it would keep a full-screen window where it
// is). Off: the mark goes and the window is put at `bounds`, or left where it is without them.
bool SetFullScreen(SDL_Window* window, bool fullScreen, const SDL_Rect* bounds);

// Maximised, marked or asked for as above; left alone while the window is full screen.
bool Maximize(SDL_Window* window);

// Asks the window manager to iconify the window; without one nothing happens.
bool Iconify(SDL_Window* window);

// Maps and raises the window (back from iconic, where it was) and asks for the focus: from the
// window manager, or straight from the server where there is none.
bool MapAndActivate(SDL_Window* window);

// The primary monitor's size as the server of the window's connection has it now
// (platform/x11/x11_screen.h).
bool PrimaryScreenSize(SDL_Window* window, int* width, int* height);
// Its place and size. A window that covers one monitor of several (SetFullScreen) is asked
// about: the monitor that holds it, where the window manager put it, until another monitor is
// made primary; then the new primary one, where the window's next full screen puts it.
bool PrimaryMonitor(SDL_Window* window, x11::Monitor* monitor);

// Whether the window covers one monitor of several, as SetFullScreen made it.
bool CoversOneMonitor(SDL_Window* window);

// The size of the monitor that holds the window covering one monitor (PrimaryScreenSize of
// it); false where no window does. Asked of that window whatever has the keyboard focus: SDL's
// focus runs ahead of the events still to be handled, and a size read of the focused window
// could differ from the one a display change was measured by.
bool CoveredMonitorSize(int* width, int* height);

// After the map of such a window: full screen asked of the window manager, which fills the
// primary monitor where it takes _NET_WM_FULLSCREEN_MONITORS (named to it by its Xinerama
// number), else the monitor that holds the window (the one it was put on, or the one a
// compositor's X window manager chose). False, doing nothing, for any other window.
bool FullScreenOnItsMonitor(SDL_Window* window);

// Waits until the server has handled every request so far and sent what they caused: the one
// round trip here, for a caller that must see the events already on their way.
bool Sync(SDL_Window* window);

} // namespace sdlx11
