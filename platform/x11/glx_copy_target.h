// Where the damage path on X11 puts its frames: glXCopySubBufferMESA copies rectangles of the
// back buffer of the GLX context on SDL's window to the window, with no swap, so the back buffer
// keeps the frame on screen. All of the presenter's Xlib and GLX calls are here; the GLX
// functions are looked up through SDL, like the GL ones. X errors go to the program's handler.
#pragma once

#include <SDL.h>

#include <memory>

namespace sdlx11 {

// Whether `window` is an X11 window, SDL's current context is GLX's and the display offers
// GLX_MESA_copy_sub_buffer. Each check is made explicitly; none of them is a failing X call.
bool GlxCopiesSubBuffers(SDL_Window* window);

class GlxCopyTarget {
  public:
    // Null where GlxCopiesSubBuffers is false, or without the memory.
    static std::unique_ptr<GlxCopyTarget> Create(SDL_Window* window);
    ~GlxCopyTarget();
    GlxCopyTarget(const GlxCopyTarget&) = delete;
    GlxCopyTarget& operator=(const GlxCopyTarget&) = delete;

    // Whether an expose of the window is in Xlib's queue; takes nothing from it.
    bool ExposesQueued() const;

    // Right after the swap that had the driver read the window's size: the size the server
    // gives now, which is the driver's buffer's.
    void ReadBufferSize();
    // Keeps `width` x `height` inside that buffer, once it has been read: a copy beyond it is an
    // X error.
    void LimitToBuffer(int* width, int* height) const;

    // Copies the back buffer's pixels [left, left + width) x [bottom, bottom + height), rows
    // counted from the bottom as GLX does, to the window.
    void Copy(int left, int bottom, int width, int height);
    // Sends the copies to the server.
    void Flush();

  private:
    struct Handles;
    explicit GlxCopyTarget(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> handles_;
    int bufferWidth_ = -1, bufferHeight_ = -1;
};

} // namespace sdlx11
