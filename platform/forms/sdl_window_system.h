// The window-system backend over SDL2: windows made for the OpenGL device (borderless, hidden
// until shown), and the one place where SDL's events become our WindowEvents.
// Owns SDL's video subsystem: Init starts it, the destructor ends SDL, last of all.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/forms/window_system.h"

namespace vcl {

// SDL key symbol to Windows virtual-key code; 0 for keys that have none.
Word VirtualKeyFromSdl(SDL_Keycode key);
TShiftState ShiftStateFromSdl(Uint16 modifiers);

// One SDL event as our event; type None for the ones the classes do not use.
// `modalEndedType` is the user event type that PostModalEnded queues.
WindowEvent TranslateSdlEvent(const SDL_Event& event, Uint32 modalEndedType);

class SdlWindowSystem final : public IWindowSystem {
  public:
    SdlWindowSystem() = default;
    ~SdlWindowSystem();
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    // Starts SDL's video subsystem. False, with SDL's reason in `error`, when there is no
    // display to show on.
    bool Init(std::string* error);

    WindowId CreateWindow(const WindowLayout& layout) override;
    void DestroyWindow(WindowId window) override;
    void ShowWindow(WindowId window) override;
    void HideWindow(WindowId window) override;
    void SetCaption(WindowId window, const std::string& caption) override;
    void MinimizeWindow(WindowId window) override;
    void MaximizeWindow(WindowId window) override;
    void RestoreWindow(WindowId window) override;
    bool PollEvent(WindowEvent& event) override;
    bool WaitEvent(WindowEvent& event) override;
    bool PostModalEnded() override;

  private:
    bool initialised_ = false;
    Uint32 modalEndedType_ = 0;
};

} // namespace vcl
