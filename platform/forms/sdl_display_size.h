// The primary display taking another size while the program runs, as the window system tells
// the classes of it. SDL keeps the size it read at start, so the size is asked anew: of the X
// server (RandR, on SDL's connection of a window made) or of the compositor (OutputWatch).
// On X11 the server's word is a ConfigureNotify of the root window, which SDL hands on only as
// an SDL_SYSWMEVENT: an event filter keeps those, as the display-changed event, and drops every
// other such event. On Wayland the compositor configures a full-screen window at its output's
// new size, so a new size of a window is asked about; there the output's scale taking another
// value is a change too, at the same size in real pixels (1920 x 1080 from scale 2 to 1.5): the
// window's drawable changes with it, and the device is built anew on it.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/forms/window_system.h"
#include "platform/wayland/output_scale.h"

namespace wayland {
class OutputWatch;
}

namespace vcl {

class DisplaySizeWatch {
  public:
    // The display-changed event is of type `displayChanged`; `outputs` (may be null) tells the
    // size on Wayland and must outlive the watch.
    DisplaySizeWatch(Uint32 displayChanged, wayland::OutputWatch* outputs);
    // Removes the event filter; before SDL ends.
    ~DisplaySizeWatch();
    DisplaySizeWatch(const DisplaySizeWatch&) = delete;
    DisplaySizeWatch& operator=(const DisplaySizeWatch&) = delete;

    // A window of the program's own was made: the first one's display size is the one changes
    // are measured against, and on X11 the root window's changes are asked for on its
    // connection.
    void WindowMade(SDL_Window* window);
    void WindowGone(WindowId window);

    // Whether the primary display's size (on Wayland: or its output's scale and logical size;
    // on X11: or its place, where the window is to go) differs from the last one seen, which it
    // becomes. A change of the server's screens that left them as they were is none.
    bool Changed();

  private:
    // The primary display's place (X11) and size, and on Wayland its output's figures.
    struct Measure {
        int x = 0, y = 0, width = 0, height = 0;
        wayland::OutputGeometry output;
        bool operator==(const Measure&) const = default;
    };
    static int SDLCALL KeepScreenChanges(void* self, SDL_Event* event);
    // As it is now.
    bool MeasurePrimaryDisplay(Measure* measure);

    Uint32 displayChanged_;
    wayland::OutputWatch* outputs_;
    std::vector<WindowId> windows_;
    bool filtering_ = false;
    Measure seen_;
};

} // namespace vcl
