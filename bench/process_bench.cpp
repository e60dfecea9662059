// The whole-process benchmark: runs the real program and the floor (a program that only clears
// and presents through the same device) alternately in a private Xvfb at each screen size, counts
// their presents from outside with the preloaded present_counter, and prints the medians side by
// side with the ratio program / floor and the targets. Needs Xvfb (and openbox, unless --no-wm)
// and the tests' x_test_support for starting and stopping processes.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;

struct Size {
    int width = 0;
    int height = 0;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

struct Options {
    int runs = 5;
    long frames = 600;
    long warmup = 50;
    int timeoutS = 60;
    bool windowManager = true;
    std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    std::string program = ROSETTE_BENCH_PROGRAM;
    std::string floor = ROSETTE_BENCH_FLOOR;
    std::string preload = ROSETTE_BENCH_PRELOAD;
    std::string workDir;
};

// What one run of one process measured.
struct Sample {
    double fps = 0;
    double cpuMsPerFrame = 0;
    double firstFrameMs = 0;
    double peakRssMiB = 0;
    double focusMs = -1; // when the process had the focus, where it says so (the floor does)
};

struct Outcome {
    std::optional<Sample> sample;
    std::string error;
};

// The per-size targets of CPU per frame, program / floor.
double CpuRatioTarget(const Size& s) {
    if (s.width == 1280 && s.height == 720) return 1.15;
    if (s.width == 1920 && s.height == 1080) return 1.10;
    if (s.width == 3840 && s.height == 2160) return 1.05;
    return 0;
}
constexpr double kFirstFrameSlackMs = 20;
// A pause before each run, for the X server to finish with the previous client.
constexpr int kSettleMs = 300;
constexpr double kPeakRssSlackMiB = 20;

void Usage() {
    std::fprintf(stderr,
                 "usage: process_bench [--runs N] [--frames N] [--warmup N] [--timeout S]\n"
                 "                     [--sizes WxH,WxH,...] [--no-wm] [--program PATH]\n"
                 "                     [--floor PATH] [--preload PATH] [--keep DIR]\n"
                 "  --runs     runs of each process per size, alternating (default 5)\n"
                 "  --frames   presents per run; the process is ended after them (default 600)\n"
                 "  --warmup   presents before the per-frame figures start (default 50)\n"
                 "  --timeout  seconds a run may take before it is killed (default 60)\n"
                 "  --sizes    screen sizes (default 1280x720,1920x1080,3840x2160)\n"
                 "  --no-wm    no window manager in the X server\n"
                 "  --keep     write each run's figures and log into DIR and keep them\n");
}

std::optional<Size> ParseSize(const std::string& s) {
    Size size;
    char x = 0;
    std::istringstream in(s);
    if (!(in >> size.width >> x >> size.height) || x != 'x' || !in.eof()) return std::nullopt;
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

std::optional<Options> ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        const auto number = [&](long lo) -> std::optional<long> {
            const auto v = value();
            if (!v) return std::nullopt;
            char* end = nullptr;
            const long n = std::strtol(v->c_str(), &end, 10);
            if (*end != '\0' || n < lo) return std::nullopt;
            return n;
        };
        if (arg == "--no-wm") {
            o.windowManager = false;
        } else if (arg == "--runs" || arg == "--frames" || arg == "--warmup" ||
                   arg == "--timeout") {
            const auto n = number(arg == "--warmup" ? 1 : arg == "--frames" ? 2 : 1);
            if (!n) return std::nullopt;
            if (arg == "--runs") o.runs = static_cast<int>(*n);
            if (arg == "--frames") o.frames = *n;
            if (arg == "--warmup") o.warmup = *n;
            if (arg == "--timeout") o.timeoutS = static_cast<int>(*n);
        } else if (arg == "--sizes") {
            const auto v = value();
            if (!v) return std::nullopt;
            o.sizes.clear();
            std::istringstream in(*v);
            for (std::string item; std::getline(in, item, ',');) {
                const auto size = ParseSize(item);
                if (!size) return std::nullopt;
                o.sizes.push_back(*size);
            }
            if (o.sizes.empty()) return std::nullopt;
        } else if (arg == "--program" || arg == "--floor" || arg == "--preload" ||
                   arg == "--keep") {
            const auto v = value();
            if (!v) return std::nullopt;
            (arg == "--program"   ? o.program
             : arg == "--floor"   ? o.floor
             : arg == "--preload" ? o.preload
                                  : o.workDir) = *v;
        } else {
            return std::nullopt;
        }
    }
    if (o.warmup >= o.frames) return std::nullopt;
    return o;
}

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::map<std::string, double> ReadFigures(const fs::path& path) {
    std::map<std::string, double> figures;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    while (in >> key >> value)
        figures[key] = value;
    return figures;
}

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

