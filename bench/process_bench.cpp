// The whole-process benchmark: runs the real program, the floor (a program that only clears and
// presents through the same device and window handling) and the bare SDL2 program (SDL and GL
// alone) in turn in a private Xvfb at each screen size, counts their presents from outside with
// the preloaded present_counter, and prints the medians side by side with the program's
// difference or ratio to each of the others and the targets. Needs Xvfb (and openbox, unless
// --no-wm) and the tests' x_test_support for starting and stopping processes.
//
// This file is the runner: options, the X server, each run and what it left behind. What a
// figure is and its targets are in process_figures.*, the tables in process_report.*.
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/process_figures.h"
#include "bench/process_report.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using bench::Contestant;
using bench::Sample;
using bench::Size;

struct Options {
    int runs = 5;
    long seconds = 10; // measured after the warm-up; 0: `frames` presents instead
    long frames = 600;
    long warmup = 50;
    int timeoutS = 60;
    bool windowManager = true;
    std::vector<Size> sizes = bench::kDefaultSizes;
    // The program has to stay first: PrintSize and PrintCold take its name from the front of this
    // list.
    std::vector<Contestant> contestants = {{"program", ROSETTE_BENCH_PROGRAM},
                                           {"floor", ROSETTE_BENCH_FLOOR},
                                           {"bare", ROSETTE_BENCH_BARE}};
    std::string preload = ROSETTE_BENCH_PRELOAD;
    // Empty means a temporary directory that main makes and deletes at the end; a path given with
    // --keep is left in place.
    std::string workDir;
    // The GL driver's shader cache as a user has it: on, and warm from the first start (each
    // process and size has a cache directory of its own, started empty); off with --no-cache.
    bool driverCache = true;
};

bench::RunValues ReadValues(const fs::path& path) {
    bench::RunValues values;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    while (in >> key >> value)
        values[key] = value;
    return values;
}

// The last `lines` lines of a log, indented for an error message. The comparison before the
// subtraction keeps the unsigned index from wrapping for short logs: with a limit of 10, a log of
// 25 lines starts at index 15 and one of 4 lines at 0.
std::string LogTail(const fs::path& path, std::size_t lines) {
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string tail;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        tail += "    | " + all[i] + "\n";
    return tail;
}

// Decodes a wait status, in which the exit code and the signal number are packed and can only be
// taken out once the kind of ending is known.
std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// The floor writes the GL renderer into its output; it names the rasteriser of the table.
std::string Renderer(const fs::path& log) {
    // Gives "unknown" if the log cannot be opened or has no such line; 10 is the length of
    // "renderer: ".
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("renderer: ", 0) == 0) return line.substr(10);
    return "unknown";
}

// A pause before each run, for the X server to finish with the previous client.
constexpr int kSettleMs = 300;
// The root's colour while no window covers it: one that none of the programs draws, so that a
// frame is not taken for on the screen before its window is (see present_counter.cpp).
constexpr unsigned long kRootRgb = 0xFF00FF;

std::optional<Options> ParseArgs(int argc, char** argv) {
    Options o;
    const auto find = [&](const std::string& role) -> Contestant* {
        for (Contestant& c : o.contestants)
            if (c.role == role) return &c;
        return nullptr;
    };
    const auto exe = [&](const std::string& role, const char* help) {
        return bench::Text("--" + role, "PATH", help, [&find, role](const std::string& v) {
            Contestant* c = find(role); // none once --only left it out
            if (c != nullptr) c->exe = v;
            return c != nullptr;
        });
    };
    const std::vector<bench::Option> options = {
        bench::Number("--runs", "runs of each process per size, in turn (default 5)", 1,
                      [&](long n) { o.runs = static_cast<int>(n); }),
        bench::Number("--seconds",
                      "seconds measured per run after the warm-up; the process is ended\n"
                      "then, and at least 2 s after its first frame on screen (default 10)",
                      1, [&](long n) { o.seconds = n; }),
        bench::Number("--frames", "instead: presents per run, the process ended after them", 2,
                      [&](long n) { o.frames = n, o.seconds = 0; }),
        bench::Number("--warmup", "presents before the per-frame figures start (default 50)", 1,
                      [&](long n) { o.warmup = n; }),
        bench::Number("--timeout", "seconds a run may take before it is killed (default 60)", 1,
                      [&](long n) { o.timeoutS = static_cast<int>(n); }),
        bench::Text("--sizes", "WxH,WxH,...", "screen sizes (default 1280x720,1920x1080,3840x2160)",
                    [&](const std::string& v) {
                        const auto sizes = bench::ParseSizes(v);
                        if (sizes) o.sizes = *sizes;
                        return sizes.has_value();
                    }),
        bench::Flag("--no-wm", "no window manager in the X server",
                    [&] { o.windowManager = false; }),
        exe("program", "the program measured (default: this build's)"),
        exe("floor", "the floor (default: this build's present_floor)"),
        exe("bare", "the bare program (default: this build's bare_sdl)"),
        bench::Text("--only", "ROLE,...",
                    "run only these of program, floor, bare (the program always)",
                    [&](const std::string& v) {
                        std::vector<std::string> roles = {"program"};
                        std::string rest = v + ",";
                        for (auto comma = rest.find(','); comma != std::string::npos;
                             rest.erase(0, comma + 1), comma = rest.find(',')) {
                            const std::string role = rest.substr(0, comma);
                            if (find(role) == nullptr) return false;
                            roles.push_back(role);
                        }
                        std::erase_if(o.contestants, [&](const Contestant& c) {
                            return std::find(roles.begin(), roles.end(), c.role) == roles.end();
                        });
                        return true;
                    }),
        bench::Text("--preload", "PATH", "the present counter (default: this build's)", &o.preload),
        bench::Text("--keep", "DIR", "write each run's figures and log into DIR and keep them",
                    &o.workDir),
        bench::Flag("--no-cache",
                    "the GL driver's shader cache off (MESA_SHADER_CACHE_DISABLE=true);\n"
                    "otherwise each process first starts once with an empty cache (the\n"
                    "cold start, reported apart) and the measured runs find it warm",
                    [&] { o.driverCache = false; }),
    };
    if (!bench::ParseOptions(argc, argv, "process_bench", options)) return std::nullopt;
    if (o.seconds == 0 && o.warmup >= o.frames) {
        std::fprintf(stderr, "process_bench: --warmup must be below --frames\n");
        return std::nullopt;
    }
    return o;
}

