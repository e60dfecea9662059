// How a presenter's Present keeps to one frame per display refresh: through the swap, where the
// driver accepts a swap interval of 1 and every frame is swapped; otherwise by sleeping itself
// (clock_nanosleep on CLOCK_MONOTONIC) until the next deadline of present_pacer.h, one refresh
// period apart (the display mode's rate, 60 Hz where it reports none). vblank_mode=0, Mesa's own
// switch for its drivers' waiting, turns that sleeping off.
#pragma once

#include <SDL.h>

#include "platform/gl/present_pacer.h"

namespace d3d8gl {

class RefreshClock {
  public:
    // Sets the swap interval of the current context on `window`. `waitForRefresh`: the
    // presentation interval asks for one frame per refresh; `swapsEveryFrame`: the path swaps
    // every frame, so the swap can do the waiting (the others present some frames without one).
    RefreshClock(SDL_Window* window, bool waitForRefresh, bool swapsEveryFrame);

    // Whether WaitForRefresh sleeps.
    bool pacesItself() const { return pacing_; }
    // Where it paces itself, returns at the next deadline; the first call at once.
    void WaitForRefresh();

  private:
    PresentPacer pacer_;
    bool pacing_ = false;
};

} // namespace d3d8gl
