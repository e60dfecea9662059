// SDL's events as the classes' events: a plain function of each event, tested as a table.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/forms/window_system.h"

namespace vcl {

// SDL key symbol to Windows virtual-key code; 0 for keys that have none.
Word VirtualKeyFromSdl(SDL_Keycode key);
TShiftState ShiftStateFromSdl(Uint16 modifiers);

// The window system's own event types, registered with SDL: the marker PostModalEnded queues,
// a Wayland window activated or deactivated by the compositor where the seat has no keyboard
// (platform/wayland/wayland_activation.h), as a focus change, and the display's change of size. 0
// for none.
struct OwnEventTypes {
    Uint32 modalEnded = 0;
    Uint32 activated = 0;
    Uint32 deactivated = 0;
    Uint32 displayChanged = 0;
};

// One SDL event as our event; type None for the ones the classes do not use.
WindowEvent TranslateSdlEvent(const SDL_Event& event, const OwnEventTypes& own);

// Whether a focus change of a Wayland window reaches the classes: SDL's own (a keyboard
// entering or leaving) only while a seat has a keyboard, the compositor's activation only
// while none has (it is pushed only then); a change that repeats the last one passed is
// dropped. `last` is the last one passed, updated here. While the compositor has no output
// (`withoutOutputs`) a gain is held back: nobody could see the window (FocusOwed).
bool PassWaylandFocus(bool gained, bool fromKeyboard, bool seatHasKeyboard,
                      std::optional<bool>* last, bool withoutOutputs = false);

// The compositor's outputs going and coming, told by the number of displays SDL knows after an
// event: the last one gone, or one back after none. `withoutOutputs` is kept by the caller and
// updated here.
enum class OutputsChange { kNone, kAllGone, kBack };
OutputsChange FollowWaylandOutputs(int displays, bool* withoutOutputs);

// The focus change a Wayland window is owed at such a change: with every output gone, a loss
// where it had the focus (the program stops, as when the user leaves it); with one back, the
// focus it has then (`focusedNow`), where that differs from the last one passed (a gain takes
// the restore path: full screen on that output, rebuilt at its size). nullopt for none. `last`
// as PassWaylandFocus keeps it, updated here.
std::optional<bool> FocusOwed(OutputsChange change, bool focusedNow, std::optional<bool>* last);

} // namespace vcl