std::optional<std::int64_t> LogValue(const fs::path& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " ", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    return std::nullopt;
}

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

Outcome RunOnce(const Options& o, const std::string& display, const std::string& exe,
                const fs::path& stem) {
    const fs::path out = stem.string() + ".txt";
    const fs::path log = stem.string() + ".log";
    fs::remove(out);
    const std::int64_t t0 = MonotonicNs();
    const std::vector<std::string> env = {
        "DISPLAY=" + display,
        "-WAYLAND_DISPLAY",
        "SDL_VIDEODRIVER=x11",
        // The program keeps Mesa's shader cache off (it writes no file); every process runs so,
        // and none of them depends on what an earlier run left in the cache.
        "MESA_SHADER_CACHE_DISABLE=true",
        "LD_PRELOAD=" + o.preload,
        "ROSETTE_BENCH_OUT=" + out.string(),
        "ROSETTE_BENCH_FRAMES=" + std::to_string(o.frames),
        "ROSETTE_BENCH_WARMUP=" + std::to_string(o.warmup),
        "ROSETTE_BENCH_T0_NS=" + std::to_string(t0),
    };
    const pid_t pid = testsupport::Spawn({exe}, env, log.string());
    if (pid < 0) return {std::nullopt, "cannot start " + exe};

    int status = 0;
    if (!testsupport::WaitForExit(pid, o.timeoutS * 1000, &status)) {
        testsupport::StopProcess(pid);
        return {std::nullopt, "no " + std::to_string(o.frames) + " presents within " +
                                  std::to_string(o.timeoutS) + " s; killed. Its output:\n" +
                                  LogTail(log, 10)};
    }
    auto f = ReadFigures(out);
    if (!f.count("peak_rss_kb") || f["measured_wall_ms"] <= 0 || f["measured_frames"] <= 0) {
        return {std::nullopt, "ended (" + Describe(status) + ") before " +
                                  std::to_string(o.frames) + " presents. Its output:\n" +
                                  LogTail(log, 10)};
    }
    Sample s;
    s.fps = f["measured_frames"] / (f["measured_wall_ms"] / 1000.0);
    s.cpuMsPerFrame = f["measured_cpu_ms"] / f["measured_frames"];
    s.firstFrameMs = f["first_present_ms"];
    s.peakRssMiB = f["peak_rss_kb"] / 1024.0;
    if (const auto focus = LogValue(log, "focus_gained_ns"))
        s.focusMs = static_cast<double>(*focus - t0) / 1e6;
    return {s, {}};
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Sample Medians(const std::vector<Sample>& samples) {
    const auto med = [&](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples)
            if (s.*field >= 0) v.push_back(s.*field);
        return v.empty() ? -1.0 : Median(v);
    };
    return {med(&Sample::fps), med(&Sample::cpuMsPerFrame), med(&Sample::firstFrameMs),
            med(&Sample::peakRssMiB), med(&Sample::focusMs)};
}

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string model, family, number;
    for (std::string line; std::getline(in, line);) {
        const auto value = [&] { return line.substr(line.find(':') + 2); };
        if (model.empty() && line.rfind("model name", 0) == 0) model = value();
        if (family.empty() && line.rfind("cpu family", 0) == 0) family = value();
        if (number.empty() && line.rfind("model\t", 0) == 0) number = value();
    }
    return model + " (family " + family + ", model " + number + "), " +
           std::to_string(std::thread::hardware_concurrency()) + " threads";
}

// The floor writes the GL renderer into its output; it names the rasteriser of the table.
std::string Renderer(const fs::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("renderer: ", 0) == 0) return line.substr(10);
    return "unknown";
}

