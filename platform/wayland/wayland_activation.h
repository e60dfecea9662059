// The compositor's activation of a window where the seat has no keyboard (a touch-only kiosk, a
// headless compositor): SDL 2.26 reports the focus only when a keyboard enters the surface, and
// the window's toplevel is activated all the same (its configure carries `activated`).
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

struct wl_display;

namespace wayland {

class PrivateRegistry;

// Where no seat has a keyboard, each change of a followed window's activation is pushed as an
// SDL event of the given types (user.windowID the window's); with a keyboard SDL's own focus
// events stand and nothing is pushed. The configures are seen by standing between SDL's
// toplevel and its listener, the seats' capabilities on a queue of our own.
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
    // Whether the compositor's last configure of `window`'s toplevel had it activated.
    bool Active(SDL_Window* window) const;

    struct Seat;
    struct Toplevel;
    // A configure of a followed toplevel, with or without `activated`.
    void Activated(Toplevel* toplevel, bool activated);

  private:
    void BindSeats();
    Uint32 activatedType_, deactivatedType_;
    wl_display* display_ = nullptr;
    std::unique_ptr<PrivateRegistry> registry_;
    std::vector<Seat*> seats_;
    std::vector<Toplevel*> toplevels_;
};

} // namespace wayland
