// Paints an SDL window's background colour through X11, which SDL has no call for.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdlx11 {

// The X server then fills the window with `rgb` (0xRRGGBB) wherever it is exposed, before
// anything is drawn. Does nothing on other window systems.
void PaintBackground(SDL_Window* window, std::uint32_t rgb);

} // namespace sdlx11
