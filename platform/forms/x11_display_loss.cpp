#include "platform/forms/x11_display_loss.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace vcl {

namespace {

pid_t program = 0;

// Xlib ends the process itself if this returns. _exit, not exit: the exit handlers of SDL and
// the GL driver would use the dead connection again and come back here. SDL shows its message
// boxes from a child process, which loses the server too: it goes quietly, and the program,
// whose own connection is just as dead, says it once.
int LostDisplay(Display* display) {
    if (getpid() == program)
        std::fprintf(stderr, "rosette: lost the connection to the X server %s\n",
                     DisplayString(display));
    _exit(EXIT_FAILURE);
}

} // namespace

void EndOnLostDisplay() {
    program = getpid();
    XSetIOErrorHandler(LostDisplay);
}

} // namespace vcl
