// The focus benchmark: what changes of the focus cost the real program's main thread, and how
// soon Escape acts after a burst of them. In a private Xvfb (with openbox, and without a window
// manager) it starts build/rosette with the preloaded focus_probe, waits for its picture, takes
// the focus away to a window of its own and gives it back, and reads the probe's figures: per
// loss and per regain, the main thread's time in the handlers and the longest stretch between
// two event polls in the 300 ms after. Then bursts of switches (10 at 100 ms, 200 in 0.45 s)
// that end on the program, each followed by Escape: the time from the key to the exit.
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
#include <thread>
#include <vector>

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
    std::string probe = ROSETTE_BENCH_FOCUS_PROBE;
};

// Per kind of event: handling and longest stretch, ms.
struct Timed {
    std::vector<double> handling, longest;
};
using Changes = std::map<std::string, Timed>;

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Max(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// The probe's lines from the first loss on (what came before was the start).
Changes ReadChanges(const fs::path& path) {
    Changes c;
    std::ifstream in(path);
    std::string kind;
    double handling = 0, longest = 0;
    bool started = false;
    while (in >> kind >> handling >> longest) {
        started = started || kind == "lost";
        if (!started) continue;
        c[kind].handling.push_back(handling);
        c[kind].longest.push_back(longest);
    }
    return c;
}

bool Drawn(const e2e::Session& session) {
    const e2e::Picture p = e2e::Analyse(session.Capture(), 0);
    return p.width > 0 && p.other == 0 && p.innerRingRed >= 1.0;
}

struct Run {
    e2e::Session session;
    Window main = 0;
    std::optional<e2e::OtherWindow> other;
    bool windowManager;

    Run(bool wm, const std::string& name)
        : session({.windowManager = wm, .name = name}), windowManager(wm) {}

    std::string Start(const std::vector<std::string>& environment) {
        if (!session.ok()) return session.error();
        if (!session.Launch(environment)) return "cannot start the program";
        if (!e2e::WaitUntil([&] { return Drawn(session); }, 20000)) return "no picture";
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

void PrintRow(const char* what, const std::vector<double>& v) {
    std::printf("| %-38s | %5zu | %8.2f | %8.2f |\n", what, v.size(), Median(v), Max(v));
}

int Measure(const Options& o, bool wm) {
    const char* label = wm ? "openbox" : "no window manager";
    const fs::path out = fs::temp_directory_path() /
                         ("rosette-focus-" + std::to_string(getpid()) + (wm ? "-wm" : "") + ".txt");
    int failures = 0;
    {
        Run run(wm, "focus-bench");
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
        Run run(wm, "focus-bench-burst");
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cycles" && i + 1 < argc) {
            o.cycles = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--apart" && i + 1 < argc) {
            o.apart = std::chrono::milliseconds(std::max(1, std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: focus_bench [--cycles N] [--apart MS]\n"
                                 "  --cycles  switches away and back per setting (default 20)\n"
                                 "  --apart   ms between switches (default 300)\n");
            return 2;
        }
    }
    int failures = Measure(o, true);
    failures += Measure(o, false);
    return failures > 0 ? 1 : 0;
}
