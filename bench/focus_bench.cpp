// The focus benchmark: what changes of the focus cost the real program's main thread, and how
// soon Escape acts after a burst of them. In a private Xvfb (with openbox, and without a window
// manager) it starts build/rosette with the preloaded focus_probe, waits for its picture, takes
// the focus away to a window of its own and gives it back, and reads the probe's figures: per
// loss and per regain, the main thread's time in the handlers and the longest stretch between
// two event polls in the 300 ms after. Then bursts of switches (10 at 100 ms, 200 in 0.45 s)
// that end on the program, each followed by Escape: the time from the key to the exit.
//
// Out of the way: the program's processor time and the passes of its loop per second while it
// draws and while it is stopped (minimised under openbox, deactivated without a window manager,
// minimised natively on weston), over --stopped seconds each; and after each of five restores,
// the time from the window being back (viewable again under openbox; the focus given without a
// window manager) to the first new frame reaching the X server.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "tests/e2e/picture.h"
#include "tests/e2e/session.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using e2e::Clock;

struct Options {
    int cycles = 20;
    std::chrono::milliseconds apart{300};
    std::chrono::seconds stopped{10};
    std::string probe = ROSETTE_BENCH_FOCUS_PROBE;
    std::string program; // the build's own when empty
};

// The targets while out of the way.
constexpr double kStoppedCores = 0.005;
constexpr double kRestoreMs = 100;
// The probe's buckets of empty polls.
constexpr std::int64_t kBucketNs = 100'000'000;

// Per kind of event: handling and longest stretch, ms.
struct Timed {
    std::vector<double> handling, longest;
};
using Changes = std::map<std::string, Timed>;

// The probe's timed events from the first loss on (what came before was the start).
Changes ReadChanges(const fs::path& path) {
    Changes c;
    std::ifstream in(path);
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        double handling = 0, longest = 0;
        if (!(fields >> kind >> handling >> longest) || kind == "empty") continue;
        started = started || kind == "lost";
        if (!started) continue;
        c[kind].handling.push_back(handling);
        c[kind].longest.push_back(longest);
    }
    return c;
}

// The probe's empty polls by bucket, and the times its presents reached the server.
struct Passes {
    std::map<std::int64_t, long> empty;
    std::vector<std::int64_t> presents;

    // Passes of the loop per second between two moments, over the whole buckets between them.
    double PerSecond(Clock::time_point from, Clock::time_point to) const {
        const std::int64_t a = (Ns(from) + kBucketNs - 1) / kBucketNs * kBucketNs;
        const std::int64_t b = Ns(to) / kBucketNs * kBucketNs;
        if (b <= a) return 0;
        long polls = 0;
        for (auto it = empty.lower_bound(a); it != empty.end() && it->first < b; ++it)
            polls += it->second;
        return static_cast<double>(polls) / (static_cast<double>(b - a) / 1e9);
    }
    // Ms from `at` to the first present after it; -1 if none.
    double FirstPresentAfterMs(Clock::time_point at) const {
        const auto it = std::upper_bound(presents.begin(), presents.end(), Ns(at));
        return it == presents.end() ? -1 : static_cast<double>(*it - Ns(at)) / 1e6;
    }
    static std::int64_t Ns(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
};

Passes ReadPasses(const fs::path& path) {
    Passes p;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        long long ns = 0, polls = 0;
        if (!(fields >> kind >> ns)) continue;
        if (kind == "empty" && fields >> polls) p.empty[ns] = static_cast<long>(polls);
        if (kind == "present") p.presents.push_back(ns);
    }
    std::sort(p.presents.begin(), p.presents.end());
    return p;
}

bool Drawn(const e2e::Session& session) {
    return e2e::Covered(e2e::Analyse(session.Capture(), 0));
}

struct Run {
    e2e::Session session;
    Window main = 0;
    std::optional<e2e::OtherWindow> other;
    bool windowManager;

    Run(const e2e::SessionOptions& options)
        : session(options), windowManager(options.windowManager) {}

    std::string Start(const std::vector<std::string>& environment) {
        if (!session.ok()) return session.error();
        if (!session.Launch(environment)) return "cannot start the program";
        if (!e2e::WaitUntil([&] { return Drawn(session); }, 20000)) return "no picture";
        // A Wayland client's window is not the X server's to switch to.
        if (session.options().host == e2e::Host::kWayland) return "";
        main = session.FindWindow("frmD3D");
        if (main == 0) return "no window";
        other.emplace(session.display(), "bench other", 0, 0, 64, 64, 0x000000);
        if (!e2e::WaitUntil([&] { return session.Viewable(other->id()); }, 5000))
            return "the other window did not appear";
        return "";
    }

    void SwitchTo(Window window) {
        if (windowManager)
            session.Activate(window);
        else
            session.SetFocus(window);
    }

