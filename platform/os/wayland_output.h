// The primary output's size as the Wayland compositor has it now. SDL 2.26 takes wl_output's
// mode once, when the output is announced, and keeps reporting it after the output has taken
// another size (a nested compositor's window resized, a monitor switched to another mode); on
// Wayland the screen size and the device's desktop mode come from here instead.
// The output is bound on a connection of our own, opened at the first look: bound on SDL's,
// the compositor would name it in the enter and leave events of SDL's surfaces, which SDL takes
// for outputs of its own. Apart from the SDL code because it needs libwayland's headers.
#pragma once

namespace os {

// The first output the compositor announces (the one SDL makes its first display), in logical
// pixels (its mode over its scale); one round trip. False when no compositor can be reached,
// it has no output, or it does not answer.
bool WaylandPrimaryOutputSize(int* width, int* height);

// Closes that connection; the next look opens it again.
void CloseWaylandOutputConnection();

} // namespace os
