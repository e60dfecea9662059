#include "platform/forms/x11_display_loss.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vcl {

namespace {

// Xlib ends the process itself if this returns. _exit, not exit: the exit handlers of SDL and
// the GL driver would use the dead connection again and come back here.
int LostDisplay(Display* display) {
    std::fprintf(stderr, "rosette: lost the connection to the X server %s\n",
                 DisplayString(display));
    _exit(EXIT_FAILURE);
}

} // namespace

void EndOnLostDisplay() {
    XSetIOErrorHandler(LostDisplay);
}

} // namespace vcl
