// What happened to a device's window since its presenter last asked, heard through SDL's event
// watch as the events are pumped: whether the window's pixels may be gone or moved, and whether
// it has a new size, which the driver takes only from a swap. An expose is handed on at once, so
// that the window is repainted with no frame to follow (the program stops drawing when it loses
// the focus, and an expose often comes with that); where it is not, the pixels count as changed.
// The watch may run on any thread that pushes an event.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

namespace d3d8gl {

class WindowChanges {
  public:
    // `expose(owner)` is called for each expose of the window; true when it is taken care of
    // (repainted, or another expose is queued behind it).
    using ExposeHandler = bool (*)(void* owner);

    WindowChanges(std::uint32_t windowId, ExposeHandler expose, void* owner);
    ~WindowChanges();
    WindowChanges(const WindowChanges&) = delete;
    WindowChanges& operator=(const WindowChanges&) = delete;

    // Whether the pixels may have gone or moved since the last call.
    bool TakeChanged() { return changed_.exchange(false); }
    // Whether the window has a new size since the last call.
    bool TakeResized() { return resized_.exchange(false); }

  private:
    static int SDLCALL Watch(void* self, SDL_Event* event);

    std::uint32_t windowId_;
    ExposeHandler expose_;
    void* owner_;
    std::atomic<bool> changed_{true};
    // The first frame takes a size too: the driver may have read the window's size before the
    // window manager gave it the screen's, and SDL told of that before the presenter was there
    // to see it (on cage's Xwayland under load, 1 start in 13: every copy of the frame reached
    // beyond the driver's buffer, an X error, and nothing was ever shown).
    std::atomic<bool> resized_{true};
};

} // namespace d3d8gl
