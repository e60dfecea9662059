// A library preloaded (LD_PRELOAD) into an unmodified program to count its presented frames
// from outside. It interposes SDL_GL_SwapWindow, and glXSwapBuffers for a program that swaps
// without SDL; a swap inside SDL's own counts once. The GL device presents without swapping
// where it draws only what changed: it calls d3d8gl_present_hook, defined here, for every
// Present, which also tells whether the frame differs from the one before (an animation step).
// After ROSETTE_BENCH_FRAMES presents, or ROSETTE_BENCH_SECONDS after the warm-up, it writes its
// figures to the file named by ROSETTE_BENCH_OUT and ends the process, though not before two
// seconds have passed since the first frame reached the screen.
//
//   ROSETTE_BENCH_OUT         file for the figures; without it the library only passes calls on
//   ROSETTE_BENCH_FRAMES      presents to count before ending the process (default 300)
//   ROSETTE_BENCH_SECONDS     instead: seconds to measure from the end of the warm-up
//   ROSETTE_BENCH_WARMUP      presents left out of the per-frame figures (default 50)
//   ROSETTE_BENCH_T0_NS       CLOCK_MONOTONIC of the process start as the starter saw it;
//                             without it the start time in /proc/self/stat is used
//   ROSETTE_BENCH_SERVER_PID  the X server, whose CPU time over the same span is measured too
//
// The figures are "key value" lines; CPU time covers every thread of the process.
//
// A frame is on the screen when the X server, asked after the swap on the program's own
// connection (so after the swap's image), shows at the window's centre the colour the frame
// has there. Until that happens every present reads that pixel of the frame before the swap and
// the screen's after it; where the window is not up yet, the root must not show a colour the
// program draws (process_bench paints it magenta).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "bench/bench_common.h"

namespace {

struct Config {
    const char* out = nullptr;
    long frames = 300;
    long seconds = 0; // 0: end after `frames`
    long warmup = 50;
    long serverPid = 0;
    std::int64_t startNs = 0;
};

struct Figures {
    long presents = 0;
    std::int64_t firstNs = 0;
    std::int64_t firstCpuNs = 0;
    std::int64_t shownNs = 0; // the first frame read back from the screen
    long shownPresent = 0;
    std::int64_t warmNs = 0;
    std::int64_t warmCpuNs = 0;
    std::int64_t warmServerNs = 0;
    long changed = 0; // presents the device said differ from the frame before
    bool hooked = false;
    long warmChanged = 0;
    // Taken at present N, which may come before the 2 s are over.
    long endPresents = 0;
    long endChanged = 0;
    std::int64_t endNs = 0;
    std::int64_t endCpuNs = 0;
    std::int64_t endServerNs = 0;
    long rssAtEndKb = 0;
    long rss2sKb = 0; // peak RSS 2 s after the first frame on the screen
};

// How long after the first frame on the screen the peak RSS is read.
constexpr std::int64_t kRssDelayNs = 2'000'000'000;

long EnvLong(const char* name, long fallback) {
    const char* s = std::getenv(name);
    if (s == nullptr || *s == '\0') return fallback;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    return (*end == '\0' && v > 0) ? v : fallback;
}

// The process's start on CLOCK_MONOTONIC, from its start time in clock ticks after boot.
// Only as fine as a clock tick (usually 10 ms).
std::int64_t ProcStartNs() {
    const auto ticks = bench::ProcStatField(0, 22);
    if (!ticks) return 0;
    const std::int64_t bootNs = *ticks * (1000000000 / sysconf(_SC_CLK_TCK));
    return bench::ClockNs() - (bench::ClockNs(CLOCK_BOOTTIME) - bootNs);
}

Config g_config;
Figures g_figures;
thread_local bool t_inSwap = false;
thread_local bool t_inHook = false; // the device's own swap inside a hooked present

__attribute__((constructor)) void ReadConfig() {
    g_config.out = std::getenv("ROSETTE_BENCH_OUT");
    g_config.frames = EnvLong("ROSETTE_BENCH_FRAMES", 300);
    g_config.seconds = EnvLong("ROSETTE_BENCH_SECONDS", 0);
    g_config.serverPid = EnvLong("ROSETTE_BENCH_SERVER_PID", 0);
    g_config.warmup = EnvLong("ROSETTE_BENCH_WARMUP", 50);
    if (g_config.seconds == 0 && g_config.warmup >= g_config.frames)
        g_config.warmup = g_config.frames - 1;
    const char* t0 = std::getenv("ROSETTE_BENCH_T0_NS");
    g_config.startNs = (t0 != nullptr && *t0 != '\0') ? std::strtoll(t0, nullptr, 10) : 0;
    if (g_config.startNs == 0) g_config.startNs = ProcStartNs();
}

long PeakRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

[[noreturn]] void WriteAndExit() {
    const Figures& f = g_figures;
    const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };

