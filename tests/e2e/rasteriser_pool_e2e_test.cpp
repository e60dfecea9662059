// End-to-end tests of the software rasteriser's pool: the threads llvmpipe started in the
// running program (it names each "llvmpipe-N"), where LP_NUM_THREADS is unset and where the
// user set it, on X11 and natively on weston, also after the device was rebuilt; and the
// environment of the one program the program starts itself, the helper of SDL's Wayland boxes.
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/no_usable_gl.h"

namespace e2e {
namespace {

// The program's own pool where the user set none.
constexpr int kProgramsThreads = 1;

// -1 when the process cannot be read.
int RasteriserThreads(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    std::filesystem::directory_iterator it(tasks, error);
    if (error) return -1;
    static const std::regex name("llvmpipe-[0-9]+");
    int count = 0;
    for (const auto& task : it) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && std::regex_match(line, name)) ++count;
    }
    return count;
}

struct PoolCase {
    const char* name;
    const char* variable; // LP_NUM_THREADS=...; null: unset
    int threads;
};

void PrintTo(const PoolCase& c, std::ostream* out) {
    *out << c.name;
}

const auto kPoolCases = ::testing::Values(
    PoolCase{"Unset", nullptr, kProgramsThreads},
    // No number, which the driver reads as no wish: the program's own pool.
    PoolCase{"Empty", "LP_NUM_THREADS=", kProgramsThreads},
    PoolCase{"Three", "LP_NUM_THREADS=3", 3},
    // The driver reads the value as C does; the program hands it on as it was written.
    PoolCase{"Hexadecimal", "LP_NUM_THREADS=0x2", 2},
    // None: the driver draws on the program's own thread.
    PoolCase{"None", "LP_NUM_THREADS=0", 0});
const auto kPoolName = [](const auto& c) { return std::string(c.param.name); };

std::vector<std::string> PoolEnvironment(const PoolCase& c) {
    return {c.variable != nullptr ? c.variable : "-LP_NUM_THREADS"};
}

class PoolOnX11 : public RosetteE2E, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolOnX11, TheRasteriserHasThePoolAskedFor) {
    Start({}, PoolEnvironment(GetParam()));
    ASSERT_TRUE(WaitForPicture(15000)) << "no picture";
    EXPECT_EQ(RasteriserThreads(session().pid()), GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(E2E, PoolOnX11, kPoolCases, kPoolName);

// A restore, and a screen that shrinks under the program (where the rebuilt device takes a new
// context), keep the one pool: the driver's screen is made once.
TEST_F(RosetteE2E, ARebuiltDeviceKeepsThePool) {
    Start({.width = 1600, .height = 900}, {"-LP_NUM_THREADS"});
    const std::optional<Frame> before = WaitForPicture(15000, MidRamp);
    ASSERT_TRUE(before) << "no picture";
    ASSERT_EQ(RasteriserThreads(session().pid()), kProgramsThreads) << "at the start";
    const Window main = session().FindWindow("frmD3D");
    ASSERT_NE(main, 0u);
    {
        OtherWindow other(session().display(), "e2e other", 0, 0, 64, 64, 0x000000);
        ASSERT_NO_FATAL_FAILURE(FocusTo(other));
        ASSERT_TRUE(WaitForStillScreen(5000)) << "the picture still moves with the focus away";
        session().SetFocus(main);
        const std::optional<Frame> back = WaitForPicture(
            10000, [&](const Picture& p) { return SharedStars(before->picture, p) < 0.2; });
        ASSERT_TRUE(back) << "no new star field after the focus came back";
    }
    EXPECT_EQ(RasteriserThreads(session().pid()), kProgramsThreads) << "after a restore";

    ASSERT_TRUE(ShrinkScreenTo1280x720(session()));
    ASSERT_TRUE(WaitForPicture(10000, [](const Picture& p) { return p.width == 1280; }))
        << "no picture covering 1280 x 720";
    EXPECT_EQ(RasteriserThreads(session().pid()), kProgramsThreads) << "after the resize";
}

class PoolOnWeston : public RosetteE2E, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolOnWeston, TheRasteriserHasThePoolAskedFor) {
    Start({.host = Host::kWayland}, PoolEnvironment(GetParam()));
    ASSERT_TRUE(WaitForPicture(15000)) << "no picture";
    EXPECT_EQ(RasteriserThreads(session().pid()), GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(E2E, PoolOnWeston,
                         ::testing::Values(PoolCase{"Unset", nullptr, kProgramsThreads},
                                           PoolCase{"Three", "LP_NUM_THREADS=3", 3}),
                         kPoolName);

// SDL shows a Wayland box through zenity, started with the program's environment: there
// LP_NUM_THREADS is as the user left it, unset or their own value (an empty one too), for every
// box (without usable GL the program reports three, the first while its window is made).
struct BoxCase {
    const char* name;
    const char* variable; // LP_NUM_THREADS=...; null: unset
    const char* seen;     // what the helper finds
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class PoolBeyondTheProgram : public RosetteE2E, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PoolBeyondTheProgram, TheBoxHelperHasTheUsersEnvironment) {
    const std::string tools = ArtifactPath(CurrentTestName() + "-tools");
    const std::string seen = tools + "/seen.txt";
    std::filesystem::remove_all(tools);
    std::filesystem::create_directories(tools);
    {
        std::ofstream zenity(tools + "/zenity");
        // OK is zenity's extra button: it prints the label and exits with 1.
        zenity << "#!/bin/sh\nif [ \"${LP_NUM_THREADS+set}\" ]; then echo \"set:$LP_NUM_THREADS\""
               << "; else echo unset; fi >> '" << seen << "'\necho OK\nexit 1\n";
    }
    std::filesystem::permissions(tools + "/zenity", std::filesystem::perms::owner_all);
    const char* variable = GetParam().variable;
    Start({.host = Host::kWayland},
          testsupport::WithNoUsableGl(
              {"PATH=" + tools, variable != nullptr ? variable : "-LP_NUM_THREADS"}));
    const auto lines = [&] {
        std::vector<std::string> all;
        std::ifstream in(seen);
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    };
    ASSERT_TRUE(WaitUntil([&] { return lines().size() >= 3; }, 10000))
        << "fewer than three boxes shown\n"
        << session().ProgramLog();
    for (const std::string& line : lines())
        EXPECT_EQ(line, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(E2E, PoolBeyondTheProgram,
                         ::testing::Values(BoxCase{"Unset", nullptr, "unset"},
                                           BoxCase{"Empty", "LP_NUM_THREADS=", "set:"},
                                           BoxCase{"Five", "LP_NUM_THREADS=5", "set:5"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
