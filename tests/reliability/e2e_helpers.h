// What the reliability tests of the real program need beyond the e2e session: processes by
// parent and name (the session keeps the pids of its server and program to itself), and a test
// that the program has drawn a frame.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/e2e/session.h"

namespace reliability {

// The processes whose parent is `parent`, with their names (/proc/<pid>/comm).
struct Process {
    pid_t pid;
    std::string name;
};
std::vector<Process> ChildrenOf(pid_t parent);
// Every process below `root`, children first then theirs.
std::vector<Process> DescendantsOf(pid_t root);
// The child of this test process called `name`; -1 when there is none.
pid_t OwnChild(const std::string& name);

// True once the screen shows the program's red square: a frame was rendered and presented.
bool FrameDrawn(const e2e::Session& session);

// Under a window manager: waits for the first frame, then activates a window of the test's own
// (`other`, which keeps the focus) until the program has minimised itself. What went wrong, or
// empty.
std::string DrawThenMinimise(e2e::Session& session, std::optional<e2e::OtherWindow>& other);

} // namespace reliability
