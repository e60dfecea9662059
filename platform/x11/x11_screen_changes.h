// The X server's word that the screen took another size: a ConfigureNotify of the root window,
// on SDL's own connection. SDL hands X events it does not handle itself on only as
// SDL_SYSWMEVENTs, so the backend turns those on and keeps just these.
#pragma once

#include <SDL.h>

namespace sdlx11 {

// Asks for the root window's changes of structure, on top of what SDL asked of it. False where
// the window is no X11 window.
bool WatchScreenChanges(SDL_Window* window);

// Whether `message` is a change of the root window's geometry.
bool IsScreenChange(const SDL_SysWMmsg& message);

} // namespace sdlx11
