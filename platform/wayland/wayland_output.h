// The primary output as the Wayland compositor has it now. SDL 2.26 takes wl_output's mode
// once, when the output is announced, and keeps reporting it after the output has taken another
// size (a nested compositor's window resized, a monitor switched to another mode); on Wayland
// the screen size and the device's desktop mode come from here instead.
// The output is bound on a connection of our own, opened at the first look: bound on SDL's,
// the compositor would name it in the enter and leave events of SDL's surfaces, which SDL takes
// for outputs of its own.
#pragma once

#include <memory>

#include "platform/wayland/output_scale.h"

struct SDL_Window;

namespace wayland {

// The entry point owns one and hands it to the window system and the OS services; the window
// system lends it to each window it makes, for the GL runtime that gets the window.
class OutputWatch {
  public:
    OutputWatch();
    // Closes the connection.
    ~OutputWatch();
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    // The output followed (FollowOutputAt), else the first the compositor announces (the one
    // SDL makes its first display): its
    // mode (turned as the output is), whole scale, xdg_output's logical size where the
    // compositor has xdg_output, and whether it offers viewporter; one round trip. False when no
    // compositor can be reached, it has no output, or it does not answer.
    bool PrimaryOutputGeometry(OutputGeometry* geometry);

    // The buffer a full-screen window of the program draws on that output, in real pixels
    // (PlanFullScreenSurface): the screen size, and where `geometry` is given the output's
    // figures it comes of, in the same round trip. False as above.
    bool PrimaryOutputSize(int* width, int* height, OutputGeometry* geometry = nullptr);

    // From now on the output whose logical area holds (x, y), in the compositor's logical
    // coordinates (SDL's display bounds): the one the program's window has entered. The first
    // again while none does (it was unplugged).
    void FollowOutputAt(int x, int y);

    // The drawable SDL gives the program's full-screen window on that output, where it is not
    // the one PlanFullScreenSurface works out: SDL 2.26 keeps the whole buffer scale, and no
    // viewport, of the scale it mapped the window at when the output turns to a fractional
    // scale (2560 x 1440 for 1920 x 1080 at 1.5). The screen size is then that drawable, so
    // that the scene covers it and is centred, until the output changes again.
    void NoteFullScreenDrawable(int width, int height);

    // Makes the watch the one of `window`, for whoever is handed the window; it must outlive it.
    void LendTo(SDL_Window* window);
    // The watch lent to `window`; null when none was.
    static OutputWatch* Of(SDL_Window* window);

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace wayland
