/*
 * Copies the root window of an X display into an Image and writes an Image out as a PNG. Capturing
 * turns each raw pixel into 0xRRGGBB through the colour masks the server reports, so the rest of
 * the code need not know the screen's depth. Saving depends only on the Image, not on X. Failures
 * come back as nullopt or false.
 */
#include "tests/support/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <png.h>

namespace testsupport {

namespace {

// Scales a channel of `bits` bits to 8 bits, replicating the high bits as displays do.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // Without this the search for the lowest set bit would never find one.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    const unsigned long v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint32_t>(v >> (bits - 8));
    std::uint32_t out = 0;
    // Each pass adds a copy of the value shifted `bits` further down until 8 bits are filled. For
    // a 5-bit 16, 16 << 3 is 128 and 128 >> 5 is 4, giving 132; a full 31 gives 248 | 7 = 255.
    for (int filled = 0; filled < 8; filled += bits)
        out |= static_cast<std::uint32_t>(v << (8 - bits)) >> filled;
    return out & 0xFF;
}

} // namespace

std::optional<Image> CaptureScreen(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, root, &attrs);
    // ZPixmap makes XGetPixel return whole pixel values, which is what the colour masks apply to.
    XImage* ximage =
        XGetImage(dpy, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (ximage == nullptr) {
        XCloseDisplay(dpy);
        return std::nullopt;
    }
    Image image;
    image.width = attrs.width;
    image.height = attrs.height;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long p = XGetPixel(ximage, x, y);
            // The index is widened before multiplying so that it is not computed in int. Channel
            // returns at most 255, so the three fields cannot overlap.
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                (Channel(p, ximage->red_mask) << 16) | (Channel(p, ximage->green_mask) << 8) |
                Channel(p, ximage->blue_mask);
        }
    }
    XDestroyImage(ximage);
    XCloseDisplay(dpy);
    return image;
}

bool SavePng(const Image& image, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests come first because png_jmpbuf needs a valid `png`. A later libpng error jumps
    // back to this setjmp, which then returns nonzero and enters the branch.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            row[3 * x] = static_cast<png_byte>(Red(p));
            row[3 * x + 1] = static_cast<png_byte>(Green(p));
            row[3 * x + 2] = static_cast<png_byte>(Blue(p));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes buffered data, so a write error such as a full disk may only show up here.
    return std::fclose(file) == 0;
}

} // namespace testsupport