    // Away and back `times` times, `apart` between switches; ends on the program.
    void Switches(int times, std::chrono::microseconds apart) {
        for (int i = 0; i < 2 * times; ++i) {
            if (i > 0) std::this_thread::sleep_for(apart);
            SwitchTo(i % 2 == 0 ? other->id() : main);
        }
    }

    // Escape once the server has the focus on the program again; ms from the key to the exit,
    // or -1 if it did not end within 10 s.
    double EscapeMs() {
        e2e::WaitUntil([&] { return session.FocusedWindow() == main; }, 10000, 5);
        const auto pressed = Clock::now();
        session.TapKey(XK_Escape);
        if (!session.WaitForExitCode(10000)) return -1;
        return std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    }
};

// The program's processor time in cores and its loop's passes per second over `span`.
struct Spent {
    double cores = 0, passesPerSecond = 0;
    Clock::time_point from, to;
};

Spent Watch(Run& run, std::chrono::seconds span) {
    Spent s;
    const auto cpu = run.session.ProgramCpuTime();
    s.from = Clock::now();
    std::this_thread::sleep_for(span);
    s.to = Clock::now();
    const auto used = run.session.ProgramCpuTime() - cpu;
    s.cores = std::chrono::duration<double>(used) / (s.to - s.from);
    return s;
}

