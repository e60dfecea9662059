// The standard descriptors 0, 1 and 2. A program started with them closed (a daemon's child,
// `exec 2>&-`) would hand those numbers to the next descriptors it opens, the X connection or
// the quit pipe, and every line on stderr would then be written into them. And SDL's start
// writes lines of the libraries under it (Xlib's refusal of a connection, libwayland's) to
// stderr, where the program says the same in its own one line: they are held aside while it
// starts. No SDL, no X11.
#pragma once

#include <string>

namespace os {

// /dev/null on each of the three that is closed; before anything opens a descriptor.
void OpenClosedStandardStreams();

// While it lives, what is written to stderr is kept aside (in memory) instead. Take returns it
// and gives stderr back without writing it; otherwise it is written to stderr at the end, so
// that nothing is lost. One at a time.
class HeldStderr {
  public:
    HeldStderr();
    ~HeldStderr();
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    std::string Take();

  private:
    int saved_ = -1; // the real stderr
    int kept_ = -1;  // what was written meanwhile
};

// Gives stderr back, with what was held written to it: for a path that ends the process while
// something is held (the X server lost during SDL's start).
void ReleaseHeldStderr();

} // namespace os