struct Row {
    const char* figure;
    double Sample::*field;
    const char* format;
};

// Each run's samples, by run number; a failed run leaves its place empty.
using Runs = std::vector<std::optional<Sample>>;

std::vector<Sample> Succeeded(const Runs& runs) {
    std::vector<Sample> out;
    for (const auto& r : runs)
        if (r) out.push_back(*r);
    return out;
}

struct SizeResult {
    std::string programName;
    Size size;
    Sample floor, program;
    double pairMin = 0, pairMedian = 0, pairMax = 0; // CPU per frame, program / floor, by pair
    int pairs = 0;
};

SizeResult Summarise(const std::string& programName, const Size& size, const Runs& floorRuns,
                     const Runs& programRuns) {
    SizeResult r{programName, size, Medians(Succeeded(floorRuns)), Medians(Succeeded(programRuns))};
    std::vector<double> ratios;
    for (std::size_t i = 0; i < floorRuns.size() && i < programRuns.size(); ++i)
        if (floorRuns[i] && programRuns[i] && floorRuns[i]->cpuMsPerFrame > 0)
            ratios.push_back(programRuns[i]->cpuMsPerFrame / floorRuns[i]->cpuMsPerFrame);
    if (!ratios.empty()) {
        r.pairs = static_cast<int>(ratios.size());
        r.pairMin = *std::min_element(ratios.begin(), ratios.end());
        r.pairMax = *std::max_element(ratios.begin(), ratios.end());
        r.pairMedian = Median(ratios);
    }
    return r;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISS";
}

void PrintSize(const SizeResult& r) {
    std::printf("\n%s: medians\n", r.size.name().c_str());
    std::printf("| figure                 |    floor | %8.8s |  ratio | target            | "
                "    |\n",
                r.programName.c_str());
    std::printf("|------------------------|---------:|---------:|-------:|-------------------|"
                "-----|\n");
    const Row rows[] = {{"frames per second", &Sample::fps, "%8.1f"},
                        {"CPU ms per frame", &Sample::cpuMsPerFrame, "%8.3f"},
                        {"ms to first frame", &Sample::firstFrameMs, "%8.1f"},
                        {"peak RSS (MiB)", &Sample::peakRssMiB, "%8.1f"},
                        {"ms to focus", &Sample::focusMs, "%8.1f"}};
    const double cpuTarget = CpuRatioTarget(r.size);
    for (const Row& row : rows) {
        const double f = r.floor.*row.field;
        const double p = r.program.*row.field;
        if (f < 0 && p < 0) continue;
        char target[32] = "";
        const char* verdict = "";
        if (row.field == &Sample::cpuMsPerFrame && cpuTarget > 0) {
            std::snprintf(target, sizeof target, "ratio <= %.2f", cpuTarget);
            verdict = Verdict(p <= f * cpuTarget);
        } else if (row.field == &Sample::firstFrameMs) {
            std::snprintf(target, sizeof target, "<= floor + %.0f ms", kFirstFrameSlackMs);
            verdict = Verdict(p <= f + kFirstFrameSlackMs);
        } else if (row.field == &Sample::peakRssMiB) {
            std::snprintf(target, sizeof target, "<= floor + %.0f MiB", kPeakRssSlackMiB);
            verdict = Verdict(p <= f + kPeakRssSlackMiB);
        }
        const auto cell = [&](double v) {
            if (v < 0)
                std::printf("%8s", "-");
            else
                std::printf(row.format, v);
        };
        std::printf("| %-22s | ", row.figure);
        cell(f);
        std::printf(" | ");
        cell(p);
        if (f > 0 && p >= 0)
            std::printf(" | %6.3f", p / f);
        else
            std::printf(" | %6s", "-");
        std::printf(" | %-17s | %-4s|\n", target, verdict);
    }
    if (r.pairs > 0) {
        std::printf("CPU per frame, program / floor, run by run: median %.3f, range %.3f to %.3f "
                    "(%d pairs)\n",
                    r.pairMedian, r.pairMin, r.pairMax, r.pairs);
    }
}

