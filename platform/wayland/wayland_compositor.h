// The compositor as a whole: whether it offers a seat, asked before SDL starts, and the end of
// SDL's connection to it.
#pragma once

struct SDL_Window;

namespace wayland {

// Whether the compositor that libwayland finds answers a round trip of our own and lists no
// wl_seat (SDL 2.26's Wayland driver dereferences the missing seat in SDL_Init). False when it
// cannot be reached, or when its connection is a descriptor handed over (WAYLAND_SOCKET), which
// is SDL's to take.
bool SeatMissing();

// SDL turns a compositor that went away into a quit request: if SDL's connection of `window`
// has broken, says so on stderr in one line and ends the process at once with status 1, as the
// program does when the X server goes (_exit: SDL's and the GL driver's exit handlers would use
// the dead connection). Does nothing while the connection is whole, or on other window systems.
void EndIfCompositorLost(SDL_Window* window);

} // namespace wayland