    // Written beside the target and renamed, so a reader never sees half of it.
    char tmp[4096];
    std::snprintf(tmp, sizeof tmp, "%s.part", g_config.out);
    if (FILE* file = std::fopen(tmp, "w")) {
        std::fprintf(file, "presents %ld\n", f.presents);
        std::fprintf(file, "measured_frames %ld\n", f.endPresents - g_config.warmup);
        if (f.hooked) std::fprintf(file, "measured_changed %ld\n", f.endChanged - f.warmChanged);
        if (g_config.serverPid != 0)
            std::fprintf(file, "measured_server_cpu_ms %.3f\n", ms(f.endServerNs - f.warmServerNs));
        std::fprintf(file, "first_present_ms %.3f\n", ms(f.firstNs - g_config.startNs));
        std::fprintf(file, "cpu_to_first_present_ms %.3f\n", ms(f.firstCpuNs));
        if (f.shownNs != 0) {
            std::fprintf(file, "first_shown_ms %.3f\n", ms(f.shownNs - g_config.startNs));
            std::fprintf(file, "first_shown_present %ld\n", f.shownPresent);
            std::fprintf(file, "peak_rss_2s_kb %ld\n", f.rss2sKb);
        }
        std::fprintf(file, "measured_wall_ms %.3f\n", ms(f.endNs - f.warmNs));
        std::fprintf(file, "measured_cpu_ms %.3f\n", ms(f.endCpuNs - f.warmCpuNs));
        std::fprintf(file, "peak_rss_kb %ld\n", f.rssAtEndKb);
        if (std::fclose(file) == 0) std::rename(tmp, g_config.out);
    }
    _exit(0);
}

template <class Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// GL and Xlib as the program has loaded them; nothing is loaded here that it did not load.
struct ScreenReader {
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using GetIntegerv = void (*)(unsigned, int*);
    using BindBuffer = void (*)(unsigned, unsigned);
    using GetProcAddress = void* (*)(const unsigned char*);
    using CurrentDisplay = Display* (*)();
    using CurrentDrawable = unsigned long (*)();
    ReadPixels readPixels = nullptr;
    GetIntegerv getIntegerv = nullptr;
    BindBuffer bindBuffer = nullptr;
    CurrentDisplay currentDisplay = nullptr;
    CurrentDrawable currentDrawable = nullptr;
    decltype(&XGetGeometry) getGeometry = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XGetImage) getImage = nullptr;
    decltype(&XDefaultScreen) defaultScreen = nullptr;
    decltype(&XDefaultVisual) defaultVisual = nullptr;
    decltype(&XDisplayWidth) displayWidth = nullptr;
    decltype(&XDisplayHeight) displayHeight = nullptr;
    decltype(&XDefaultRootWindow) defaultRoot = nullptr;

    bool Load() {
        void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (gl == nullptr || x11 == nullptr) return false;
        const auto sym = [](void* lib, const char* name, auto& fn) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        GetProcAddress getProc = nullptr;
        bool ok =
            sym(gl, "glReadPixels", readPixels) && sym(gl, "glGetIntegerv", getIntegerv) &&
            sym(gl, "glXGetProcAddressARB", getProc) &&
            sym(gl, "glXGetCurrentDisplay", currentDisplay) &&
            sym(gl, "glXGetCurrentDrawable", currentDrawable) &&
            sym(x11, "XGetGeometry", getGeometry) && sym(x11, "XTranslateCoordinates", translate) &&
            sym(x11, "XGetImage", getImage) && sym(x11, "XDefaultScreen", defaultScreen) &&
            sym(x11, "XDefaultVisual", defaultVisual) && sym(x11, "XDisplayWidth", displayWidth) &&
            sym(x11, "XDisplayHeight", displayHeight) &&
            sym(x11, "XDefaultRootWindow", defaultRoot);
        if (ok) {
            bindBuffer = reinterpret_cast<BindBuffer>(
                getProc(reinterpret_cast<const unsigned char*>("glBindBuffer")));
            ok = bindBuffer != nullptr;
        }
        return ok;
    }
};

struct Probe {
    bool valid = false;
    int rootX = 0, rootY = 0;
    unsigned char rgba[4] = {};
};

ScreenReader g_reader;
bool g_readerLoaded = false;
bool g_readerFailed = false;

// The centre pixel of the frame about to be presented, and where the screen shows it.
Probe ReadFrameCentre() {
    Probe probe;
    if (g_readerFailed) return probe;
    if (!g_readerLoaded) {
        g_readerLoaded = true;
        g_readerFailed = !g_reader.Load();
        if (g_readerFailed) return probe;
    }
    const ScreenReader& r = g_reader;
    Display* dpy = r.currentDisplay();
    const unsigned long drawable = r.currentDrawable();
    if (dpy == nullptr || drawable == 0) return probe;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (r.getGeometry(dpy, drawable, &root, &x, &y, &w, &h, &border, &depth) == 0 || w == 0 ||
        h == 0)
        return probe;
    const int cx = static_cast<int>(w / 2), cy = static_cast<int>(h / 2);
    if (r.translate(dpy, drawable, r.defaultRoot(dpy), cx, cy, &probe.rootX, &probe.rootY,
                    &child) == 0)
        return probe;
    const int screen = r.defaultScreen(dpy);
    if (probe.rootX < 0 || probe.rootY < 0 || probe.rootX >= r.displayWidth(dpy, screen) ||
        probe.rootY >= r.displayHeight(dpy, screen))
        return probe;
    constexpr unsigned kPackBufferBinding = 0x88ED, kPackBuffer = 0x88EB;
    constexpr unsigned kRgba = 0x1908, kUnsignedByte = 0x1401;
    int packBuffer = 0;
    r.getIntegerv(kPackBufferBinding, &packBuffer);
    if (packBuffer != 0) r.bindBuffer(kPackBuffer, 0);
    r.readPixels(cx, static_cast<int>(h) - 1 - cy, 1, 1, kRgba, kUnsignedByte, probe.rgba);
    if (packBuffer != 0) r.bindBuffer(kPackBuffer, static_cast<unsigned>(packBuffer));
    probe.valid = true;
    return probe;
}

