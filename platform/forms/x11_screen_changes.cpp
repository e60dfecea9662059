/*
 * Selects structure events on the root window of the default screen, through the connection SDL
 * already holds, and then picks those events out of SDL's system messages. Both functions check
 * for X11 first, since the unions they read are laid out per window system.
 */
#include "platform/forms/x11_screen_changes.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace vcl {

bool WatchScreenChanges(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version from the caller's struct and fails when it is not
    // filled in.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) == 0) return false;
    // The mask is this connection's own: SDL's choice stays, and no other client's changes.
    XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
    XFlush(display);
    return true;
}

bool IsScreenChange(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message.msg.x11.event;
    return event.type == ConfigureNotify && event.xconfigure.display != nullptr &&
           event.xconfigure.window == DefaultRootWindow(event.xconfigure.display);
}

} // namespace vcl
