/*
 * Turns the program's arguments and one environment value into a single CommandLine result,
 * without printing or exiting. The argument loop settles help, version and mistakes by returning
 * at once, and otherwise only records which window option came last. The environment value is
 * looked at after the loop, and only when no explicit id stands. Ids from both sources go through
 * the same parser, so they obey the same limits.
 */
#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace rosette {

// Writes `*id` only on success; on false the caller's value is untouched.
bool ParseWindowId(const std::string& text, std::uint32_t* id) {
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the
    // 'x'. A leading zero alone does not mean octal: "010" is 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return false;
    // strtoull by itself would skip leading blanks, accept a sign and stop quietly at the first
    // bad character. Checking every character first rules out " 5", "-1", "12ab" and a doubled
    // prefix such as "0x0x5".
    for (const char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good id.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || value == 0 || value > 0xFFFFFFFFull) return false;
    *id = static_cast<std::uint32_t>(value);
    return true;
}

namespace {

// Starts from a fresh CommandLine, so an id parsed from earlier arguments does not leak into the
// error result.
CommandLine Error(std::string text, bool showUsage) {
    CommandLine line;
    line.action = CommandLine::Action::kError;
    line.error = std::move(text);
    line.showUsage = showUsage;
    return line;
}

} // namespace

CommandLine ParseCommandLine(std::span<const char* const> args, const char* saverWindow) {
    CommandLine line;
    bool root = false;
    bool windowIdGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::kHelp;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Action::kVersion;
            return line;
        }
        if (arg == "-root" || arg == "--root") {
            root = true;
            // Forgets an earlier id, so "-window-id 5 -root" falls through to the environment
            // value or the root window, while "-root -window-id 5" yields window 5.
            windowIdGiven = false;
            line.windowId = 0;
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (arg == "-window-id" || arg == "--window-id") {
            if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: "-window-id --help" reports
                // '--help' as a bad id instead of showing the help.
                value = args[++i];
                hasValue = true;
            }
        } else if (arg.rfind("--window-id=", 0) == 0) {
            // 12 is the length of "--window-id="; with nothing after it the value is empty and
            // ParseWindowId refuses it.
            value = arg.substr(12);
            hasValue = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Error("unknown option '" + arg + "'", true);
        } else {
            return Error("unexpected argument '" + arg + "'", true);
        }
        if (!hasValue) return Error("option '" + arg + "' needs a window id", false);
        if (!ParseWindowId(value, &line.windowId))
            return Error("'" + value + "' is not a window id (0x hexadecimal or decimal)", false);
        windowIdGiven = true;
        root = false;
    }
    if (windowIdGiven) {
        line.target = CommandLine::Target::kWindowId;
        return line;
    }
    // -root means the screen saver's window where one is named; and a module started with only
    // the variable (xsecurelock's way) draws there too.
    if (saverWindow != nullptr && *saverWindow != '\0') {
        // A malformed value is an error even when no option was given, but goes unnoticed when an
        // explicit id has already returned above.
        if (!ParseWindowId(saverWindow, &line.windowId))
            return Error(std::string("XSCREENSAVER_WINDOW='") + saverWindow +
                             "' is not a window id (0x hexadecimal or decimal)",
                         false);
        line.target = CommandLine::Target::kWindowId;
        return line;
    }
    // Without -root the target keeps its default, kOwnWindow.
    if (root) line.target = CommandLine::Target::kRootWindow;
    return line;
}

std::string Usage() {
    return "Usage: rosette [OPTION]\n"
           "A full-screen animated display: grey stars, a turning red square and a translucent\n"
           "green rosette. Without options it takes the screen until Escape.\n"
           "\n"
           "As a screen saver (xscreensaver's display modules, xsecurelock's savers):\n"
           "  -root           draw on the window XSCREENSAVER_WINDOW names, else on the\n"
           "                  root window\n"
           "  -window-id ID   draw on the X window ID (0x hexadecimal or decimal)\n"
           "With XSCREENSAVER_WINDOW set and no option it draws on that window as well.\n"
           "There it follows the window's size, takes no input and ends on SIGTERM.\n"
           "\n"
           "  -h, --help      show this help and exit\n"
           "      --version   show the version and exit\n";
}

} // namespace rosette