// One line per size, for the documentation.
void PrintSummary(const std::vector<SizeResult>& results) {
    const char* name = results.front().programName.c_str();
    std::printf("\n| size | fps floor / %s | CPU ms per frame floor / %s | ratio (target) | ms to "
                "first frame floor / %s | peak RSS MiB floor / %s |\n",
                name, name, name, name);
    std::printf("|---|---|---|---|---|---|\n");
    for (const SizeResult& r : results) {
        const Sample& f = r.floor;
        const Sample& p = r.program;
        char target[16] = "-";
        if (CpuRatioTarget(r.size) > 0)
            std::snprintf(target, sizeof target, "%.2f", CpuRatioTarget(r.size));
        std::printf("| %s | %.0f / %.0f | %.2f / %.2f | %.3f (%s) | %.0f / %.0f | %.1f / %.1f |\n",
                    r.size.name().c_str(), f.fps, p.fps, f.cpuMsPerFrame, p.cpuMsPerFrame,
                    f.cpuMsPerFrame > 0 ? p.cpuMsPerFrame / f.cpuMsPerFrame : 0.0, target,
                    f.firstFrameMs, p.firstFrameMs, f.peakRssMiB, p.peakRssMiB);
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = ParseArgs(argc, argv);
    if (!parsed) {
        Usage();
        return 2;
    }
    Options o = *parsed;
    for (const std::string* path : {&o.program, &o.floor, &o.preload}) {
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

    std::printf("machine: %s\n", CpuModel().c_str());
    std::printf("runs: %d of each per size, %ld presents each, figures per frame from present "
                "%ld on\n",
                o.runs, o.frames, o.warmup);
    std::fflush(stdout);

    int failures = 0;
    std::string renderer;
    std::vector<SizeResult> results;
    const std::string programName = fs::path(o.program).filename().string();
    for (const Size& size : o.sizes) {
        testsupport::XServer x({size.width, size.height, 24, o.windowManager});
        if (!x.ok()) {
            std::fprintf(stderr, "process_bench: %s: %s\n", size.name().c_str(), x.error().c_str());
            ++failures;
            continue;
        }
        Runs floorRuns(static_cast<std::size_t>(o.runs));
        Runs programRuns(static_cast<std::size_t>(o.runs));
        for (int run = 1; run <= o.runs; ++run) {
            // The second of a pair tends to run a little slower (the X server is still busy
            // with the first one's exit), so the order changes from run to run.
            using Entry = std::pair<const char*, const std::string*>;
            Entry order[] = {{"floor", &o.floor}, {programName.c_str(), &o.program}};
            if (run % 2 == 0) std::swap(order[0], order[1]);
            for (const auto& [name, exe] : order) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
                const fs::path stem = fs::path(o.workDir) / (std::string(name) + "-" + size.name() +
                                                             "-" + std::to_string(run));
                const Outcome r = RunOnce(o, x.display(), *exe, stem);
                if (!r.sample) {
                    std::printf("%s %-7s run %d: FAILED: %s\n", size.name().c_str(), name, run,
                                r.error.c_str());
                    ++failures;
                    continue;
                }
                const Sample& s = *r.sample;
                std::printf("%s %-7s run %d: %7.1f fps %7.3f CPU ms/frame %7.1f ms to first "
                            "frame %6.1f MiB\n",
                            size.name().c_str(), name, run, s.fps, s.cpuMsPerFrame, s.firstFrameMs,
                            s.peakRssMiB);
                std::fflush(stdout);
                const bool isFloor = exe == &o.floor;
                (isFloor ? floorRuns : programRuns)[static_cast<std::size_t>(run - 1)] = s;
                if (renderer.empty() && isFloor) renderer = Renderer(stem.string() + ".log");
            }
        }
        if (!Succeeded(floorRuns).empty() && !Succeeded(programRuns).empty()) {
            results.push_back(Summarise(programName, size, floorRuns, programRuns));
            PrintSize(results.back());
        }
        std::fflush(stdout);
    }
    if (!results.empty()) PrintSummary(results);
    std::printf("\nrenderer: %s\n", renderer.empty() ? "unknown" : renderer.c_str());
    if (!keep) fs::remove_all(o.workDir);
    if (failures > 0) std::printf("%d run(s) failed\n", failures);
    return failures > 0 ? 1 : 0;
}
