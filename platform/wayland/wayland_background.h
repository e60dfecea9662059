// The background of a Wayland window: a compositor maps a surface only once it has content, and
// only a mapped surface gets the keyboard focus; SDL gives a GL window none until its first
// swap, which may never come (no device, or a device that waits for the focus to draw). So a
// shown window gets its background colour in a shared-memory buffer of its own, as an X window
// has its background painted by the server. The first swap replaces it.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace wayland {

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

} // namespace wayland
