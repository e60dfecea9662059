// SDL 2.26 takes a new description of an output (scale, mode, logical size) only after two
// wl_output.done events once it binds xdg-output: one of wl_output, one of xdg_output. From
// version 3 on xdg_output sends none of its own, so every change after the first is dropped:
// SDL keeps the whole wl_output.scale (2 for 1.5) and an empty mode list, and a full-screen
// window turned from scale 2 to 1.5 stays at buffer scale 2, its picture shrunk by the
// compositor. Handing SDL's own handler the done it waits for completes the change; a done
// more than it waits for is one it ignores, so this is harmless where it already took it.
#pragma once

namespace wayland {

// Every output SDL knows, completed as above. Call once SDL has read the change (at the
// configure that follows it). No round trip.
void CompleteSdlOutputChanges();

} // namespace wayland