unsigned Component(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    while (((mask >> (shift + bits)) & 1u) != 0)
        ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// After the swap: whether the screen now shows the probed pixel (within the rounding of a
// 16-bit screen).
bool Shown(const Probe& probe) {
    if (!probe.valid) return false;
    const ScreenReader& r = g_reader;
    Display* dpy = r.currentDisplay();
    if (dpy == nullptr) return false;
    XImage* image =
        r.getImage(dpy, r.defaultRoot(dpy), probe.rootX, probe.rootY, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = image->f.get_pixel(image, 0, 0);
    image->f.destroy_image(image);
    const Visual* visual = r.defaultVisual(dpy, r.defaultScreen(dpy));
    const unsigned got[3] = {Component(pixel, visual->red_mask),
                             Component(pixel, visual->green_mask),
                             Component(pixel, visual->blue_mask)};
    for (int i = 0; i < 3; ++i) {
        const int difference = static_cast<int>(got[i]) - static_cast<int>(probe.rgba[i]);
        if (difference > 8 || difference < -8) return false;
    }
    return true;
}

void Counted(const Probe& probe, bool changed) {
    Figures& f = g_figures;
    ++f.presents;
    f.changed += changed;
    const std::int64_t now = bench::ClockNs();
    if (f.presents == 1) {
        f.firstNs = now;
        f.firstCpuNs = bench::CpuNs();
    }
    if (f.shownNs == 0 && Shown(probe)) {
        f.shownNs = bench::ClockNs();
        f.shownPresent = f.presents;
    }
    if (f.presents == g_config.warmup) {
        f.warmNs = now;
        f.warmCpuNs = bench::CpuNs();
        f.warmChanged = f.changed;
        if (g_config.serverPid != 0) f.warmServerNs = bench::ProcessCpuNs(g_config.serverPid);
    }
    const bool end = g_config.seconds > 0 ? f.presents > g_config.warmup &&
                                                now - f.warmNs >= g_config.seconds * 1000000000LL
                                          : f.presents >= g_config.frames;
    if (end && f.endPresents == 0) {
        f.endPresents = f.presents;
        f.endChanged = f.changed;
        f.endNs = now;
        f.endCpuNs = bench::CpuNs();
        if (g_config.serverPid != 0) f.endServerNs = bench::ProcessCpuNs(g_config.serverPid);
        f.rssAtEndKb = PeakRssKb();
    }
    const bool rssTaken = f.shownNs != 0 && now - f.shownNs >= kRssDelayNs;
    if (rssTaken && f.rss2sKb == 0) f.rss2sKb = PeakRssKb();
    // A program whose frames never reach the screen ends at N presents all the same.
    const bool unseen = f.shownNs == 0;
    if (f.endPresents != 0 && (rssTaken || unseen)) WriteAndExit();
}

Probe Before() {
    return g_config.out != nullptr && g_figures.shownNs == 0 ? ReadFrameCentre() : Probe{};
}

} // namespace

extern "C" {

struct SDL_Window;

__attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
    using Fn = void (*)(SDL_Window*);
    static const Fn next = Next<Fn>("SDL_GL_SwapWindow");
    if (next == nullptr) return;
    const Probe probe = Before();
    t_inSwap = true;
    next(window);
    t_inSwap = false;
    if (g_config.out != nullptr && !t_inHook) Counted(probe, false);
}

__attribute__((visibility("default"))) void glXSwapBuffers(Display* display,
                                                           unsigned long drawable) {
    using Fn = void (*)(Display*, unsigned long);
    static const Fn next = Next<Fn>("glXSwapBuffers");
    if (next == nullptr) return;
    const Probe probe = t_inSwap ? Probe{} : Before();
    next(display, drawable);
    if (!t_inSwap && !t_inHook && g_config.out != nullptr) Counted(probe, false);
}

__attribute__((visibility("default"))) void d3d8gl_present_hook(void (*show)(void*), void* call,
                                                                int changed) {
    const Probe probe = Before();
    t_inHook = true;
    show(call);
    t_inHook = false;
    if (g_config.out != nullptr) {
        g_figures.hooked = true;
        Counted(probe, changed != 0);
    }
}

} // extern "C"