// Either a sample, or no sample and an error that says why; callers test `sample`.
struct Outcome {
    std::optional<Sample> sample;
    std::string error;
};

Outcome RunOnce(const Options& o, const testsupport::XServer& x, const std::string& exe,
                const fs::path& stem, const fs::path& cache) {
    const std::string& display = x.display();
    const fs::path out = stem.string() + ".txt";
    const fs::path log = stem.string() + ".log";
    fs::remove(out);
    const std::int64_t t0 = bench::ClockNs();
    const std::vector<std::string> env = {
        "DISPLAY=" + display,
        "-WAYLAND_DISPLAY",
        "SDL_VIDEODRIVER=x11",
        o.driverCache ? "-MESA_SHADER_CACHE_DISABLE" : "MESA_SHADER_CACHE_DISABLE=true",
        "-MESA_SHADER_CACHE_DIR",
        "XDG_CACHE_HOME=" + cache.string(),
        "LD_PRELOAD=" + o.preload,
        "ROSETTE_BENCH_OUT=" + out.string(),
        o.seconds > 0 ? "ROSETTE_BENCH_SECONDS=" + std::to_string(o.seconds)
                      : "ROSETTE_BENCH_FRAMES=" + std::to_string(o.frames),
        "ROSETTE_BENCH_SERVER_PID=" + std::to_string(x.serverPid()),
        "ROSETTE_BENCH_WARMUP=" + std::to_string(o.warmup),
        "ROSETTE_BENCH_T0_NS=" + std::to_string(t0),
    };
    const pid_t pid = testsupport::Spawn({exe}, env, log.string());
    if (pid < 0) return {std::nullopt, "cannot start " + exe};
    const std::string goal = o.seconds > 0 ? std::to_string(o.seconds) + " s of presents"
                                           : std::to_string(o.frames) + " presents";

    int status = 0;
    if (!testsupport::WaitForExit(pid, o.timeoutS * 1000, &status)) {
        testsupport::StopProcess(pid);
        return {std::nullopt, "no " + goal + " within " + std::to_string(o.timeoutS) +
                                  " s; killed. Its output:\n" + LogTail(log, 10)};
    }
    const auto f = ReadValues(out);
    if (!f.count("peak_rss_kb") || !f.count("measured_frames")) {
        return {std::nullopt, "ended (" + Describe(status) + ") before " + goal +
                                  ". Its output:\n" + LogTail(log, 10)};
    }
    if (!f.count("first_shown_ms"))
        return {std::nullopt, "no frame of it was ever seen on the screen"};
    return {bench::ReadSample(f, log, t0), {}};
}

