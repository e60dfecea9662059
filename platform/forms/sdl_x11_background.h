// Paints an SDL window's background colour through X11, which SDL has no call for.
// Apart from the rest of the backend because X11's headers define names such as None.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace vcl {

// The X server then fills the window with `rgb` (0xRRGGBB) wherever it is exposed, before
// anything is drawn. Does nothing on other window systems.
void PaintBackground(SDL_Window* window, std::uint32_t rgb);

} // namespace vcl
