// A connection of the program's own to the X server of $DISPLAY, beside SDL's: opened at the
// first use (tried once) and closed with the object.
#pragma once

// Xlib's own declaration; its header is not needed here.
typedef struct _XDisplay Display;

namespace x11 {

class X11Connection {
  public:
    X11Connection() = default;
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Null when the server cannot be reached.
    Display* Get();

  private:
    Display* display_ = nullptr;
    bool failed_ = false;
};

// The name `display` was opened with (":0"), for a connection of one's own to its server.
const char* ServerName(Display* display);

} // namespace x11
