/*
 * Adds the root window's structure events to the connection SDL's window uses, then recognises the
 * resulting ConfigureNotify among the messages SDL passes on.
 */
#include "platform/x11/x11_screen_changes.h"

#include "platform/sdl_native.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace sdlx11 {

bool WatchScreenChanges(SDL_Window* window) {
    platform::X11Handles x;
    if (!platform::LookUpX11(window, &x)) return false;
    Display* display = x.display;
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    // XSelectInput replaces this connection's whole mask, so the current one is fetched first.
    if (XGetWindowAttributes(display, root, &attributes) == 0) return false;
    // The mask is this connection's own: SDL's choice stays, and no other client's changes.
    XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
    XFlush(display);
    return true;
}

bool IsScreenChange(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message.msg.x11.event;
    // The type is tested first because `xconfigure` is only one reading of the event union.
    return event.type == ConfigureNotify && event.xconfigure.display != nullptr &&
           event.xconfigure.window == DefaultRootWindow(event.xconfigure.display);
}

} // namespace sdlx11
