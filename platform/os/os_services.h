// The operating-system services the program uses: screen size, tick count, pointer, message box.
// The real implementation is over SDL2 (and X11 where SDL has no call for it); tests script them.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace os {

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr unsigned MB_OK = 0x0;
constexpr int IDOK = 1;

class IOsServices {
  public:
    // SM_CXSCREEN / SM_CYSCREEN: the primary display's size in pixels as it is now; 0 otherwise.
    virtual int GetSystemMetrics(int index) = 0;
    // Milliseconds since system start, wrapping after about 49.7 days.
    virtual std::uint32_t GetTickCount() = 0;
    // Hides (false) or shows (true) the pointer; returns the display counter as it now stands.
    virtual int ShowCursor(bool show) = 0;
    // A modal box owned by `owner` with the text, the caption as its title and one OK button.
    virtual int MessageBox(d3d8::HWND owner, const char* text, const char* caption,
                           unsigned type) = 0;

  protected:
    ~IOsServices() = default;
};

} // namespace os
