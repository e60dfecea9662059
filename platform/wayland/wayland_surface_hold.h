// A window's surface events held back from SDL while the compositor has no output. SDL 2.26
// makes a display of a new output only at its xdg_output's done, but wlroots sends the surface's
// enter as the output is bound, before that: SDL then looks for a full-screen window's display
// among none and reads through a null pointer. Held on a queue of our own, the enter reaches
// SDL's handler once SDL has the display.
#pragma once

#include <vector>

struct SDL_Window;
struct wl_event_queue;
struct wl_display;
struct wl_surface;

namespace wayland {

class SurfaceEventHold {
  public:
    SurfaceEventHold() = default;
    // Before SDL closes the display. Still holding (a quit with no output, the windows left to
    // the process's end), the queue is left to go with the connection.
    ~SurfaceEventHold();
    SurfaceEventHold(const SurfaceEventHold&) = delete;
    SurfaceEventHold& operator=(const SurfaceEventHold&) = delete;

    // From now on the events of `window`'s surface wait on the hold's queue; false where SDL does
    // not drive the window through Wayland.
    bool Hold(SDL_Window* window);
    // Every held surface back on SDL's queue, and what came meanwhile handed to SDL's handlers,
    // in order.
    void Release();
    // Objects SDL made of a surface while it was held (its frame callbacks) stay on the hold's
    // queue after the release: what reaches them is handed to SDL here. No round trip.
    void Drain();
    bool holding() const { return !surfaces_.empty(); }

  private:
    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr; // made at the first hold, kept for the next
    std::vector<wl_surface*> surfaces_;
};

} // namespace wayland
