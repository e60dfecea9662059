// SIGTERM, SIGINT and SIGHUP as a request to end the program, taken the way closing the main
// window is taken. The handler only records the signal and makes a pipe readable; whatever
// waits (the window system's event wait, a modal box's loop) watches that pipe, so the request
// reaches the program in any state and on any video driver. Nothing reads the pipe: once a
// signal has come it stays readable for every watcher. No SDL and no X11 here.
#pragma once

#include <functional>

namespace os {

// Installs the handlers. A signal that was ignored when the program started stays ignored, as
// a shell wants for the background jobs it starts with SIGINT ignored. False if the pipe could
// not be made (the signals then keep their default action and end the program at once).
bool CatchQuitSignals();

// Readable once a quit signal has come; -1 before CatchQuitSignals.
int QuitSignalFd();

// The first quit signal that came, 0 while none has.
int QuitSignal();

// Waits until a quit signal has come (true) or `stopFd` is readable (false). A wake of the pipe
// that no signal made (bytes written into its descriptor from elsewhere) is dropped, and the
// wait goes on. False at once before CatchQuitSignals.
bool WaitForQuitSignal(int stopFd);

// Ends the process by the signal that came, with its default action, so that whoever started
// the program sees what ended it (a shell reports 128 + the signal's number). Returns when
// none came, or after EndNormallyOnQuitSignal.
void EndByQuitSignal();

// For a program that is stopped by a signal as a matter of course (xscreensaver ends its display
// modules with SIGTERM): EndByQuitSignal then returns, and the program ends as it does when its
// window is closed, with status 0.
void EndNormallyOnQuitSignal();

// Runs `call` on a thread of its own and waits for it, or for `quitFd` to become readable.
// In that case the child processes the thread has started (SDL shows its boxes from a child
// process) are killed, so that what they showed goes and the call returns; it is waited for a
// little while and otherwise left to finish alone. True when the call ran to its end.
bool CallUnlessQuit(const std::function<void()>& call, int quitFd);

} // namespace os
