// The program reads none of its own files and writes none. It runs under strace in Xvfb with
// an empty home directory, draws and is ended with Escape; and once more without a usable
// device, so that its three message boxes come up and are dismissed first. Every file that it
// or a child of it opens or changes is held against what the libraries under it are known to
// read; anything else fails the test with its path. The home directory must stay empty. The
// GL driver's shader cache is the driver's: the program leaves it on, and the user's switch
// turns it off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/reliability/e2e_helpers.h"
#include "tests/support/no_usable_gl.h"

namespace reliability {
namespace {

using ::testing::IsEmpty;

struct Rule {
    const char* prefix; // "~/" stands for the home directory, "%/" for XDG_CACHE_HOME
    const char* needs;  // and the path must contain this too
    const char* why;
};

// What the libraries under the program read. Nothing of the program's own is here.
constexpr Rule kReads[] = {
    {"/etc/ld.so.cache", "", "the dynamic loader's index of libraries"},
    {"/lib/", ".so", "shared libraries: SDL, Xlib and xcb, glvnd, Mesa's DRI driver, LLVM"},
    {"/lib64/", ".so", "shared libraries"},
    {"/usr/lib/", ".so", "shared libraries"},
    {"/usr/lib/locale/", "", "glibc's locale data, loaded by Xlib's input method set-up"},
    {"/usr/lib/", "/gconv/", "glibc's character set converters, for the same"},
    {"/usr/share/locale/", "", "glibc's locale aliases"},
    {"/usr/share/X11/", "", "Xlib's locale database, key names and compose tables"},
    {"~/.XCompose", "", "the user's compose table, which Xlib looks for"},
    {"~/.Xdefaults", "", "the user's X resources (also ~/.Xdefaults-<host>), read by Xlib"},
    {"/usr/share/icons/", "", "pointer themes: Xcursor loads the pointer the program hides"},
    {"/usr/share/pixmaps/", "", "pointer themes"},
    {"~/.icons/", "", "pointer themes of the user"},
    {"~/.local/share/icons/", "", "pointer themes of the user"},
    {"/usr/share/drirc.d", "", "Mesa's driver options"},
    {"/etc/drirc", "", "Mesa's driver options"},
    {"~/.drirc", "", "Mesa's driver options of the user"},
    {"/sys/devices/system/cpu/", "", "llvmpipe sizes its thread pool by the processors"},
    {"/proc/self/", "", "the process's own state"},
    {"/dev/dri/", "", "a GPU's device nodes, where there is a GPU"},
    {"/var/lib/dbus/machine-id", "", "libdbus, which SDL asks for the session bus"},
    {"/etc/machine-id", "", "libdbus, the same"},
    {"%/", "", "the GL driver's shader cache, the driver's own (XDG_CACHE_HOME/mesa_shader_cache)"},
};

// Opened for writing: devices only, never a file.
constexpr Rule kWrites[] = {
    {"/dev/null", "", "libdbus's helper child sends its output there"},
    {"/dev/dri/", "", "a GPU's render node is opened read-write"},
    {"%/", "", "the GL driver's shader cache, the driver's own"},
};

// System calls that change the file system whatever their flags.
const std::set<std::string> kChanges = {
    "creat",    "mkdir",     "mkdirat",   "rmdir",     "unlink",   "unlinkat",  "rename",
    "renameat", "renameat2", "link",      "linkat",    "symlink",  "symlinkat", "mknod",
    "mknodat",  "truncate",  "chmod",     "fchmodat",  "chown",    "lchown",    "fchownat",
    "utime",    "utimes",    "utimensat", "futimesat", "setxattr", "lsetxattr", "removexattr"};
const std::set<std::string> kOpens = {"open", "openat", "openat2"};

struct Access {
    std::string call;
    std::string path;
    bool writes;
};

// The file accesses of one strace output file (-ff, so one process and no interleaving; -y,
// so a directory descriptor shows its path as fd<path>).
std::vector<Access> ReadTrace(const std::string& file) {
    std::vector<Access> accesses;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto paren = line.find('(');
        if (paren == std::string::npos || paren == 0) continue;
        const std::string call = line.substr(0, paren);
        if (call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            continue;
        const bool open = kOpens.count(call) != 0;
        if (!open && kChanges.count(call) == 0) continue; // stat, access, execve...: no contents
        const auto quote = line.find('"', paren);
        if (quote == std::string::npos) continue; // on a descriptor, not a path
        std::string path;
        std::size_t i = quote + 1;
        for (; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            path += line[i];
        }
        if (path.empty() || path[0] != '/') {
            // Relative to the directory descriptor (or the working directory) before it.
            const std::string before = line.substr(paren + 1, quote - paren - 1);
            const auto lt = before.find('<'), gt = before.rfind('>');
            const std::string base =
                lt != std::string::npos && gt > lt ? before.substr(lt + 1, gt - lt - 1) : "?";
            path = base + "/" + path;
        }
        const std::string rest = line.substr(i);
        const bool writes =
            !open || rest.find("O_WRONLY") != std::string::npos ||
            rest.find("O_RDWR") != std::string::npos || rest.find("O_CREAT") != std::string::npos ||
            rest.find("O_TRUNC") != std::string::npos || rest.find("O_APPEND") != std::string::npos;
        accesses.push_back({call, path, writes});
    }
    return accesses;
}

struct Places {
    std::string home, cache;
};

template <std::size_t N>
const Rule* Match(const Rule (&rules)[N], const std::string& path, const Places& places) {
    for (const Rule& rule : rules) {
        std::string prefix = rule.prefix;
        if (prefix.rfind("~/", 0) == 0) prefix = places.home + prefix.substr(1);
        // The directory itself too: the driver makes sure it is there.
        if (prefix.rfind("%/", 0) == 0) {
            if (path == places.cache) return &rule;
            prefix = places.cache + prefix.substr(1);
        }
        if (path.rfind(prefix, 0) == 0 && path.find(rule.needs) != std::string::npos) return &rule;
    }
    return nullptr;
}

// What the driver leaves in its cache directory: shaders it compiled, or nothing at all.
enum class DriverCache { kFilled, kUntouched, kEither };

struct RunCase {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> boxes; // dismissed in turn with Return before Escape
    DriverCache cache;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

std::string TemporaryDir(const std::string& stem) {
    std::string path = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

class NoFileIO : public ::testing::TestWithParam<RunCase> {};

TEST_P(NoFileIO, OnlyTheLibrariesReadAndNothingIsWritten) {
    const RunCase& c = GetParam();
    e2e::Session session({.name = std::string("nofile-") + c.name});
    ASSERT_TRUE(session.ok()) << session.error();
    const std::string home = TemporaryDir("rosette-home");
    const std::string cache = TemporaryDir("rosette-cache");
    const std::string traces = TemporaryDir("rosette-strace");
    ASSERT_FALSE(home.empty() || cache.empty() || traces.empty());

    std::vector<std::string> env = {"DISPLAY=" + std::string(DisplayString(session.display())),
                                    "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "HOME=" + home,
                                    // Without it Mesa finds the real home through the password
                                    // file, whatever HOME says.
                                    "XDG_CACHE_HOME=" + cache, "-MESA_SHADER_CACHE_DISABLE",
                                    "-MESA_SHADER_CACHE_DIR", "-XDG_CONFIG_HOME", "-XDG_DATA_HOME"};
    env.insert(env.end(), c.environment.begin(), c.environment.end());
    const pid_t strace =
        testsupport::Spawn({"strace", "-f", "-ff", "-y", "-qq", "-s", "4096", "--seccomp-bpf", "-e",
                            "trace=%file", "-o", traces + "/trace", ROSETTE_BINARY},
                           env, e2e::ArtifactPath(std::string("nofile-") + c.name + ".log"));
    ASSERT_GT(strace, 0) << "cannot start strace (is the strace package installed?)";

    bool reported = true;
    for (const std::string& caption : c.boxes) {
        const Window box = session.WaitForWindow(caption, 20000);
        reported = reported && box != 0;
        if (!reported) break;
        EXPECT_TRUE(session.WaitForFocus(box, 5000)) << "the box " << caption << " has no focus";
        session.TapKey(XK_Return);
        EXPECT_TRUE(e2e::WaitUntil([&] { return session.FindWindow(caption) == 0; }, 5000));
    }
    const bool shown = reported && session.WaitForWindow("frmD3D", 20000) != 0;
    if (shown && c.boxes.empty()) {
        EXPECT_TRUE(e2e::WaitUntil([&] { return FrameDrawn(session); }, 20000)) << "no frame";
    }
    session.TapKey(XK_Escape);
    int status = 0;
    const bool ended = testsupport::WaitForExit(strace, 20000, &status);
    if (!ended) testsupport::StopProcess(strace, 1000);
    ASSERT_TRUE(reported) << "a report did not appear";
    ASSERT_TRUE(shown) << "the program's window did not appear";
    ASSERT_TRUE(ended) << "Escape did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    std::vector<std::string> unexpected;
    int traced = 0;
    for (const auto& entry : std::filesystem::directory_iterator(traces)) {
        for (const Access& a : ReadTrace(entry.path().string())) {
            ++traced;
            const Places places{home, cache};
            const Rule* rule =
                a.writes ? Match(kWrites, a.path, places) : Match(kReads, a.path, places);
            if (rule == nullptr)
                unexpected.push_back(a.call + (a.writes ? " for writing: " : ": ") + a.path);
        }
    }
    EXPECT_GT(traced, 10) << "strace saw no file accesses at all: the trace is broken";
    std::sort(unexpected.begin(), unexpected.end());
    unexpected.erase(std::unique(unexpected.begin(), unexpected.end()), unexpected.end());
    EXPECT_THAT(unexpected, IsEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(home)) << "something was written into " << home;
    std::vector<std::string> cached;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        cached.push_back(entry.path().filename().string());
    switch (c.cache) {
    case DriverCache::kFilled:
        EXPECT_THAT(cached, ::testing::ElementsAre("mesa_shader_cache"))
            << "the driver's cache is the driver's to keep";
        if (cached.size() == 1) {
            EXPECT_FALSE(std::filesystem::is_empty(cache + "/" + cached[0]));
        }
        break;
    case DriverCache::kUntouched:
        EXPECT_THAT(cached, IsEmpty()) << "the user turned the driver's cache off";
        break;
    case DriverCache::kEither:
        EXPECT_THAT(cached,
                    ::testing::AnyOf(IsEmpty(), ::testing::ElementsAre("mesa_shader_cache")));
        break;
    }

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::filesystem::remove_all(cache, ignored);
    std::filesystem::remove_all(traces, ignored);
}

INSTANTIATE_TEST_SUITE_P(Reliability, NoFileIO,
                         ::testing::Values(RunCase{"Drawing", {}, {}, DriverCache::kFilled},
                                           RunCase{"DrawingWithTheDriversCacheOff",
                                                   {"MESA_SHADER_CACHE_DISABLE=true"},
                                                   {},
                                                   DriverCache::kUntouched},
                                           RunCase{"WithItsThreeReports",
                                                   testsupport::NoUsableGl(),
                                                   {"InitD3D", "InitPoint", "Render"},
                                                   DriverCache::kEither}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace reliability
