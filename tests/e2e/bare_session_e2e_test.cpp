// The program in a bare X session (a kiosk, a session over ssh): no session bus is set, no
// DBUS_SESSION_BUS_ADDRESS and no user bus, and dbus-x11 is installed, so libdbus, asked by
// SDL for the session bus, would start one through dbus-launch, and that daemon would stay
// after the program. The test process becomes the subreaper of all it starts: whatever a child
// leaves running becomes its own child, and shows.
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// This process's children, each with its command name; the X server is the session's own.
std::set<std::string> ChildrenButTheServer() {
    std::set<std::string> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold spaces, so read from its closing bracket.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        const std::string name = line.substr(line.find('(') + 1, close - line.find('(') - 1);
        if (parent == getpid() && name != "Xvfb") children.insert(pid + " " + name);
    }
    return children;
}

TEST_F(RosetteE2E, WithoutASessionBusNothingOutlivesTheProgram) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/dbus-launch")) << "dbus-x11 is not installed";
    Start({}, {"-DBUS_SESSION_BUS_ADDRESS", "-XDG_RUNTIME_DIR"});
    ASSERT_TRUE(WaitForPicture(10000)) << "no picture";
    ExpectEscapeEnds();
    // A daemon forks away from its starter; give the last of them the time to land here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::set<std::string> left = ChildrenButTheServer();
    EXPECT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
    for (const std::string& child : left)
        kill(std::stoi(child), SIGTERM);
}

} // namespace
} // namespace e2e
