// The primary output's size as the Wayland compositor has it now. SDL 2.26 takes wl_output's
// mode once, when the output is announced, and keeps reporting it after the output has taken
// another size (a nested compositor's window resized, a monitor switched to another mode); on
// Wayland the screen size and the device's desktop mode come from here instead.
// Apart from the SDL code because it needs libwayland's headers.
#pragma once

struct SDL_Window;

namespace os {

// `display` is a wl_display*. The first output the compositor announces (the one SDL makes
// its first display), in logical pixels (its mode over its scale), read in round trips on an
// event queue of our own, so that SDL's events stay where they are. False when the compositor
// has no output or does not answer.
bool WaylandPrimaryOutputSize(void* display, int* width, int* height);

// The same on the Wayland connection of an SDL window; false where the window is not on Wayland.
bool WaylandPrimaryOutputSize(SDL_Window* window, int* width, int* height);

// Drops what the calls above keep for `display` (a wl_display*); before it is disconnected.
void ForgetWaylandDisplay(void* display);

} // namespace os
