// The whole-process benchmark: runs the real program, the floor (a program that only clears and
// presents through the same device and window handling) and the bare SDL2 program (SDL and GL
// alone) in turn in a private Xvfb at each screen size, counts their presents from outside with
// the preloaded present_counter, and prints the medians side by side with the program's
// difference or ratio to each of the others and the targets. Needs Xvfb (and openbox, unless
// --no-wm) and the tests' x_test_support for starting and stopping processes.
//
// A figure is a row of the Figures table: how it is read from a run, how it is compared and
// which targets hold for it; a new figure is one more row.
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The form name() writes, such as "1280x720", is the one ParseSize reads. It also becomes part of
// the log, figure and cache paths, so it has to stay usable in a file name.
struct Size {
    int width = 0;
    int height = 0;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// One of the processes that take turns. The program is compared with each of the others.
struct Contestant {
    // The role is the key that ties the tables together: samples, medians, pairs and targets are
    // looked up by it, while name() is only for display. Two processes with the same file name
    // therefore stay apart.
    std::string role; // "program", "floor", "bare": what the figures' targets name
    std::string exe;
    std::string name() const { return fs::path(exe).filename().string(); }
};

// The defaults describe a full benchmark; ParseArgs overrides them and main fills in workDir when
// it is left empty.
struct Options {
    int runs = 5;
    // A value above 0 takes precedence over `frames`, both in what RunOnce passes to the preload
    // and in the messages.
    long seconds = 10; // measured after the warm-up; 0: `frames` presents instead
    long frames = 600;
    long warmup = 50;
    // Covers the whole run, start-up and warm-up included. A timeout shorter than `seconds` makes
    // each run fail, because the process is killed before the figures are written.
    int timeoutS = 60;
    bool windowManager = true;
    std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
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

// What one run of one process measured, by figure key; a figure the run did not give is absent.
using Sample = std::map<std::string, double>;

// The program against one of the others: its value over theirs, or its value minus theirs.
enum class Compare { Ratio, Difference };

// A limit on the program's median comparison with one role. PrintSize checks it only in the column
// of that role, and in the sense (ratio or difference) that the figure's `compare` sets.
struct Target {
    std::string against; // role
    // The limit at a size: the most the ratio or difference may be; 0 where none holds.
    std::function<double(const Size&)> limit;
    // Printed straight after the limit, so it brings its own leading space, as in " ms".
    std::string unit;
};

// One row of the table. The key is what samples and medians are stored under and what main and
// PrintCold ask for by name, so renaming one means changing those places too. The format must take
// exactly one double, since Format passes one.
struct Figure {
    std::string key;
    std::string label;
    const char* format;
    Compare compare;
    // From the preload's figures ("key value" lines) and the run's log; nullopt if not given.
    std::function<std::optional<double>(const std::map<std::string, double>&, const fs::path& log,
                                        std::int64_t t0)>
        read;
    std::vector<Target> targets = {};
    // Where the program's own median must lie, at every size.
    std::optional<std::pair<double, double>> own = std::nullopt;
};

// Keeps a missing figure distinct from a measured 0, which matters because a missing one drops out
// of the medians instead of pulling them down.
std::optional<double> Field(const std::map<std::string, double>& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? std::nullopt : std::optional<double>(it->second);
}

// The same clock the preload reads, so the t0 taken here before the start can be subtracted from
// times taken in the other process. Widening tv_sec first keeps the multiplication in 64 bits: 2 s
// and 5 ns give 2000000005.
std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Reads pairs until one does not parse. A file that does not exist gives an empty map, which
// RunOnce takes as a run that ended early; if a key comes twice, the later value stays.
std::map<std::string, double> ReadFigures(const fs::path& path) {
    std::map<std::string, double> figures;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    while (in >> key >> value)
        figures[key] = value;
    return figures;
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

// The integer after the first line that begins with the key and a space; the space keeps a longer
// key with the same beginning from matching. Nullopt when no line has it.
std::optional<std::int64_t> LogValue(const fs::path& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " ", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    return std::nullopt;
}

// Decodes a wait status, in which the exit code and the signal number are packed and can only be
// taken out once the kind of ending is known.
std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// Takes the values by copy because it sorts them. An even count gives the mean of the middle two:
// {3, 1, 2, 10} sorts to 1, 2, 3, 10 and gives 2.5. Empty input gives 0, so MedianOf and Summarise
// test for it first.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Keeps the first value of each field, since /proc/cpuinfo repeats them for every logical CPU.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string model, family, number;
    for (std::string line; std::getline(in, line);) {
        // Reads whatever line the loop is at; the 2 steps over the colon and the space after it.
        const auto value = [&] { return line.substr(line.find(':') + 2); };
        if (model.empty() && line.rfind("model name", 0) == 0) model = value();
        if (family.empty() && line.rfind("cpu family", 0) == 0) family = value();
        // The tab tells the "model" line from "model name", which has a space there.
        if (number.empty() && line.rfind("model\t", 0) == 0) number = value();
    }
    return model + " (family " + family + ", model " + number + "), " +
           std::to_string(std::thread::hardware_concurrency()) + " threads";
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

// Accepts WIDTHxHEIGHT with both above zero.
std::optional<Size> ParseSize(const std::string& s) {
    Size size;
    char x = 0;
    std::istringstream in(s);
    // Reading the height of "1280x720" runs into the end of the text and sets eof. In "1280x720p"
    // the p is left over, eof is not set and the size is refused.
    if (!(in >> size.width >> x >> size.height) || x != 'x' || !in.eof()) return std::nullopt;
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

// A count over the measured span as a rate: 600 presents in 10000 ms give 60 per second. Without
// the count, or with a span that is not positive, there is no figure, which also avoids a division
// by zero.
std::optional<double> PerSecond(const std::map<std::string, double>& f, const std::string& key) {
    const auto n = Field(f, key), ms = Field(f, "measured_wall_ms");
    if (!n || !ms || *ms <= 0) return std::nullopt;
    return *n / (*ms / 1000.0);
}

// Wraps a fixed limit in the function type Target needs, for limits that do not depend on the
// screen size.
std::function<double(const Size&)> AtEverySize(double limit) {
    return [limit](const Size&) { return limit; };
}

// The table is built on the first call and every call returns the same vector. PrintCold relies on
// that, as it takes begin and end from separate calls. The order here is the order of the rows in
// PrintSize and of the columns in PrintSummary.
const std::vector<Figure>& Figures() {
    using F = std::map<std::string, double>;
    // Each `read` returns nullopt when its input is missing, so the figure is left out of that
    // run's sample while the others are kept. Only ranges in `own` and limits in `targets` get a
    // verdict; a row without them is printed for information.
    static const std::vector<Figure> figures = {
        {"fps",
         "presents per second",
         "%8.1f",
         Compare::Ratio,
         [](const F& f, const fs::path&, std::int64_t) { return PerSecond(f, "measured_frames"); },
         {},
         std::pair{57.0, 63.0}},
        // Frames that differ from the one before, as the device tells on the damage path.
        {"steps",
         "animation steps per second",
         "%8.1f",
         Compare::Ratio,
         [](const F& f, const fs::path&, std::int64_t) { return PerSecond(f, "measured_changed"); },
         {},
         std::pair{28.0, 34.0}},
        {"cores",
         "CPU cores (CPU s / wall s)",
         "%8.3f",
         Compare::Ratio,
         [](const F& f, const fs::path&, std::int64_t) -> std::optional<double> {
             // 500 ms of CPU time over 10000 ms of wall time is 0.05 cores. The CPU time is summed
             // over all threads, so the value can exceed 1.
             const auto cpu = Field(f, "measured_cpu_ms"), ms = Field(f, "measured_wall_ms");
             if (!cpu || !ms || *ms <= 0) return std::nullopt;
             return *cpu / *ms;
         },
         {},
         std::pair{0.0, 0.10}},
        {"server_cores",
         "X server cores",
         "%8.3f",
         Compare::Ratio,
         [](const F& f, const fs::path&, std::int64_t) -> std::optional<double> {
             // Present only when the preload was given a server pid. It covers the same span as
             // the program's own CPU time, so the two can be compared.
             const auto cpu = Field(f, "measured_server_cpu_ms"), ms = Field(f, "measured_wall_ms");
             if (!cpu || !ms || *ms <= 0) return std::nullopt;
             return *cpu / *ms;
         },
         {},
         std::pair{0.0, 0.012}},
        {"cpu", "CPU ms per frame", "%8.3f", Compare::Ratio,
         [](const F& f, const fs::path&, std::int64_t) -> std::optional<double> {
             // Unlike the cores figure this does not depend on the frame rate: a program
             // presenting half as often at the same cost per frame shows the same value here.
             const auto frames = Field(f, "measured_frames"), ms = Field(f, "measured_cpu_ms");
             if (!frames || !ms || *frames <= 0) return std::nullopt;
             return *ms / *frames;
         }},
        {"first_shown",
         "ms to first frame on screen",
         "%8.1f",
         Compare::Difference,
         [](const F& f, const fs::path&, std::int64_t) { return Field(f, "first_shown_ms"); },
         {{"bare", AtEverySize(15.0), " ms"}, {"floor", AtEverySize(20.0), " ms"}}},
        {"first_present", "ms to first present", "%8.1f", Compare::Difference,
         [](const F& f, const fs::path&, std::int64_t) { return Field(f, "first_present_ms"); }},
        // The process's own CPU time up to then: what start-up costs, less blurred by a busy
        // machine than the wall-clock times.
        {"cpu_first_present", "CPU ms to first present", "%8.1f", Compare::Difference,
         [](const F& f, const fs::path&, std::int64_t) {
             return Field(f, "cpu_to_first_present_ms");
         }},
        {"rss",
         "peak RSS 2 s later (MiB)",
         "%8.1f",
         Compare::Difference,
         [](const F& f, const fs::path&, std::int64_t) -> std::optional<double> {
             // The preload reports KiB, hence 1024. The limits below are in millions of bytes
             // turned into MiB: 15.0 * 1e6 / (1 << 20) is about 14.3 and 20 becomes about 19.1.
             const auto kb = Field(f, "peak_rss_2s_kb");
             return kb ? std::optional<double>(*kb / 1024.0) : std::nullopt;
         },
         {{"bare", AtEverySize(15.0 * 1e6 / (1 << 20)), " MiB"},
          {"floor", AtEverySize(20.0 * 1e6 / (1 << 20)), " MiB"}}},
        // Our stand-ins say when their window took the focus; the program may not draw before.
        {"focus", "ms to focus", "%8.1f", Compare::Difference,
         [](const F&, const fs::path& log, std::int64_t t0) -> std::optional<double> {
             // The value comes from the process's log, not from the preload, and must be on the
             // same clock as t0 for the subtraction to mean anything.
             const auto ns = LogValue(log, "focus_gained_ns");
             if (!ns) return std::nullopt;
             return static_cast<double>(*ns - t0) / 1e6;
         }},
    };
    return figures;
}

// A pause before each run, for the X server to finish with the previous client.
constexpr int kSettleMs = 300;
// The root's colour while no window covers it: one that none of the programs draws, so that a
// frame is not taken for on the screen before its window is (see present_counter.cpp).
constexpr unsigned long kRootRgb = 0xFF00FF;

void Usage() {
    std::fprintf(
        stderr, "usage: process_bench [--runs N] [--seconds S | --frames N] [--warmup N]\n"
                "                     [--timeout S]\n"
                "                     [--sizes WxH,WxH,...] [--no-wm] [--program PATH]\n"
                "                     [--floor PATH] [--bare PATH] [--only ROLE,...]\n"
                "                     [--preload PATH] [--keep DIR] [--no-cache]\n"
                "  --runs     runs of each process per size, in turn (default 5)\n"
                "  --seconds  seconds measured per run after the warm-up; the process is ended\n"
                "             then, and at least 2 s after its first frame on screen (default 10)\n"
                "  --frames   instead: presents per run, the process ended after them\n"
                "  --warmup   presents before the per-frame figures start (default 50)\n"
                "  --timeout  seconds a run may take before it is killed (default 60)\n"
                "  --sizes    screen sizes (default 1280x720,1920x1080,3840x2160)\n"
                "  --no-wm    no window manager in the X server\n"
                "  --only     run only these of program, floor, bare (the program always)\n"
                "  --keep     write each run's figures and log into DIR and keep them\n"
                "  --no-cache the GL driver's shader cache off (MESA_SHADER_CACHE_DISABLE=true);\n"
                "             otherwise each process first starts once with an empty cache (the\n"
                "             cold start, reported apart) and the measured runs find it warm\n");
}

// Nullopt stands for any argument that is unknown, incomplete or out of range, and main answers it
// with the usage text. Arguments take effect in the order given, so a later one overrides an
// earlier one.
std::optional<Options> ParseArgs(int argc, char** argv) {
    Options o;
    // Searches only the contestants still in the list. After --only has removed a role, a path for
    // that role is refused.
    const auto find = [&](const std::string& role) -> Contestant* {
        for (Contestant& c : o.contestants)
            if (c.role == role) return &c;
        return nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing the loop's index, so a branch may call it, or
        // number(), only once per option.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        const auto number = [&](long lo) -> std::optional<long> {
            const auto v = value();
            if (!v) return std::nullopt;
            char* end = nullptr;
            const long n = std::strtol(v->c_str(), &end, 10);
            // Refuses trailing characters such as "10s". An empty string parses as 0 and falls to
            // the lower bound, which is at least 1 for all callers.
            if (*end != '\0' || n < lo) return std::nullopt;
            return n;
        };
        if (arg == "--no-wm") {
            o.windowManager = false;
        } else if (arg == "--no-cache") {
            o.driverCache = false;
        } else if (arg == "--runs" || arg == "--frames" || arg == "--warmup" ||
                   arg == "--timeout" || arg == "--seconds") {
            // Frames start at 2 because the warm-up takes at least one present and at least one
            // must remain to be measured.
            const auto n = number(arg == "--frames" ? 2 : 1);
            if (!n) return std::nullopt;
            if (arg == "--runs") o.runs = static_cast<int>(*n);
            // Clearing `seconds` is what selects counting by presents. Of --seconds and --frames
            // the later one therefore wins: "--frames 600 --seconds 5" measures 5 s.
            if (arg == "--frames") o.frames = *n, o.seconds = 0;
            if (arg == "--seconds") o.seconds = *n;
            if (arg == "--warmup") o.warmup = *n;
            if (arg == "--timeout") o.timeoutS = static_cast<int>(*n);
        } else if (arg == "--sizes") {
            const auto v = value();
            if (!v) return std::nullopt;
            // The list given replaces the defaults instead of adding to them. One bad size refuses
            // the whole command line.
            o.sizes.clear();
            std::istringstream in(*v);
            for (std::string item; std::getline(in, item, ',');) {
                const auto size = ParseSize(item);
                if (!size) return std::nullopt;
                o.sizes.push_back(*size);
            }
            if (o.sizes.empty()) return std::nullopt;
        } else if (arg == "--program" || arg == "--floor" || arg == "--bare") {
            const auto v = value();
            // The option without its two dashes is the role, so "--floor" looks up "floor".
            Contestant* c = find(arg.substr(2));
            if (!v || c == nullptr) return std::nullopt;
            c->exe = *v;
        } else if (arg == "--only") {
            const auto v = value();
            if (!v) return std::nullopt;
            // The program is put in first because Summarise needs its runs to compare with;
            // "--only floor" runs the program and the floor.
            std::vector<std::string> roles = {"program"};
            std::istringstream in(*v);
            for (std::string role; std::getline(in, role, ',');) {
                if (find(role) == nullptr) return std::nullopt;
                roles.push_back(role);
            }
            // Removal keeps the order of the rest, so the program stays at the front, and main
            // does not require the executables of removed contestants to exist.
            std::erase_if(o.contestants, [&](const Contestant& c) {
                return std::find(roles.begin(), roles.end(), c.role) == roles.end();
            });
        } else if (arg == "--preload" || arg == "--keep") {
            const auto v = value();
            if (!v) return std::nullopt;
            (arg == "--preload" ? o.preload : o.workDir) = *v;
        } else {
            return std::nullopt;
        }
    }
    // The preload would lower a warm-up this long to one less than the frames, leaving a single
    // measured frame and a warm-up other than the one printed. "--frames 50" with the default
    // warm-up of 50 is therefore refused.
    if (o.seconds == 0 && o.warmup >= o.frames) return std::nullopt;
    return o;
}

// Either a sample, or no sample and an error that says why; callers test `sample`.
struct Outcome {
    std::optional<Sample> sample;
    std::string error;
};

// Starts one process under the preload, waits for the preload to end it, and turns its figures
// file into a sample. `stem` names the run's files (.txt for the figures, .log for the output), so
// it must differ between runs whose files are to be kept. The run counts only if the figures are
// complete and a frame was seen on the screen.
Outcome RunOnce(const Options& o, const testsupport::XServer& x, const std::string& exe,
                const fs::path& stem, const fs::path& cache) {
    const std::string& display = x.display();
    const fs::path out = stem.string() + ".txt";
    const fs::path log = stem.string() + ".log";
    // With --keep the directory may hold files of an earlier benchmark. Left there, an old figures
    // file would be read as this run's if the process ended without writing one.
    fs::remove(out);
    // Taken before the spawn, so that creating and loading the process count towards the start-up
    // times. The same value goes to the preload and to the figures that read the log.
    const std::int64_t t0 = MonotonicNs();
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
    // The process is stopped here so that it does not go on using the CPU and the X server during
    // the runs that follow.
    if (!testsupport::WaitForExit(pid, o.timeoutS * 1000, &status)) {
        testsupport::StopProcess(pid);
        return {std::nullopt, "no " + goal + " within " + std::to_string(o.timeoutS) +
                                  " s; killed. Its output:\n" + LogTail(log, 10)};
    }
    const auto f = ReadFigures(out);
    // The preload writes its file only when the goal is reached, so missing keys mean that the
    // process ended by itself. Success is judged by these figures and not by the exit status,
    // which only goes into the message.
    if (!f.count("peak_rss_kb") || !f.count("measured_frames")) {
        return {std::nullopt, "ended (" + Describe(status) + ") before " + goal +
                                  ". Its output:\n" + LogTail(log, 10)};
    }
    // A run can reach its goal without the preload having matched a pixel on the screen. It then
    // has no time to first frame and no RSS figure, and is treated as failed.
    if (!f.count("first_shown_ms"))
        return {std::nullopt, "no frame of it was ever seen on the screen"};
    Sample s;
    for (const Figure& figure : Figures())
        if (const auto v = figure.read(f, log, t0)) s[figure.key] = *v;
    return {s, {}};
}

// Each run's samples, by run number; a failed run leaves its place empty.
using Runs = std::vector<std::optional<Sample>>;

// Runs that failed or lack the figure are left out, so the median may rest on fewer values than
// --runs. With none left the result is empty rather than Median's 0.
std::optional<double> MedianOf(const Runs& runs, const std::string& key) {
    std::vector<double> v;
    for (const auto& r : runs)
        if (r && r->count(key)) v.push_back(r->at(key));
    if (v.empty()) return std::nullopt;
    return Median(v);
}

// For a ratio the program comes on top, so 1.2 means a fifth more than the other; a positive
// difference likewise means the program has the higher value.
double Compared(Compare c, double program, double other) {
    return c == Compare::Ratio ? program / other : program - other;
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

// Medians by role and figure at one size, and the program's ratio or difference run by run.
struct SizeResult {
    Size size;
    std::map<std::string, std::map<std::string, double>> medians; // role -> key -> value
    // role -> key -> (median, min, max) of program against that role, pair by pair
    std::map<std::string, std::map<std::string, std::array<double, 3>>> pairs;
    int pairCount = 0;
};

// Needs an entry in `runs` for each contestant and for "program"; main creates them before the
// first run.
SizeResult Summarise(const Options& o, const Size& size, const std::map<std::string, Runs>& runs) {
    SizeResult r{size, {}, {}};
    for (const Contestant& c : o.contestants)
        for (const Figure& f : Figures())
            if (const auto m = MedianOf(runs.at(c.role), f.key)) r.medians[c.role][f.key] = *m;
    // Run i of the program is set against run i of the other, which were made in the same round,
    // so a slow spell of the machine touches both. The median of these pairs can differ from a
    // comparison of the medians: 10, 20, 30 against 10, 40, 10 gives ratios 1, 0.5 and 3, median
    // 1, while the medians 20 and 10 give 2.
    const Runs& program = runs.at("program");
    for (const Contestant& c : o.contestants) {
        if (c.role == "program") continue;
        const Runs& other = runs.at(c.role);
        for (const Figure& f : Figures()) {
            std::vector<double> v;
            for (std::size_t i = 0; i < program.size() && i < other.size(); ++i)
                if (program[i] && other[i] && program[i]->count(f.key) && other[i]->count(f.key))
                    v.push_back(Compared(f.compare, program[i]->at(f.key), other[i]->at(f.key)));
            // Without a single complete pair no entry is made, and PrintSize shows "-". It also
            // keeps min_element from being dereferenced on an empty range.
            if (v.empty()) continue;
            r.pairs[c.role][f.key] = {Median(v), *std::min_element(v.begin(), v.end()),
                                      *std::max_element(v.begin(), v.end())};
        }
    }
    return r;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISS";
}

std::string Format(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// One figure of one run in a column of its width; one the run did not give (the bare program
// and the floor count no animation steps) is "n/a".
std::string RunFigure(const Sample& s, const char* key, const char* format, int width) {
    // For a width of 6, "60.0" gets two spaces in front. A text wider than the column is printed
    // whole; the test keeps the unsigned subtraction from wrapping.
    const auto it = s.find(key);
    const std::string text = it != s.end() ? Format(format, it->second) : "n/a";
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                       ' ') + text;
}

// Prints a Markdown table: one column of medians per contestant, then one comparison column for
// each contestant but the program. The loops below must write the same number of cells in the
// heading, the rule and each row.
void PrintSize(const Options& o, const SizeResult& r) {
    const Contestant& program = o.contestants.front();
    std::printf("\n%s: medians; %s against each other one (median of the run-by-run figures)\n",
                r.size.name().c_str(), program.name().c_str());
    std::printf("| figure |");
    for (const Contestant& c : o.contestants)
        std::printf(" %s |", c.name().c_str());
    for (const Contestant& c : o.contestants)
        if (c.role != "program") std::printf(" vs %s |", c.name().c_str());
    std::printf("\n|---|");
    // N medians and N - 1 comparisons follow the figure column: 5 for three contestants, 1 for the
    // program alone.
    for (std::size_t i = 0; i < 2 * o.contestants.size() - 1; ++i)
        std::printf("---:|");
    std::printf("\n");
    for (const Figure& f : Figures()) {
        // A figure that no contestant gave is left out altogether, such as the time to focus when
        // no log reports it.
        bool any = false;
        for (const Contestant& c : o.contestants)
            any = any || (r.medians.count(c.role) && r.medians.at(c.role).count(f.key));
        if (!any) continue;
        std::printf("| %s |", f.label.c_str());
        for (const Contestant& c : o.contestants) {
            const auto it = r.medians.find(c.role);
            if (it != r.medians.end() && it->second.count(f.key)) {
                const double v = it->second.at(f.key);
                std::printf(" %s", Format(f.format, v).c_str());
                if (c.role == "program" && f.own) {
                    const auto [lo, hi] = *f.own;
                    // A lower bound of 0 prints as an upper limit only: 57 and 63 read "57 to 63",
                    // while 0 and 0.1 read "<= 0.1". The verdict uses the unrounded median and
                    // counts both bounds as met.
                    const std::string range = lo > 0 ? Format("%g", lo) + " to " + Format("%g", hi)
                                                     : "<= " + Format("%g", hi);
                    std::printf(" (target %s: %s)", range.c_str(), Verdict(v >= lo && v <= hi));
                }
                std::printf(" |");
            } else
                std::printf(" - |");
        }
        for (const Contestant& c : o.contestants) {
            if (c.role == "program") continue;
            const auto role = r.pairs.find(c.role);
            if (role == r.pairs.end() || !role->second.count(f.key)) {
                std::printf(" - |");
                continue;
            }
            const auto& [median, lo, hi] = role->second.at(f.key);
            // Differences carry a sign, so "+3.2" reads as the program being higher; ratios need
            // three decimals because they lie near 1.
            const char* fmt = f.compare == Compare::Ratio ? "%.3f" : "%+.1f";
            std::printf(" %s (%s to %s)", Format(fmt, median).c_str(), Format(fmt, lo).c_str(),
                        Format(fmt, hi).c_str());
            for (const Target& t : f.targets) {
                const double limit = t.limit(r.size);
                // A figure can have targets against several roles; each is printed only in its own
                // role's column, and a limit of 0 marks a size without one.
                if (t.against != c.role || limit <= 0) continue;
                std::printf(", target %s%s%s: %s", f.compare == Compare::Ratio ? "<= " : "<= +",
                            Format(f.compare == Compare::Ratio ? "%.2f" : "%.1f", limit).c_str(),
                            t.unit.c_str(), Verdict(median <= limit));
            }
            std::printf(" |");
        }
        std::printf("\n");
    }
}

// The first start of each process, with the driver's cache empty, against the others' first.
void PrintCold(const Options& o, const Size& size, const std::map<std::string, Sample>& cold) {
    // There is nothing to print with --no-cache, when no cold starts are made, or when the
    // program's own cold start failed.
    const auto program = cold.find("program");
    if (program == cold.end()) return;
    for (const char* key : {"first_shown", "cpu_first_present", "rss"}) {
        // The result is used without a test, so the keys in the list above have to exist in
        // Figures().
        const auto figure = std::find_if(Figures().begin(), Figures().end(),
                                         [&](const Figure& f) { return f.key == key; });
        if (!program->second.count(key)) continue;
        std::printf("%s cold cache, %s: %s %s", size.name().c_str(), figure->label.c_str(),
                    o.contestants.front().name().c_str(),
                    Format("%.1f", program->second.at(key)).c_str());
        for (const Contestant& c : o.contestants) {
            const auto other = cold.find(c.role);
            if (c.role == "program" || other == cold.end() || !other->second.count(key)) continue;
            const double theirs = other->second.at(key);
            std::printf(", %s %s (%+.1f)", c.name().c_str(), Format("%.1f", theirs).c_str(),
                        program->second.at(key) - theirs);
        }
        std::printf("\n");
    }
}

// One line per size and figure, for the documentation: each process's median.
void PrintSummary(const Options& o, const std::vector<SizeResult>& results) {
    std::string names;
    for (const Contestant& c : o.contestants)
        names += (names.empty() ? "" : " / ") + c.name();
    std::printf("\n| size |");
    for (const Figure& f : Figures())
        std::printf(" %s |", f.label.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < Figures().size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const SizeResult& r : results) {
        std::printf("| %s |", r.size.name().c_str());
        for (const Figure& f : Figures()) {
            std::string cell;
            for (const Contestant& c : o.contestants) {
                const auto it = r.medians.find(c.role);
                // Unlike PrintSize this keeps a column even if no process gave the figure, since
                // all sizes share one heading; a missing value shows as "-".
                const bool has = it != r.medians.end() && it->second.count(f.key);
                std::string v = has ? Format(f.format, it->second.at(f.key)) : "-";
                // The formats pad to eight places for the wide tables; the padding is cut here so
                // that a cell reads "60.0 / 59.9".
                v.erase(0, v.find_first_not_of(' '));
                cell += (cell.empty() ? "" : " / ") + v;
            }
            std::printf(" %s |", cell.c_str());
        }
        std::printf("\n");
    }
    std::printf("(each cell: %s)\n", names.c_str());
}

} // namespace

// Checks the arguments and files, then for each size starts an X server, makes the cold starts and
// the measured runs, and prints that size's tables. A failed run or server is counted and the rest
// goes on. Returns 2 when the benchmark could not begin, 1 when something failed in it and 0
// otherwise.
int main(int argc, char** argv) {
    const auto parsed = ParseArgs(argc, argv);
    if (!parsed) {
        Usage();
        return 2;
    }
    Options o = *parsed;
    // The pointers refer into `o`, so its contestants must not be added to or removed while they
    // are in use.
    std::vector<std::string*> paths = {&o.preload};
    for (Contestant& c : o.contestants)
        paths.push_back(&c.exe);
    for (const std::string* path : paths) {
        if (access(path->c_str(), X_OK | R_OK) != 0) {
            std::fprintf(stderr, "process_bench: %s is missing (build it first)\n", path->c_str());
            return 2;
        }
    }
    // The dynamic loader searches the library path for an LD_PRELOAD name without a slash, so a
    // file in the current directory would not be found by its bare name.
    o.preload = fs::absolute(o.preload).string();

    const bool keep = !o.workDir.empty();
    if (!keep) {
        // An array and not a pointer to the literal, because mkdtemp writes the final name over
        // the X's.
        char dir[] = "/tmp/rosette-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::perror("process_bench: mkdtemp");
            return 2;
        }
        o.workDir = dir;
    }
    fs::create_directories(o.workDir);

    std::printf("machine: %s\n", CpuModel().c_str());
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
    std::vector<SizeResult> results;
    for (const Size& size : o.sizes) {
        testsupport::XServer x({size.width, size.height, 24, o.windowManager});
        if (!x.ok()) {
            std::fprintf(stderr, "process_bench: %s: %s\n", size.name().c_str(), x.error().c_str());
            // A size without a server counts as one failure and gets no tables; the other sizes
            // still run.
            ++failures;
            continue;
        }
        // Has to come before the first run, while the root is still uncovered, or an early frame
        // could be matched against the root itself.
        PaintRoot(x.display());
        std::map<std::string, Runs> runs;
        // All places exist and are empty from the start, so a failed run leaves a gap and the
        // later runs keep their numbers. Summarise pairs runs by these places.
        for (const Contestant& c : o.contestants)
            runs[c.role] = Runs(static_cast<std::size_t>(o.runs));
        // Each process's first start, with its cache empty; the measured runs after it find
        // the cache as the first one left it.
        const auto cacheOf = [&](const Contestant& c) {
            return fs::path(o.workDir) / "cache" / (c.role + "-" + size.name());
        };
        std::map<std::string, Sample> cold;
        for (const Contestant& c : o.contestants) {
            // A directory kept with --keep may hold a warm cache from an earlier benchmark, which
            // would spoil the cold start. The empty directory is made even with --no-cache, since
            // RunOnce passes its path in either case.
            fs::remove_all(cacheOf(c));
            fs::create_directories(cacheOf(c));
            if (!o.driverCache) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            const fs::path stem = fs::path(o.workDir) / (c.role + "-" + size.name() + "-cold");
            const Outcome r = RunOnce(o, x, c.exe, stem, cacheOf(c));
            if (!r.sample) {
                std::printf("%s %-13s cold start: FAILED: %s\n", size.name().c_str(),
                            c.name().c_str(), r.error.c_str());
                // The measured runs of this process still follow; only its part in the cold
                // comparison is missing.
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
            // With three contestants run 1 goes program, floor, bare; run 2 floor, bare, program;
            // run 3 bare, program, floor; run 4 is as run 1. Each place in the round is shared
            // evenly when --runs is a multiple of their number.
            std::rotate(order.begin(), order.begin() + (run - 1) % order.size(), order.end());
            for (const Contestant* c : order) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
                const fs::path stem =
                    fs::path(o.workDir) / (c->role + "-" + size.name() + "-" + std::to_string(run));
                const Outcome r = RunOnce(o, x, c->exe, stem, cacheOf(*c));
                if (!r.sample) {
                    std::printf("%s %-13s run %d: FAILED: %s\n", size.name().c_str(),
                                c->name().c_str(), run, r.error.c_str());
                    ++failures;
                    continue;
                }
                const Sample& s = *r.sample;
                std::printf("%s %-13s run %d: %s presents/s %s steps/s %s cores, X server %s %s ms "
                            "to first frame on screen %s MiB\n",
                            size.name().c_str(), c->name().c_str(), run,
                            RunFigure(s, "fps", "%.1f", 6).c_str(),
                            RunFigure(s, "steps", "%.1f", 5).c_str(),
                            RunFigure(s, "cores", "%.3f", 6).c_str(),
                            RunFigure(s, "server_cores", "%.3f", 5).c_str(),
                            RunFigure(s, "first_shown", "%.1f", 7).c_str(),
                            RunFigure(s, "rss", "%.1f", 6).c_str());
                // Shows progress after each run even when the output goes to a file or pipe, where
                // it would otherwise wait in the buffer.
                std::fflush(stdout);
                runs[c->role][static_cast<std::size_t>(run - 1)] = s;
                // The first successful run of the floor supplies it for the whole benchmark. If
                // the floor is left out with --only, the last line says "unknown".
                if (renderer.empty() && c->role == "floor")
                    renderer = Renderer(stem.string() + ".log");
            }
        }
        results.push_back(Summarise(o, size, runs));
        PrintSize(o, results.back());
        PrintCold(o, size, cold);
        std::fflush(stdout);
    }
    if (!results.empty()) PrintSummary(o, results);
    std::printf("\nrenderer: %s\n", renderer.empty() ? "unknown" : renderer.c_str());
    // Removes the logs, figures and caches together, so a failed run can only be looked into
    // afterwards with --keep.
    if (!keep) fs::remove_all(o.workDir);
    if (failures > 0) std::printf("%d run(s) failed\n", failures);
    return failures > 0 ? 1 : 0;
}