// Drawing, then stopped, then (on X11) five restores; figures read from the probe at the end.
int OutOfTheWay(const Options& o, const e2e::SessionOptions& options, const char* label) {
    const fs::path out = fs::temp_directory_path() /
                         ("rosette-idle-" + std::to_string(getpid()) + "-" + options.name + ".txt");
    Run run(options);
    const std::string error =
        run.Start({"LD_PRELOAD=" + o.probe, "ROSETTE_FOCUS_OUT=" + out.string()});
    if (!error.empty()) {
        std::printf("%s: %s\n", label, error.c_str());
        return 1;
    }
    const bool wayland = options.host == e2e::Host::kWayland;
    // A window manager gives the new other window the focus: back to the program first.
    if (!wayland) {
        run.SwitchTo(run.main);
        e2e::WaitUntil([&] { return run.session.FocusedWindow() == run.main; }, 10000, 5);
        e2e::WaitUntil([&] { return Drawn(run.session); }, 10000);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Spent drawing = Watch(run, o.stopped);

    std::string stopped;
    if (wayland) {
        const pid_t other = run.session.StartClient({"weston-flower"});
        if (other <= 0) stopped = "cannot start weston-flower";
    } else {
        run.SwitchTo(run.other->id());
        const bool away = e2e::WaitUntil(
            [&] {
                return run.windowManager ? run.session.WmState(run.main) == IconicState
                                         : run.session.FocusedWindow() == run.other->id();
            },
            5000);
        if (!away) stopped = "the program did not go out of the way";
    }
    if (!stopped.empty()) {
        std::printf("%s: %s\n", label, stopped.c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Spent idle = Watch(run, o.stopped);

    // Back, a little drawing, away again; the restore's first frame against the window's return.
    std::vector<Clock::time_point> backAt;
    for (int i = 0; i < 5 && !wayland; ++i) {
        run.SwitchTo(run.main);
        if (run.windowManager)
            e2e::WaitUntil([&] { return run.session.Viewable(run.main); }, 5000, 0);
        backAt.push_back(Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run.SwitchTo(run.other->id());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (wayland) {
        // weston's switcher: the first Tab picks the client in front, the second the program.
        run.session.TapKey(XK_Tab, {XK_Super_L}, 2);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    } else {
        run.SwitchTo(run.main);
        e2e::WaitUntil([&] { return run.session.FocusedWindow() == run.main; }, 10000, 5);
    }
    run.session.TapKey(XK_Escape);
    const bool ended = run.session.WaitForExitCode(10000).has_value();
    const Passes passes = ReadPasses(out);
    fs::remove(out);
    if (!ended) {
        std::printf("%s: Escape did not end the program\n", label);
        return 1;
    }
    drawing.passesPerSecond = passes.PerSecond(drawing.from, drawing.to);
    idle.passesPerSecond = passes.PerSecond(idle.from, idle.to);
    std::printf("\n%s, over %lld s each\n", label, static_cast<long long>(o.stopped.count()));
    std::printf("| | cores | loop passes per second |\n|---|---:|---:|\n");
    std::printf("| drawing | %.4f | %.1f |\n", drawing.cores, drawing.passesPerSecond);
    std::printf("| stopped | %.4f | %.2f |\n", idle.cores, idle.passesPerSecond);
    std::printf("stopped: %.4f cores, target <= %.3f: %s\n", idle.cores, kStoppedCores,
                idle.cores <= kStoppedCores ? "met" : "MISS");
    if (backAt.empty()) return 0;
    std::vector<double> restores;
    for (const Clock::time_point at : backAt)
        restores.push_back(passes.FirstPresentAfterMs(at));
    std::printf("first new frame after the window is back, ms:");
    for (const double ms : restores)
        std::printf(" %.1f", ms);
    const bench::Spread spread = *bench::SpreadOf(restores); // one for each of the restores
    const bool all =
        std::none_of(restores.begin(), restores.end(), [](double ms) { return ms < 0; });
    std::printf(" (median %.1f, max %.1f), target <= %.0f: %s\n", spread.median, spread.max,
                kRestoreMs, all && spread.max <= kRestoreMs ? "met" : "MISS");
    return all ? 0 : 1;
}

// A kind of event that never came has no row (ReadChanges makes none for it).
void PrintRow(const char* what, const std::vector<double>& v) {
    const bench::Spread s = bench::SpreadOf(v).value_or(bench::Spread{});
    std::printf("| %-38s | %5zu | %8.2f | %8.2f |\n", what, v.size(), s.median, s.max);
}

int Measure(const Options& o, bool wm) {
    const char* label = wm ? "openbox" : "no window manager";
    const fs::path out = fs::temp_directory_path() /
                         ("rosette-focus-" + std::to_string(getpid()) + (wm ? "-wm" : "") + ".txt");
    int failures = 0;
    {
        Run run({.windowManager = wm, .name = "focus-bench", .program = o.program});
        const std::string error = run.Start(
            {"LD_PRELOAD=" + o.probe, "ROSETTE_FOCUS_OUT=" + out.string(), "vblank_mode=0"});
        if (!error.empty()) {
            std::printf("%s: %s\n", label, error.c_str());
            return 1;
        }
        run.Switches(o.cycles, o.apart);
        const double escape = run.EscapeMs();
        const Changes c = ReadChanges(out);
        fs::remove(out);
        std::printf("\n%s: %d switches away and back, %lld ms apart\n", label, o.cycles,
                    static_cast<long long>(o.apart.count()));
        std::printf("| main thread, ms                        | count |   median |      max |\n");
        std::printf("|---|---:|---:|---:|\n");
        for (const char* kind : {"lost", "hidden", "minimized", "shown", "restored", "gained"}) {
            const auto it = c.find(kind);
            if (it == c.end()) continue;
            PrintRow((std::string(kind) + ": handlers").c_str(), it->second.handling);
            PrintRow((std::string(kind) + ": longest stretch in 300 ms").c_str(),
                     it->second.longest);
        }
        std::printf("Escape after them: %.1f ms\n", escape);
        failures += escape < 0;
    }
    struct Burst {
        int times;
        std::chrono::microseconds apart;
        const char* name;
    };
    const Burst bursts[] = {{5, std::chrono::milliseconds(100), "10 switches 100 ms apart"},
                            {100, std::chrono::microseconds(2250), "200 switches in 0.45 s"}};
    for (const Burst& b : bursts) {
        Run run({.windowManager = wm, .name = "focus-bench-burst", .program = o.program});
        const std::string error = run.Start({});
        if (!error.empty()) {
            std::printf("%s, %s: %s\n", label, b.name, error.c_str());
            ++failures;
            continue;
        }
        const auto start = Clock::now();
        run.Switches(b.times, b.apart);
        const double burstMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double escape = run.EscapeMs();
        std::printf("%s, %s (took %.0f ms): Escape acted on after %.1f ms\n", label, b.name,
                    burstMs, escape);
        failures += escape < 0;
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const std::vector<bench::Option> options = {
        bench::Number("--cycles", "switches away and back per setting (default 20)", 1,
                      [&](long n) { o.cycles = static_cast<int>(n); }),
        bench::Number("--apart", "ms between switches (default 300)", 1,
                      [&](long n) { o.apart = std::chrono::milliseconds(n); }),
        bench::Number("--stopped", "seconds measured drawing and stopped (default 10)", 1,
                      [&](long n) { o.stopped = std::chrono::seconds(n); }),
        bench::Text("--program", "PATH", "another build of the program (default: this build's)",
                    &o.program),
    };
    if (!bench::ParseOptions(argc, argv, "focus_bench", options)) return 2;
    std::printf("machine: %s; the machine may be shared: CPU-time figures are the program's own\n",
                bench::MachineName().c_str());
    int failures =
        OutOfTheWay(o, {.windowManager = true, .name = "idle-openbox", .program = o.program},
                    "openbox: minimised");
    failures += OutOfTheWay(o, {.name = "idle-bare", .program = o.program},
                            "no window manager: deactivated");
    failures +=
        OutOfTheWay(o, {.host = e2e::Host::kWayland, .name = "idle-weston", .program = o.program},
                    "weston (Wayland client): minimised");
    failures += Measure(o, true);
    failures += Measure(o, false);
    return failures > 0 ? 1 : 0;
}
