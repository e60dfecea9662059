#include "platform/x11/sdl_x11_background.h"

#include "platform/sdl_native.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/x11/sdl_x11_window.h"

namespace sdlx11 {

namespace {

// One 8-bit component placed into the bits of `mask`.
unsigned long Place(std::uint32_t component, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0)
        ++bits;
    const unsigned long value = bits >= 8 ? component << (bits - 8) : component >> (8 - bits);
    return (value << shift) & mask;
}

} // namespace

void PaintBackground(SDL_Window* window, std::uint32_t rgb) {
    platform::X11Handles x;
    if (!platform::LookUpX11(window, &x)) return;
    Display* display = x.display;
    const ::Window xwindow = x.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return;
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    unsigned long pixel = 0;
    const Visual* visual = attributes.visual;
    // SDL gives a DirectColor visual a linear ramp of its own (all cells allocated), so the
    // pixel is composed from the masks there as for TrueColor.
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        pixel =
            Place(r, visual->red_mask) | Place(g, visual->green_mask) | Place(b, visual->blue_mask);
    } else {
        XColor colour{};
        colour.red = static_cast<unsigned short>(r * 257);
        colour.green = static_cast<unsigned short>(g * 257);
        colour.blue = static_cast<unsigned short>(b * 257);
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, attributes.colormap, &colour) == 0) return;
        pixel = colour.pixel;
    }
    SetBackground(window, pixel);
}

} // namespace sdlx11