// Gives the root the colour the preload's screen check depends on. Without a connection or a
// colour cell the root is left as it is.
void PaintRoot(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr) return;
    XColor colour{};
    // X colour channels have 16 bits. Multiplying by 257 repeats the byte in both halves, so 0xFF
    // becomes 0xFFFF and 0 stays 0.
    colour.red = static_cast<unsigned short>(((kRootRgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((kRootRgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((kRootRgb & 0xFF) * 257);
    const int screen = DefaultScreen(dpy);
    if (XAllocColor(dpy, DefaultColormap(dpy, screen), &colour) != 0) {
        XSetWindowBackground(dpy, RootWindow(dpy, screen), colour.pixel);
        // Setting the background does not repaint what is already visible; clearing the window
        // does.
        XClearWindow(dpy, RootWindow(dpy, screen));
    }
    XCloseDisplay(dpy);
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = ParseArgs(argc, argv);
    if (!parsed) return 2;
    Options o = *parsed;
    std::vector<std::string*> paths = {&o.preload};
    for (Contestant& c : o.contestants)
        paths.push_back(&c.exe);
    for (const std::string* path : paths) {
        if (access(path->c_str(), X_OK | R_OK) != 0) {
            std::fprintf(stderr, "process_bench: %s is missing (build it first)\n", path->c_str());
            return 2;
        }
    }
    o.preload = fs::absolute(o.preload).string();

    const bool keep = !o.workDir.empty();
    if (!keep) {
        char dir[] = "/tmp/rosette-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::perror("process_bench: mkdtemp");
            return 2;
        }
        o.workDir = dir;
    }
    fs::create_directories(o.workDir);

    std::printf("machine: %s\n", bench::MachineName().c_str());
    const std::string span = o.seconds > 0 ? std::to_string(o.seconds) + " s measured"
                                           : std::to_string(o.frames) + " presents";
    std::printf("runs: %d of each per size, %s each (and at least 2 s after the first frame on "
                "screen), figures from present %ld on; %s; %s\n",
                o.runs, span.c_str(), o.warmup, o.windowManager ? "openbox" : "no window manager",
                o.driverCache ? "the driver's shader cache warm (after one cold start each)"
                              : "the driver's shader cache off");
    std::fflush(stdout);

    int failures = 0;
    std::string renderer;
    std::vector<bench::SizeResult> results;
    for (const Size& size : o.sizes) {
        testsupport::XServer x({size.width, size.height, 24, o.windowManager});
        if (!x.ok()) {
            std::fprintf(stderr, "process_bench: %s: %s\n", size.Name().c_str(), x.error().c_str());
            ++failures;
            continue;
        }
        PaintRoot(x.display());
        std::map<std::string, bench::Runs> runs;
        for (const Contestant& c : o.contestants)
            runs[c.role] = bench::Runs(static_cast<std::size_t>(o.runs));
        // Each process's first start, with its cache empty; the measured runs after it find
        // the cache as the first one left it.
        const auto cacheOf = [&](const Contestant& c) {
            return fs::path(o.workDir) / "cache" / (c.role + "-" + size.Name());
        };
        std::map<std::string, Sample> cold;
        for (const Contestant& c : o.contestants) {
            fs::remove_all(cacheOf(c));
            fs::create_directories(cacheOf(c));
            if (!o.driverCache) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            const fs::path stem = fs::path(o.workDir) / (c.role + "-" + size.Name() + "-cold");
            const Outcome r = RunOnce(o, x, c.exe, stem, cacheOf(c));
            if (!r.sample) {
                std::printf("%s %-13s cold start: FAILED: %s\n", size.Name().c_str(),
                            c.Name().c_str(), r.error.c_str());
                ++failures;
                continue;
            }
            cold[c.role] = *r.sample;
        }
        for (int run = 1; run <= o.runs; ++run) {
            // Later ones of a round tend to run a little slower (the X server is still busy
            // with the previous one's exit), so the order turns from run to run.
            std::vector<const Contestant*> order;
            for (const Contestant& c : o.contestants)
                order.push_back(&c);
            std::rotate(order.begin(), order.begin() + (run - 1) % order.size(), order.end());
            for (const Contestant* c : order) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
                const fs::path stem =
                    fs::path(o.workDir) / (c->role + "-" + size.Name() + "-" + std::to_string(run));
                const Outcome r = RunOnce(o, x, c->exe, stem, cacheOf(*c));
                if (!r.sample) {
                    std::printf("%s %-13s run %d: FAILED: %s\n", size.Name().c_str(),
                                c->Name().c_str(), run, r.error.c_str());
                    ++failures;
                    continue;
                }
                const Sample& s = *r.sample;
                bench::PrintRun(size, *c, run, s);
                std::fflush(stdout);
                runs[c->role][static_cast<std::size_t>(run - 1)] = s;
                if (renderer.empty() && c->role == "floor")
                    renderer = Renderer(stem.string() + ".log");
            }
        }
        results.push_back(bench::Summarise(o.contestants, size, runs));
        bench::PrintSize(o.contestants, results.back());
        bench::PrintCold(o.contestants, size, cold);
        std::fflush(stdout);
    }
    if (!results.empty()) bench::PrintSummary(o.contestants, results);
    std::printf("\nrenderer: %s\n", renderer.empty() ? "unknown" : renderer.c_str());
    if (!keep) fs::remove_all(o.workDir);
    if (failures > 0) std::printf("%d run(s) failed\n", failures);
    return failures > 0 ? 1 : 0;
}
