// SDL's events and keys as our events: the one translation table, without a window.
#include "platform/forms/sdl_event_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vcl::WindowEvent;
using E = vcl::WindowEventType;

// SDL_USEREVENT itself stays out of kOwn; the "other user events" row sends exactly that type and
// expects it to be ignored.
constexpr Uint32 kMarker = SDL_USEREVENT + 3;
constexpr vcl::OwnEventTypes kOwn{.modalEnded = kMarker,
                                  .activated = SDL_USEREVENT + 5,
                                  .deactivated = SDL_USEREVENT + 6,
                                  .displayChanged = SDL_USEREVENT + 7};

// The default id is not 0, so an id lost in translation shows as a mismatch; the close row passes
// 9 to rule out a fixed value.
SDL_Event Window(Uint8 what, Uint32 id = 7) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    return e;
}

// The scancode stays zero from the initialiser, so the expected virtual key has to come from the
// keycode.
SDL_Event Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint32 id = 7) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Of(Uint32 type, Uint32 id = 0) {
    SDL_Event e{};
    e.type = type;
    e.user.windowID = id;
    return e;
}

// An empty {} is what an ignored event must become. In the key rows the values are type, window,
// virtual key and shift state: right Ctrl with left Alt gives ssCtrl | ssAlt, so the side is not
// kept. SDLK_VOLUMEUP has no virtual key and must yield no event at all.
TEST(SdlEventTranslation, EventsTable) {
    const struct {
        const char* name;
        SDL_Event in;
        WindowEvent out;
    } cases[] = {
        {"shown", Window(SDL_WINDOWEVENT_SHOWN), {E::kShown, 7}},
        {"hidden", Window(SDL_WINDOWEVENT_HIDDEN), {E::kHidden, 7}},
        {"focus gained", Window(SDL_WINDOWEVENT_FOCUS_GAINED), {E::kFocusGained, 7}},
        {"focus lost", Window(SDL_WINDOWEVENT_FOCUS_LOST), {E::kFocusLost, 7}},
        {"minimized", Window(SDL_WINDOWEVENT_MINIMIZED), {E::kMinimized, 7}},
        {"maximized", Window(SDL_WINDOWEVENT_MAXIMIZED), {E::kMaximized, 7}},
        {"restored", Window(SDL_WINDOWEVENT_RESTORED), {E::kRestored, 7}},
        {"close", Window(SDL_WINDOWEVENT_CLOSE, 9), {E::kCloseRequested, 9}},
        {"size changed", Window(SDL_WINDOWEVENT_SIZE_CHANGED), {E::kResized, 7}},
        {"resized (with size changed after it) is not ours", Window(SDL_WINDOWEVENT_RESIZED), {}},
        {"exposed is not ours", Window(SDL_WINDOWEVENT_EXPOSED), {}},
        {"take focus is not ours", Window(SDL_WINDOWEVENT_TAKE_FOCUS), {}},
        {"quit", Of(SDL_QUIT), {E::kQuit, 0}},
        {"the modal marker", Of(kMarker), {E::kModalEnded, 0}},
        {"activated without a keyboard", Of(kOwn.activated, 7), {E::kFocusGained, 7}},
        {"deactivated without a keyboard", Of(kOwn.deactivated, 9), {E::kFocusLost, 9}},
        {"the display's change", Of(kOwn.displayChanged), {E::kDisplayChanged, 0}},
        {"other user events", Of(SDL_USEREVENT), {}},
        {"mouse motion", Of(SDL_MOUSEMOTION), {}},
        {"key up", Of(SDL_KEYUP), {}},
        {"escape", Key(SDLK_ESCAPE), {E::kKeyDown, 7, 27, 0}},
        {"return with shift", Key(SDLK_RETURN, KMOD_LSHIFT), {E::kKeyDown, 7, 13, vcl::ssShift}},
        {"a with ctrl and alt",
         Key(SDLK_a, KMOD_RCTRL | KMOD_LALT),
         {E::kKeyDown, 7, 'A', vcl::ssCtrl | vcl::ssAlt}},
        {"a key without a code", Key(SDLK_VOLUMEUP), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vcl::TranslateSdlEvent(c.in, kOwn), c.out);
    }
}

