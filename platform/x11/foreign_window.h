// A window of another program to draw into, as a screen saver does: xscreensaver's window, the
// root window, or a window named by its id. The entry point checks it on a connection of its
// own before anything is made. The program then draws into an SDL window of its own placed
// inside it as a child that covers it and follows its size: the other program's window may have
// any visual (xscreensaver gives GL modules a 32-bit one), while the child has the one SDL chose
// for its GL contexts. The other program's window is not changed: when the child goes, it shows
// what it showed before.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace sdlx11 {

enum class ForeignWindowCheck {
    kFound,
    kNoDisplay, // $DISPLAY cannot be reached
    kNoWindow,  // the server has no such window
    kUnusable,  // nothing can be drawn in it (an input-only window)
};

struct ForeignWindow {
    std::uint32_t id = 0;
    int screen = 0;  // the X screen it is on
    int screens = 1; // how many the server has
};

// Whether the server of $DISPLAY has the window `id` (0: the root window of the default
// screen) and it can be drawn in; what it is goes into *found. `error` gets one line for the
// other answers.
ForeignWindowCheck CheckForeignWindow(std::uint32_t id, ForeignWindow* found, std::string* error);

// Before SDL's video starts: where the server has several screens, the connections made from
// here on (SDL's, the GL driver's, the program's own) take the window's screen as their
// default, and so its visuals, by the screen number in $DISPLAY. SDL's list of displays then
// holds that screen alone: it would otherwise make every window on the first one it lists.
void UseScreenOf(const ForeignWindow& window);

// `display` (a display name as in $DISPLAY: "host:N" or "host:N.S") naming `screen` instead.
std::string DisplayNameForScreen(const std::string& display, int screen);

// Makes `window` (an SDL window not yet shown) a child of the X window `parent` covering it,
// taking no input (the keys and the pointer stay the parent's), and keeps it at the parent's
// size from then on. False, with one line on stderr, when it cannot be done (the parent went,
// or the server refused it as a child there): the window is then still SDL's, unmapped.
bool PlaceInForeignWindow(SDL_Window* window, std::uint32_t parent);

// Whether `window` was placed so: a device on it takes no full screen, its screen is the parent.
bool InForeignWindow(SDL_Window* window);

// The size the parent of a window placed so has now on the server (the window follows it);
// false when it has gone.
bool ForeignWindowSize(SDL_Window* window, int* width, int* height);

// Maps a window placed so, without raising it or giving it the focus (SDL_ShowWindow does that
// where no window manager runs).
bool ShowInForeignWindow(SDL_Window* window);

// Whether `event` (one of SDL's window-manager events) tells that the parent of `window`, a
// window placed so, has been destroyed: nothing is left to draw into.
bool ForeignWindowWent(const SDL_Event& event, SDL_Window* window);

// Whether a window placed so can be seen, as `event` (one of SDL's window-manager events) may
// have changed it: it cannot while it is not viewable (the parent or a window above it is
// unmapped) or the server says it is covered whole. kUnchanged for every other event and where
// it stays as it was.
enum class ForeignView { kUnchanged, kConcealed, kRevealed };
ForeignView ForeignWindowView(const SDL_Event& event, SDL_Window* window);

// Before SDL destroys a window placed so: SDL would first hide it and wait for the server to
// say it is unmapped, which never comes when the parent went with it (xscreensaver destroys its
// windows as it ends a module). SDL is told it is unmapped instead; the window may be gone.
void LeaveForeignWindow(SDL_Window* window);

} // namespace sdlx11
