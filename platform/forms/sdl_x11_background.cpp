/*
 * Turns an RGB colour into a pixel of the window's own colormap and sets it as the X background,
 * giving up quietly if a lookup fails.
 */
#include "platform/forms/sdl_x11_background.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace vcl {

void PaintBackground(SDL_Window* window, std::uint32_t rgb) {
    SDL_SysWMinfo info;
    // SDL reads this version before filling the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return;
    XColor colour{};
    // Times 257 widens 8 bits to X's 16: 0x80 becomes 0x8080, 0xFF becomes 0xFFFF.
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, attributes.colormap, &colour) == 0) return;
    XSetWindowBackground(display, xwindow, colour.pixel);
    // Setting the background repaints nothing by itself; the clear does.
    XClearWindow(display, xwindow);
    XFlush(display);
}

} // namespace vcl