// A Wayland window's focus from a run of changes: SDL's (keyboard) or the compositor's
// activation, with or without a keyboard in the seat at the time.
TEST(SdlEventTranslation, WaylandFocusFollowsTheKeyboardOrTheActivation) {
    struct Change {
        bool gained, fromKeyboard, seatHasKeyboard;
    };
    // In the fourth row the activation passes as a gain and the keyboard's enter repeats it, so it
    // is dropped. The keyboard's leave is dropped too, as no keyboard is left in the seat; the
    // deactivation is then the one loss.
    const struct {
        const char* name;
        std::vector<Change> changes;
        std::vector<bool> passed;
    } cases[] = {
        {"a keyboard's enter and leave", {{true, true, true}, {false, true, true}}, {true, true}},
        {"activation and deactivation without a keyboard",
         {{true, false, false}, {false, false, false}, {true, false, false}},
         {true, true, true}},
        {"a keyboard coming to an active window repeats nothing",
         {{true, false, false}, {true, true, true}},
         {true, false}},
        {"a keyboard going from an active window is no loss",
         {{true, false, false}, {true, true, true}, {false, true, false}, {false, false, false}},
         {true, false, false, true}},
        {"the keyboard leaves, then goes: the loss once",
         {{true, true, true}, {false, true, true}, {false, false, false}},
         {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Carries the last focus passed on from call to call, so each row needs its own. Empty is
        // not the same as false: it means neither a gain nor a loss was passed yet.
        std::optional<bool> last;
        std::vector<bool> passed;
        for (const Change& change : c.changes)
            passed.push_back(vcl::PassWaylandFocus(change.gained, change.fromKeyboard,
                                                   change.seatHasKeyboard, &last));
        EXPECT_EQ(passed, c.passed);
    }
}

// The outputs going and coming among the keyboard's changes (sway's: the keyboard leaves and
// comes straight back as an output goes): what the classes get at each step, "G" a gain, "L" a
// loss, "-" nothing. A step is the keyboard entering or leaving, or the number of displays SDL
// knows after an event, with whether the keyboard is on the window then.
TEST(SdlEventTranslation, WaylandFocusAsTheOutputsGoAndCome) {
    // focusedNow counts only for kDisplays, where it says whether the keyboard is on the window;
    // the loop does not read it for an enter or a leave.
    struct Step {
        enum { kEnter, kLeave, kDisplays } what;
        int displays = 0;
        bool focusedNow = false;
    };
    const Step enter{Step::kEnter}, leave{Step::kLeave};
    const auto displays = [](int count, bool focusedNow = false) {
        return Step{Step::kDisplays, count, focusedNow};
    };
    // The first row traced: the enter passes (G), the count 0 makes a loss owed (L), the leave
    // repeats that loss and the next enter comes without outputs (two dashes), then the count 1
    // with the keyboard on the window gives the held gain (G).
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string got;
    } cases[] = {
        {"the last output gone: a loss, the keyboard's return held, given with the output",
         {enter, displays(0), leave, enter, displays(1, true)},
         "GL--G"},
        {"an output back without the keyboard: nothing until it enters",
         {enter, displays(0), displays(1, false), enter},
         "GL-G"},
        {"gone while away: no second loss, and back with the keyboard it is a return",
         {enter, leave, displays(0), displays(2, true)},
         "GL-G"},
        {"before any focus: no loss owed, and the focus at the return passed once",
         {displays(0), displays(1, true), enter},
         "-G-"},
        {"one output of several going is no change", {enter, displays(2), displays(1)}, "G--"},
        {"the keyboard's leave while without outputs repeats nothing",
         {enter, displays(0), leave, leave, displays(1, false)},
         "GL---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // last is shared by PassWaylandFocus and FocusOwed, so a gain given by one is not repeated
        // by the other, as the "-G-" row checks. withoutOutputs is kept up by FollowWaylandOutputs
        // and read by PassWaylandFocus.
        std::optional<bool> last;
        bool withoutOutputs = false;
        std::string got;
        // !change asks whether the optional is empty, not whether it holds false. A loss is a
        // filled optional holding false, so emptiness has to be tested first.
        const auto mark = [&](std::optional<bool> change) {
            got += !change ? '-' : *change ? 'G' : 'L';
        };
        for (const Step& step : c.steps) {
            if (step.what == Step::kDisplays) {
                // Has to come before FocusOwed, which takes the change it returns; it also updates
                // withoutOutputs, which holds back an enter in later steps.
                const vcl::OutputsChange change =
                    vcl::FollowWaylandOutputs(step.displays, &withoutOutputs);
                mark(vcl::FocusOwed(change, step.focusedNow, &last));
                continue;
            }
            const bool gained = step.what == Step::kEnter;
            // PassWaylandFocus answers only whether the change goes on, so the direction is added
            // here to match what FocusOwed returns. Both keyboard arguments are true because these
            // steps come from a keyboard present in the seat.
            mark(vcl::PassWaylandFocus(gained, true, true, &last, withoutOutputs)
                     ? std::optional<bool>(gained)
                     : std::nullopt);
        }
        EXPECT_EQ(got, c.got);
    }
}

TEST(SdlEventTranslation, OutputsChangeOnlyAtTheLastAndTheFirst) {
    bool withoutOutputs = false;
    EXPECT_EQ(vcl::FollowWaylandOutputs(2, &withoutOutputs), vcl::OutputsChange::kNone);
    EXPECT_EQ(vcl::FollowWaylandOutputs(0, &withoutOutputs), vcl::OutputsChange::kAllGone);
    EXPECT_TRUE(withoutOutputs);
    // The second 0 finds the flag already set and reports nothing, so one disappearance gives one
    // kAllGone.
    EXPECT_EQ(vcl::FollowWaylandOutputs(0, &withoutOutputs), vcl::OutputsChange::kNone);
    EXPECT_EQ(vcl::FollowWaylandOutputs(1, &withoutOutputs), vcl::OutputsChange::kBack);
    EXPECT_FALSE(withoutOutputs);
    EXPECT_EQ(vcl::FollowWaylandOutputs(3, &withoutOutputs), vcl::OutputsChange::kNone);
}

// Several rows would fail under a plain offset from SDL's keycodes. SDLK_a is 97, which as a
// virtual key is keypad 1, so letters must become capitals. SDL's codes jump between F12 and F13
// while virtual keys run on from 123 to 124, and its keypad 0 follows keypad 9 while 96 precedes
// 97.
TEST(SdlEventTranslation, VirtualKeyTable) {
    const struct {
        SDL_Keycode sym;
        vcl::Word vk;
    } cases[] = {
        {SDLK_ESCAPE, 27}, {SDLK_RETURN, 13},   {SDLK_KP_ENTER, 13}, {SDLK_SPACE, 32},
        {SDLK_TAB, 9},     {SDLK_BACKSPACE, 8}, {SDLK_a, 'A'},       {SDLK_z, 'Z'},
        {SDLK_0, '0'},     {SDLK_9, '9'},       {SDLK_F1, 112},      {SDLK_F12, 123},
        {SDLK_F13, 124},   {SDLK_F24, 135},     {SDLK_LEFT, 37},     {SDLK_UP, 38},
        {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},     {SDLK_PAGEUP, 33},   {SDLK_PAGEDOWN, 34},
        {SDLK_HOME, 36},   {SDLK_END, 35},      {SDLK_INSERT, 45},   {SDLK_DELETE, 46},
        {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17},    {SDLK_LALT, 18},     {SDLK_KP_0, 96},
        {SDLK_KP_1, 97},   {SDLK_KP_9, 105},    {SDLK_KP_PLUS, 107}, {SDLK_MINUS, 189},
        {SDLK_QUOTE, 222}, {SDLK_PAUSE, 19},    {SDLK_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        // A failed comparison prints bare numbers, so the trace adds the key's name; for
        // SDLK_UNKNOWN that name is empty.
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        EXPECT_EQ(vcl::VirtualKeyFromSdl(c.sym), c.vk);
    }
}

} // namespace
