/*
 * Holds one lazily opened X connection; a failed open is remembered, so later calls return null at
 * once instead of trying again.
 */
#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>

namespace x11 {

X11Connection::~X11Connection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

Display* X11Connection::Get() {
    if (display_ == nullptr && !failed_) {
        display_ = XOpenDisplay(nullptr);
        failed_ = display_ == nullptr;
    }
    return display_;
}

const char* ServerName(Display* display) {
    return DisplayString(display);
}

} // namespace x11
