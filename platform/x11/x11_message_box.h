// A modal message box of our own over Xlib, for X11 sessions. SDL's X11 box never takes the
// keyboard focus itself, so without a window manager Return could not reach it; this one
// does. It runs on a connection of its own and blocks the calling thread until dismissed.
// Needs libX11 only.
#pragma once

namespace x11 {

enum class X11BoxOutcome {
    kDismissed,      // by OK, Return, keypad Enter, Escape or the window manager's close
    kNotShown,       // no connection or no window: the caller shows the report another way
    kConnectionLost, // the X server went while the box was up
    kInterrupted     // `quitFd` became readable: the box was taken down unanswered
};

// Shows `text` under the title `caption` with one OK button on `displayName` (null: $DISPLAY),
// transient for the X window `owner` (0: none) and centred on it, or on the screen. The box
// also goes, unanswered, when `quitFd` (-1: none) is or becomes readable. With `hidePointer`
// the pointer is not drawn over the box (over its own windows only, as over the owner's).
X11BoxOutcome ShowX11MessageBox(const char* displayName, unsigned long owner, const char* text,
                                const char* caption, int quitFd = -1, bool hidePointer = false);

} // namespace x11
