// What the SDL backend does with libwayland itself, apart from the rest because it needs
// libwayland's headers.
// - The background of a window: a compositor maps a surface only once it has content, and only
//   a mapped surface gets the keyboard focus; SDL gives a GL window none until its first swap,
//   which may never come (no device, or a device that waits for the focus to draw). So a shown
//   window gets its background colour in a shared-memory buffer of its own, as an X window has
//   its background painted by the server. The first swap replaces it.
// - The end of the connection: SDL turns a compositor that went away into a quit request; the
//   program says what happened and ends with status 1, as it does when the X server goes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vcl {

// If SDL's connection to the compositor has broken, says so on stderr in one line and ends the
// process at once (_exit: SDL's and the GL driver's exit handlers would use the dead
// connection). Does nothing while the connection is whole, or on other window systems.
void EndIfCompositorLost(SDL_Window* window);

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
