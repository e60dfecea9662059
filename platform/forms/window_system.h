// The window-system backend under the form and application classes: native windows and the
// events that come from them, already translated into our own types. The SDL backend is in
// sdl_window_system.cpp; tests drive the classes with a scripted one. No SDL here.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// A native window, named by its window-system id; 0 is none.
using WindowId = std::uint32_t;

// Windows virtual-key codes, which is what key events carry.
using Word = std::uint16_t;
constexpr Word VK_BACK = 8;
constexpr Word VK_TAB = 9;
constexpr Word VK_RETURN = 13;
constexpr Word VK_SHIFT = 16;
constexpr Word VK_CONTROL = 17;
constexpr Word VK_MENU = 18;
constexpr Word VK_PAUSE = 19;
constexpr Word VK_CAPITAL = 20;
constexpr Word VK_ESCAPE = 27;
constexpr Word VK_SPACE = 32;
constexpr Word VK_PRIOR = 33;
constexpr Word VK_NEXT = 34;
constexpr Word VK_END = 35;
constexpr Word VK_HOME = 36;
constexpr Word VK_LEFT = 37;
constexpr Word VK_UP = 38;
constexpr Word VK_RIGHT = 39;
constexpr Word VK_DOWN = 40;
constexpr Word VK_SNAPSHOT = 44;
constexpr Word VK_INSERT = 45;
constexpr Word VK_DELETE = 46;
constexpr Word VK_LWIN = 91;
constexpr Word VK_RWIN = 92;
constexpr Word VK_APPS = 93;
constexpr Word VK_NUMPAD0 = 96;
constexpr Word VK_MULTIPLY = 106;
constexpr Word VK_ADD = 107;
constexpr Word VK_SUBTRACT = 109;
constexpr Word VK_DECIMAL = 110;
constexpr Word VK_DIVIDE = 111;
constexpr Word VK_F1 = 112;
constexpr Word VK_NUMLOCK = 144;
constexpr Word VK_SCROLL = 145;
constexpr Word VK_OEM_1 = 186; // ;:
constexpr Word VK_OEM_PLUS = 187;
constexpr Word VK_OEM_COMMA = 188;
constexpr Word VK_OEM_MINUS = 189;
constexpr Word VK_OEM_PERIOD = 190;
constexpr Word VK_OEM_2 = 191; // /?
constexpr Word VK_OEM_3 = 192; // `~
constexpr Word VK_OEM_4 = 219; // [{
constexpr Word VK_OEM_5 = 220; // \|
constexpr Word VK_OEM_6 = 221; // ]}
constexpr Word VK_OEM_7 = 222; // '"

// Modifier keys held with a key, as a set of bits.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

// What the window system reports, one to one with its native events. How these combine into
// activation, deactivation, minimising and restoring is the application's business.
enum class WindowEventType {
    kNone,           // nothing the classes care about
    kShown,          // mapped
    kHidden,         // unmapped
    kFocusGained,    // took the keyboard focus
    kFocusLost,      // lost the keyboard focus
    kMinimized,      // iconified by the window manager
    kMaximized,      // maximised
    kRestored,       // back from minimised or maximised
    kCloseRequested, // the window manager asks to close the window
    kQuit,           // the session or a signal asks the program to end
    kKeyDown,        // a key went down (or repeats)
    kResized,        // the window has a new size (told by the window system, or made by it)
    kModalEnded,     // marker queued when a modal box returned; see PostModalEnded
    kDisplayChanged, // the primary display took another size
    kConcealed,      // a window inside another program's: nothing of it can be seen any more
    kRevealed,       // such a window can be seen again
};

struct WindowEvent {
    WindowEventType type = WindowEventType::kNone;
    WindowId window = 0;
    Word key = 0; // kKeyDown: the virtual-key code
    TShiftState shift = 0;

    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

enum class BorderStyle { kSizeable, kNone };

// What a native window is created with. `background` is 0xRRGGBB.
struct WindowLayout {
    std::string caption;
    BorderStyle border = BorderStyle::kSizeable;
    int clientWidth = 0;
    int clientHeight = 0;
    bool centreOnDesktop = false;
    std::uint32_t background = 0;
};

class IWindowSystem {
  public:
    // A new window, not yet shown; 0 when none can be made.
    virtual WindowId CreateWindow(const WindowLayout& layout) = 0;
    virtual void DestroyWindow(WindowId window) = 0;
    // Shows the window, raises it and gives it the keyboard focus where the system lets us.
    virtual void ShowWindow(WindowId window) = 0;
    virtual void HideWindow(WindowId window) = 0;
    virtual void SetCaption(WindowId window, const std::string& caption) = 0;
    // Asks the window manager to iconify the window; without one, nothing happens.
    virtual void MinimizeWindow(WindowId window) = 0;
    // Brings the window back from minimised if it is, shows it and lets it cover the screen.
    virtual void MaximizeWindow(WindowId window) = 0;
    // Back from minimised or maximised to the window's own size.
    virtual void RestoreWindow(WindowId window) = 0;

    // The next pending event, without waiting; false when there is none.
    virtual bool PollEvent(WindowEvent& event) = 0;
    // Sleeps until an event arrives; false if the window system failed.
    virtual bool WaitEvent(WindowEvent& event) = 0;
    // Whether an event of `type` on `window` is already waiting, after taking in everything the
    // system has for the program by now; nothing is taken off the queue.
    virtual bool EventPending(WindowEventType type, WindowId window) = 0;
    // Queues a kModalEnded marker behind every event the system has produced so far, so that
    // what a modal box caused can be told from what came after it. False if it could not.
    virtual bool PostModalEnded() = 0;

  protected:
    ~IWindowSystem() = default;
};

} // namespace vcl
