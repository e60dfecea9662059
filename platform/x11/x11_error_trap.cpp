/*
 * Catches X errors by linking the living traps in a list that one process-wide handler searches
 * from the innermost outwards. The first trap installs that handler and the last puts the earlier
 * one back; each XSync brings in outstanding errors while the list still matches them.
 */
#include "platform/x11/x11_error_trap.h"

#include <X11/Xlib.h>

#include <mutex>

namespace x11 {

struct X11ErrorTrap::Chain {
    static inline std::mutex mutex;
    static inline X11ErrorTrap* innermost = nullptr;
    // The handler that was set before the first trap; it gets every error no trap catches.
    static inline XErrorHandler outside = nullptr;

    static int Handle(Display* display, XErrorEvent* error) {
        XErrorHandler passOn = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (X11ErrorTrap* trap = innermost; trap != nullptr; trap = trap->outer_) {
                // With trap A on one display and B made later on another, an error on A's display
                // skips B and marks A.
                if (trap->display_ != display) continue;
                trap->failed_ = true;
                return 0;
            }
            passOn = outside;
        }
        return passOn != nullptr ? passOn(display, error) : 0;
    }
};

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
    // Earlier requests' errors still go where they went.
    XSync(display_, False);
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(Chain::mutex);
        outer_ = Chain::innermost;
        Chain::innermost = this;
        first = outer_ == nullptr;
    }
    if (first) {
        const XErrorHandler previous = XSetErrorHandler(&Chain::Handle);
        const std::lock_guard<std::mutex> lock(Chain::mutex);
        Chain::outside = previous;
    }
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XErrorHandler restore = nullptr;
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(Chain::mutex);
        // Right only while this trap is the innermost.
        Chain::innermost = outer_;
        last = outer_ == nullptr;
        restore = Chain::outside;
    }
    if (last) XSetErrorHandler(restore);
}

bool X11ErrorTrap::Failed() {
    // Synced before locking: errors arriving here run Handle on this thread, which takes the same
    // non-recursive mutex.
    XSync(display_, False);
    const std::lock_guard<std::mutex> lock(Chain::mutex);
    const bool failed = failed_;
    failed_ = false;
    return failed;
}

} // namespace x11
