/*
 * Finds processes by reading /proc and drives the real program's window through an e2e session.
 * The process lookups share one scan: descendants and the named child are both built on the
 * direct-children list. The drawing test reads a screen capture, and the minimising helper polls
 * it before touching focus.
 */
#include "tests/reliability/e2e_helpers.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/e2e/picture.h"

#include <X11/Xutil.h>

namespace reliability {

std::vector<Process> ChildrenOf(pid_t parent) {
    std::vector<Process> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces and parentheses, so read from
        // the last ')'.
        const auto close = line.rfind(')');
        // A process that ended after it was listed gives an empty line, which has no ')' and is
        // skipped.
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent) continue;
        const auto open = line.find('(');
        children.push_back(
            {static_cast<pid_t>(std::stol(name)), line.substr(open + 1, close - open - 1)});
    }
    closedir(proc);
    return children;
}

std::vector<Process> DescendantsOf(pid_t root) {
    std::vector<Process> all = ChildrenOf(root);
    // The list grows while it is walked, level by level, so it is indexed afresh each time:
    // push_back may move its storage.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (const Process& p : ChildrenOf(all[i].pid))
            all.push_back(p);
    return all;
}

pid_t OwnChild(const std::string& name) {
    for (const Process& p : ChildrenOf(getpid()))
        if (p.name == name) return p.pid;
    return -1;
}

bool FrameDrawn(const e2e::Session& session) {
    const testsupport::Image image = session.Capture();
    int red = 0;
    for (const std::uint32_t rgb : image.pixels)
        if (e2e::Classify(rgb, session.options().depth == 16 ? 8 : 0) == e2e::Kind::kRed) ++red;
    return red > 10000; // the square shows some 115000 pixels of pure red around the rosette
}

std::string DrawThenMinimise(e2e::Session& session, std::optional<e2e::OtherWindow>& other) {
    if (!e2e::WaitUntil([&] { return FrameDrawn(session); }, 15000)) return "nothing drawn";
    const Window main = session.FindWindow("frmD3D");
    if (main == 0) return "the program's window did not appear";
    // Built in the caller's optional, so the window outlives this call and keeps the focus.
    other.emplace(session.display(), "other", 0, 0, 200, 120);
    if (!e2e::WaitUntil([&] { return session.Viewable(other->id()); }, 5000))
        return "the other window did not appear";
    session.Activate(other->id());
    // Polled because the window manager and the program react in their own time after the
    // activation.
    if (!e2e::WaitUntil([&] { return session.WmState(main) == IconicState; }, 5000))
        return "the program did not minimise";
    return "";
}

} // namespace reliability
