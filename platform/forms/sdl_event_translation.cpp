// SDL's window and key events as the classes' events: translated here and nowhere else.
#include "platform/forms/sdl_event_translation.h"

#include <array>
#include <utility>

namespace vcl {

// Tries the contiguous ranges first, then the table, and ends with 0. SDL names letter keys by
// their lower-case character and Windows by the upper-case one, so SDLK_c gives 'A' + 2 = 'C'.
// Digits have the same code in both.
Word VirtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<Word>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<Word>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Word>(VK_F1 + (key - SDLK_F1));
    // SDL's codes for F13 to F24 do not follow on from F12, while the virtual keys do, hence a
    // second range: SDLK_F15 gives VK_F1 + 12 + 2, which is VK_F15.
    if (key >= SDLK_F13 && key <= SDLK_F24) return static_cast<Word>(VK_F1 + 12 + (key - SDLK_F13));
    // SDL puts keypad 0 after keypad 9, so the range starts at 1 and the 0 key has its own entry
    // in the table.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<Word>(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
    static constexpr std::array<std::pair<SDL_Keycode, Word>, 46> kKeys{{
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_TAB, VK_TAB},
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_DELETE, VK_DELETE},
        {SDLK_INSERT, VK_INSERT},
        {SDLK_HOME, VK_HOME},
        {SDLK_END, VK_END},
        {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},
        {SDLK_RCTRL, VK_CONTROL},
        {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},
        {SDLK_PAUSE, VK_PAUSE},
        {SDLK_CAPSLOCK, VK_CAPITAL},
        {SDLK_PRINTSCREEN, VK_SNAPSHOT},
        {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDLK_SCROLLLOCK, VK_SCROLL},
        {SDLK_LGUI, VK_LWIN},
        {SDLK_RGUI, VK_RWIN},
        {SDLK_APPLICATION, VK_APPS},
        {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT},
        {SDLK_KP_PERIOD, VK_DECIMAL},
        {SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDLK_SEMICOLON, VK_OEM_1},
        {SDLK_EQUALS, VK_OEM_PLUS},
        {SDLK_COMMA, VK_OEM_COMMA},
        {SDLK_MINUS, VK_OEM_MINUS},
        {SDLK_PERIOD, VK_OEM_PERIOD},
        {SDLK_SLASH, VK_OEM_2},
        {SDLK_BACKQUOTE, VK_OEM_3},
        {SDLK_LEFTBRACKET, VK_OEM_4},
        {SDLK_BACKSLASH, VK_OEM_5},
        {SDLK_RIGHTBRACKET, VK_OEM_6},
    }};
    // A linear search; several SDL keys may share one virtual key, as left and right Shift do, but
    // an SDL key has one entry.
    for (const auto& [sdl, vk] : kKeys)
        if (sdl == key) return vk;
    if (key == SDLK_QUOTE) return VK_OEM_7;
    return 0;
}

// Each KMOD mask covers the left and the right key, so either side sets the flag. Other modifiers,
// such as Caps Lock, are ignored.
TShiftState ShiftStateFromSdl(Uint16 modifiers) {
    TShiftState shift = 0;
    if (modifiers & KMOD_SHIFT) shift |= ssShift;
    if (modifiers & KMOD_ALT) shift |= ssAlt;
    if (modifiers & KMOD_CTRL) shift |= ssCtrl;
    return shift;
}

namespace {

// SDL's window events that the classes use; a resize comes as SIZE_CHANGED too, after RESIZED,
// and exposures are the presenter's.
constexpr std::array<std::pair<Uint8, WindowEventType>, 9> kWindowEvents{{
    {SDL_WINDOWEVENT_SHOWN, WindowEventType::kShown},
    {SDL_WINDOWEVENT_HIDDEN, WindowEventType::kHidden},
    {SDL_WINDOWEVENT_FOCUS_GAINED, WindowEventType::kFocusGained},
    {SDL_WINDOWEVENT_FOCUS_LOST, WindowEventType::kFocusLost},
    {SDL_WINDOWEVENT_MINIMIZED, WindowEventType::kMinimized},
    {SDL_WINDOWEVENT_MAXIMIZED, WindowEventType::kMaximized},
    {SDL_WINDOWEVENT_RESTORED, WindowEventType::kRestored},
    {SDL_WINDOWEVENT_CLOSE, WindowEventType::kCloseRequested},
    {SDL_WINDOWEVENT_SIZE_CHANGED, WindowEventType::kResized},
}};

} // namespace

