// What the SDL backend does with libwayland itself, apart from the rest because it needs
// libwayland's headers.
// - The background of a window: a compositor maps a surface only once it has content, and only
//   a mapped surface gets the keyboard focus; SDL gives a GL window none until its first swap,
//   which may never come (no device, or a device that waits for the focus to draw). So a shown
//   window gets its background colour in a shared-memory buffer of its own, as an X window has
//   its background painted by the server. The first swap replaces it.
// - The activation where the seat has no keyboard (WaylandActivation).
// - The end of the connection: SDL turns a compositor that went away into a quit request; the
//   program says what happened and ends with status 1, as it does when the X server goes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_registry;

namespace vcl {

// If SDL's connection to the compositor has broken, says so on stderr in one line and ends the
// process at once (_exit: SDL's and the GL driver's exit handlers would use the dead
// connection). Does nothing while the connection is whole, or on other window systems.
void EndIfCompositorLost(SDL_Window* window);

// The compositor's activation of a window where the seat has no keyboard (a touch-only kiosk, a
// headless compositor): SDL 2.26 reports the focus only when a keyboard enters the surface, and
// the window's toplevel is activated all the same (its configure carries `activated`). Where no
// seat has a keyboard, each change of that state is pushed as an SDL event of the given types
// (user.windowID the window's); with a keyboard SDL's own focus events stand and nothing is
// pushed. The configures are seen by standing between SDL's toplevel and its listener, the
// seats' capabilities on a queue of our own.
class WaylandActivation {
  public:
    WaylandActivation(Uint32 activatedType, Uint32 deactivatedType);
    // Gives the toplevels back to SDL's listener; before SDL closes the display.
    ~WaylandActivation();
    WaylandActivation(const WaylandActivation&) = delete;
    WaylandActivation& operator=(const WaylandActivation&) = delete;

    // Follows the toplevel of the shown `window` (SDL makes a new one each time it is shown).
    // False where it cannot: no Wayland window, or a toplevel that is not what SDL 2 makes.
    bool Follow(SDL_Window* window);
    // Before the window is destroyed.
    void Forget(SDL_Window* window);
    // Whether a seat has a keyboard, as of the events SDL has read so far.
    bool SeatHasKeyboard();

    struct Seat;
    struct Toplevel;
    // A configure of a followed toplevel, with or without `activated`.
    void Activated(Toplevel* toplevel, bool activated);

  private:
    void BindSeats();
    Uint32 activatedType_, deactivatedType_;
    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::vector<Seat*> seats_;
    std::vector<Toplevel*> toplevels_;
};

class WaylandBackgrounds {
  public:
    WaylandBackgrounds() = default;
    // Frees the buffers the compositor has not given back yet; before SDL closes the display.
    ~WaylandBackgrounds();
    WaylandBackgrounds(const WaylandBackgrounds&) = delete;
    WaylandBackgrounds& operator=(const WaylandBackgrounds&) = delete;

    // Fills the shown `window` with `rgb` (0xRRGGBB) at its present size and commits it.
    // False, with SDL's error set, when the window is no Wayland window or no buffer can be had.
    bool Paint(SDL_Window* window, std::uint32_t rgb);

    struct Buffer; // a buffer the compositor still holds
  private:
    std::vector<Buffer*> held_;
};

} // namespace vcl
