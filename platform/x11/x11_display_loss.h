// Ends the program when its connection to the X server breaks (the server was killed or the
// session ended). Xlib's own handler prints two lines of its internals, or sometimes one; this
// one says what happened in one line and ends the process at once with status 1. The handler
// is process-wide, so it covers SDL's connection, the GL driver's use of it and the OS
// services' own. Only Xlib calls the handler, so it does nothing where SDL runs without X11.
//
// The protocol errors get a handler of the program's as well (SDL's, set at SDL_Init, passes
// them on to it): requests on a window that has gone are dropped quietly, any other refusal
// is one line on stderr, once for each error and request, and the program goes on.
#pragma once

namespace x11 {

void EndOnLostDisplay();

} // namespace x11
