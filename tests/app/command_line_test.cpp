// The command line as a table: what each set of arguments (and XSCREENSAVER_WINDOW) makes the
// program do, where it draws, and what it says about a mistake.
#include "app/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using rosette::CommandLine;
using Action = CommandLine::Action;
using Target = CommandLine::Target;

// Each row is one call of ParseCommandLine with the result it must give. The rows also fix which
// argument wins. Reading stops at the first help request or mistake: "--help --bogus" is help,
// "--bogus --help" an error. Of -root and -window-id the later one counts, and a -window-id beats
// XSCREENSAVER_WINDOW. An id must be a whole number from 1 up to 32 bits, so "12ab" is refused
// rather than read as 12, and 0x100000000 rather than cut down to 0.
TEST(CommandLine, ArgumentsAndSaverWindowDecideTheActionAndTarget) {
    const struct {
        std::vector<const char*> args;
        // Null stands for an unset variable and "" for one set to nothing; the rows expect the
        // same result from both, the own window without arguments and the root window with -root.
        const char* saverWindow;
        Action action;
        // In rows whose action is not kRun, this and windowId are only fillers and are not
        // compared.
        Target target;
        // Stays 0 unless the target is kWindowId. Decimal and hexadecimal spellings must agree:
        // "42", "0x2a" and "0X2A" all give 42.
        std::uint32_t windowId;
        std::string error; // "" when none; else a part of it
        // True for an unknown option or a stray argument, where the list of options helps; false
        // where only a window id is missing or malformed.
        bool showUsage;
    } cases[] = {
        {{}, nullptr, Action::kRun, Target::kOwnWindow, 0, "", false},
        {{}, "", Action::kRun, Target::kOwnWindow, 0, "", false},
        {{"--help"}, nullptr, Action::kHelp, Target::kOwnWindow, 0, "", false},
        {{"-h"}, "0x400001", Action::kHelp, Target::kOwnWindow, 0, "", false},
        {{"--version"}, nullptr, Action::kVersion, Target::kOwnWindow, 0, "", false},
        {{"--help", "--bogus"}, nullptr, Action::kHelp, Target::kOwnWindow, 0, "", false},
        {{"--bogus", "--help"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "unknown option '--bogus'",
         true},
        {{"--hlep"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "unknown option '--hlep'",
         true},
        {{"-"}, nullptr, Action::kError, Target::kOwnWindow, 0, "unknown option '-'", true},
        {{"now"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "unexpected argument 'now'",
         true},
        // xscreensaver's -root: its window where it names one, else the root window.
        {{"-root"}, nullptr, Action::kRun, Target::kRootWindow, 0, "", false},
        {{"--root"}, "", Action::kRun, Target::kRootWindow, 0, "", false},
        {{"-root"}, "0x60000b", Action::kRun, Target::kWindowId, 0x60000b, "", false},
        // xsecurelock starts its savers with the variable alone, in decimal.
        {{}, "6291467", Action::kRun, Target::kWindowId, 6291467, "", false},
        {{}, "0x60000B", Action::kRun, Target::kWindowId, 0x60000b, "", false},
        {{},
         "window",
         Action::kError,
         Target::kOwnWindow,
         0,
         "XSCREENSAVER_WINDOW='window'",
         false},
        {{"-window-id", "0x2a"}, "0x60000b", Action::kRun, Target::kWindowId, 42, "", false},
        {{"-window-id", "42"}, nullptr, Action::kRun, Target::kWindowId, 42, "", false},
        {{"--window-id=0X2A"}, nullptr, Action::kRun, Target::kWindowId, 42, "", false},
        {{"-window-id", "42", "-root"}, nullptr, Action::kRun, Target::kRootWindow, 0, "", false},
        {{"-root", "-window-id", "42"}, nullptr, Action::kRun, Target::kWindowId, 42, "", false},
        {{"-window-id"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "option '-window-id' needs a window id",
         false},
        {{"-window-id", "0x"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "'0x' is not a window id",
         false},
        {{"-window-id", "0"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "'0' is not a window id",
         false},
        {{"-window-id", "12ab"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "'12ab' is not a window id",
         false},
        {{"-window-id", "-5"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "'-5' is not a window id",
         false},
        {{"-window-id", "0x100000000"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "'0x100000000' is not a window id",
         false},
        {{"-window-id", "99999999999999999999999"},
         nullptr,
         Action::kError,
         Target::kOwnWindow,
         0,
         "is not a window id",
         false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const char* a : c.args)
            name += std::string(a) + " ";
        // Names the row in any failure below, as in "-root XSCREENSAVER_WINDOW=0x60000b". The null
        // check is needed because a null pointer must not be appended to a std::string, and
        // "(unset)" keeps such a row apart from one with an empty value.
        SCOPED_TRACE(name + "XSCREENSAVER_WINDOW=" + (c.saverWindow ? c.saverWindow : "(unset)"));
        const CommandLine line = rosette::ParseCommandLine(c.args, c.saverWindow);
        // EXPECT rather than ASSERT throughout, so one failing row does not hide the rows after
        // it.
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::kRun) {
            EXPECT_EQ(line.target, c.target);
            EXPECT_EQ(line.windowId, c.windowId);
        }
        // An empty expected part needs its own exact check: find("") succeeds in any string, so
        // the search below would let an unwanted message pass.
        if (c.error.empty()) {
            EXPECT_EQ(line.error, "");
        } else {
            // Only a part is looked for, so the wording around it can change without breaking the
            // row; the full message is printed on failure.
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            // The message has to be a single line, without even a line break at its end.
            EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
        }
        // Compared in every row, so a run, a help or a version request that asks for the usage
        // text fails as well.
        EXPECT_EQ(line.showUsage, c.showUsage);
    }
}

} // namespace
