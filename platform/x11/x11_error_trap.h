// The X protocol errors of one connection's requests, caught while a trap lives, for requests
// that may fail without a fault: a window that went, a CRTC unplugged between listing and
// asking, a focus request before the window is viewable. Without it such an error goes to the
// process's handler (platform/x11/x11_display_loss.h), which reports it.
//
//     X11ErrorTrap trap(display);
//     XGetWindowAttributes(display, window, &attributes);
//     if (trap.Failed()) ...
//
// The construction waits for the server to answer the requests made so far, so that their
// errors still go where they went; Failed() and the destruction wait for it again, so that
// every error of the requests made meanwhile is in. Errors of other connections go to the
// handler that was set before the first trap. Traps may nest, on one connection or several
// (the innermost of a connection catches its errors), and end in the reverse order of their
// making. Xlib's error handler is the process's: a trap belongs to the thread that makes it,
// and another thread that sets a handler of its own meanwhile is not provided for.
#pragma once

// Xlib's own declaration; its header is not needed here.
typedef struct _XDisplay Display;

namespace x11 {

class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether a request of the connection failed since the trap was made or Failed() last
    // asked, once the server has answered all of them.
    bool Failed();

  private:
    struct Chain; // the traps made and not yet ended, innermost first

    Display* display_;
    X11ErrorTrap* outer_ = nullptr;
    bool failed_ = false;
};

} // namespace x11