// The type stays kNone until a branch recognises the event. An own type of 0 is not registered and
// is skipped, so it cannot match an event.
WindowEvent TranslateSdlEvent(const SDL_Event& event, const OwnEventTypes& own) {
    WindowEvent out;
    if (event.type == SDL_QUIT) {
        out.type = WindowEventType::kQuit;
    } else if (event.type == SDL_KEYDOWN) {
        out.window = event.key.windowID;
        out.key = VirtualKeyFromSdl(event.key.keysym.sym);
        out.shift = ShiftStateFromSdl(event.key.keysym.mod);
        // A key without a virtual code leaves the type kNone, though window and shift are already
        // filled in.
        if (out.key != 0) out.type = WindowEventType::kKeyDown;
    } else if (event.type == SDL_WINDOWEVENT) {
        out.window = event.window.windowID;
        for (const auto& [sdl, ours] : kWindowEvents)
            if (sdl == event.window.event) out.type = ours;
    } else if (own.modalEnded != 0 && event.type == own.modalEnded) {
        out.type = WindowEventType::kModalEnded;
    } else if (own.activated != 0 && event.type == own.activated) {
        out.window = event.user.windowID;
        out.type = WindowEventType::kFocusGained;
    } else if (own.deactivated != 0 && event.type == own.deactivated) {
        out.window = event.user.windowID;
        out.type = WindowEventType::kFocusLost;
    } else if (own.displayChanged != 0 && event.type == own.displayChanged) {
        out.type = WindowEventType::kDisplayChanged;
    }
    // Clears fields filled in before the event turned out to be of no use, so an ignored event is
    // always a default one.
    if (out.type == WindowEventType::kNone) out = WindowEvent{};
    return out;
}

bool PassWaylandFocus(bool gained, bool fromKeyboard, bool seatHasKeyboard,
                      std::optional<bool>* last, bool withoutOutputs) {
    // Without a keyboard SDL's own focus events can only be the keyboard going (wtype's
    // virtual one, say) while the window is still active: the compositor's word stands.
    if (fromKeyboard && !seatHasKeyboard) return false;
    // sway hands the keyboard back to the window it has moved nowhere.
    if (gained && withoutOutputs) return false;
    // An empty `last` equals neither value, so the first change passes, even a loss. The refusals
    // above return before `last` is updated: a gain held back without outputs is not recorded as
    // passed, and FocusOwed can still deliver it later.
    if (*last == gained) return false;
    *last = gained;
    return true;
}

// Reports only the crossing between none and some: 2 displays to 1 is kNone, 1 to 0 is kAllGone, 0
// to 2 is kBack. A negative count, SDL's sign of an error, is taken as none.
OutputsChange FollowWaylandOutputs(int displays, bool* withoutOutputs) {
    const bool none = displays <= 0;
    if (none == *withoutOutputs) return OutputsChange::kNone;
    *withoutOutputs = none;
    return none ? OutputsChange::kAllGone : OutputsChange::kBack;
}

// With all outputs gone the focus counts as lost whatever `focusedNow` says; it matters only for
// kBack.
std::optional<bool> FocusOwed(OutputsChange change, bool focusedNow, std::optional<bool>* last) {
    if (change == OutputsChange::kNone) return std::nullopt;
    const bool focused = change == OutputsChange::kBack && focusedNow;
    // With `last` true, kAllGone gives false and stores it; kBack with the window focused then
    // differs from that and gives true. If the window is not focused by then, nothing is owed.
    // With `last` empty no gain was ever passed, so a loss is not owed, but a gain is.
    if (*last == focused || (!focused && !last->has_value())) return std::nullopt;
    *last = focused;
    // A loss is returned as an optional holding false, which is not the same as nullopt: callers
    // must test for a value before reading it.
    return focused;
}

} // namespace vcl
