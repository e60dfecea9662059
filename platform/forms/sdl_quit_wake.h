// Wakes SDL's event wait when a quit signal comes (platform/os/quit_signals.h): a thread of its
// own waits for the signal and pushes one event of `type` into SDL's queue, which the window
// system takes for nothing but the wake-up; it then finds the signal itself. A stray wake of the
// quit pipe pushes nothing and the thread goes on waiting, so a signal that comes later, while
// the program is stopped and minimised, still wakes it.
#pragma once

#include <SDL.h>

namespace vcl {

class SdlQuitWake {
  public:
    // Starts the thread where the quit signals are caught; otherwise nothing.
    explicit SdlQuitWake(Uint32 type);
    // Ends the thread and waits for it.
    ~SdlQuitWake();
    SdlQuitWake(const SdlQuitWake&) = delete;
    SdlQuitWake& operator=(const SdlQuitWake&) = delete;

  private:
    static int SDLCALL Watch(void* self);

    Uint32 type_;
    SDL_Thread* thread_ = nullptr;
    int stop_[2] = {-1, -1}; // readable: the thread ends
};

} // namespace vcl
