// How a full-screen surface of SDL 2.26 (made with SDL_WINDOW_ALLOW_HIGHDPI) covers a Wayland
// output: which buffer it draws, at what buffer scale, through a viewport or not. The device's
// back buffer, and the screen size the scene is built from, are that buffer, so that the
// picture is drawn in the output's real pixels, 1:1, and centred on what is shown. Pure
// arithmetic: the output's figures come from platform/wayland/wayland_output.* (OutputWatch).
#pragma once

namespace wayland {

struct OutputGeometry {
    int modeWidth = 0, modeHeight = 0; // the current mode: real pixels
    int scale = 1;                     // wl_output.scale, a whole number (sway sends 2 for 1.5)
    // xdg_output's logical size: the compositor's own coordinates, which hold a fractional
    // scale. 0 where the compositor has no xdg_output.
    int logicalWidth = 0, logicalHeight = 0;
    bool viewporter = false; // the compositor offers wp_viewporter

    bool operator==(const OutputGeometry&) const = default;
};

struct SurfacePlan {
    int width = 0, height = 0;               // the buffer drawn: the device's back buffer
    int logicalWidth = 0, logicalHeight = 0; // the surface in the compositor's coordinates
    int bufferScale = 1;                     // wl_surface.set_buffer_scale
    bool viewport = false;                   // shown through a wp_viewport at the logical size
    bool fractional = false;                 // the output's scale is not a whole number
    // A fractional scale without viewporter: the buffer is the logical size at the next whole
    // scale up and the compositor shrinks it, so the output is covered and the scene centred,
    // but not 1:1.
    bool approximate = false;
};

// Nothing (all zero) for an output without a mode.
SurfacePlan PlanFullScreenSurface(const OutputGeometry& output);

} // namespace wayland
