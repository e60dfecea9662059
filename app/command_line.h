// The program's command line, read once by the entry point before anything is shown: GNU's
// --help and --version, and the screen-saver options of xscreensaver's display modules
// (-root, -window-id ID; XSCREENSAVER_WINDOW alone, as xsecurelock starts its modules).
// No SDL, no X11: where to draw is decided here, and checked against the server by the caller.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rosette {

struct CommandLine {
    enum class Action {
        kRun,     // the program, full screen in a window of its own or in the window below
        kHelp,    // the usage on stdout, status 0
        kVersion, // the version on stdout, status 0
        kError,   // `error` on stderr (and the usage where `showUsage`), status 2
    };
    enum class Target {
        kOwnWindow,  // no screen-saver option: the program as it always runs
        kRootWindow, // -root without XSCREENSAVER_WINDOW
        kWindowId,   // `windowId`: from -window-id, or XSCREENSAVER_WINDOW
    };
    Action action = Action::kRun;
    Target target = Target::kOwnWindow;
    std::uint32_t windowId = 0;
    std::string error; // one line, without the program's name or a newline
    bool showUsage = false;
};

// `args` are the arguments after the program's name; `saverWindow` is XSCREENSAVER_WINDOW's
// value (null when unset; empty counts as unset). Options are taken in order: the first --help,
// --version or mistake decides; of -root and -window-id the last one given counts.
CommandLine ParseCommandLine(std::span<const char* const> args, const char* saverWindow);

// An X window id as xscreensaver writes it (0x hexadecimal) or xsecurelock (decimal); false
// for anything else, for 0 and for what does not fit 32 bits.
bool ParseWindowId(const std::string& text, std::uint32_t* id);

// What --help prints.
std::string Usage();

} // namespace rosette
