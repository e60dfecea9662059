// A library preloaded (LD_PRELOAD) into an unmodified program to count its presented frames
// from outside. It interposes SDL_GL_SwapWindow, and glXSwapBuffers for a program that swaps
// without SDL; a swap inside SDL's own counts once. After ROSETTE_BENCH_FRAMES presents it
// writes its figures to the file named by ROSETTE_BENCH_OUT and ends the process at once.
//
//   ROSETTE_BENCH_OUT      file for the figures; without it the library only passes calls on
//   ROSETTE_BENCH_FRAMES   presents to count before ending the process (default 300)
//   ROSETTE_BENCH_WARMUP   presents left out of the per-frame figures (default 50)
//   ROSETTE_BENCH_T0_NS    CLOCK_MONOTONIC of the process start as the starter saw it;
//                          without it the start time in /proc/self/stat is used
//
// The figures are "key value" lines; CPU time covers every thread of the process.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Config {
    const char* out = nullptr;
    long frames = 300;
    long warmup = 50;
    std::int64_t startNs = 0;
};

struct Figures {
    long presents = 0;
    std::int64_t firstNs = 0;
    std::int64_t firstCpuNs = 0;
    std::int64_t warmNs = 0;
    std::int64_t warmCpuNs = 0;
};

std::int64_t Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::int64_t CpuNs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto ns = [](const timeval& tv) {
        return std::int64_t{tv.tv_sec} * 1000000000 + std::int64_t{tv.tv_usec} * 1000;
    };
    return ns(ru.ru_utime) + ns(ru.ru_stime);
}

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
    char buf[1024];
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    // Field 22 is starttime; fields after the command name (which may hold spaces) start at ')'.
    const char* p = std::strrchr(buf, ')');
    if (p == nullptr) return 0;
    for (int field = 2; field < 22 && p != nullptr; ++field)
        p = std::strchr(p + 1, ' ');
    if (p == nullptr) return 0;
    const long long ticks = std::strtoll(p + 1, nullptr, 10);
    const std::int64_t bootNs = ticks * (1000000000 / sysconf(_SC_CLK_TCK));
    return Now(CLOCK_MONOTONIC) - (Now(CLOCK_BOOTTIME) - bootNs);
}

Config g_config;
Figures g_figures;
thread_local bool t_inSwap = false;

__attribute__((constructor)) void ReadConfig() {
    g_config.out = std::getenv("ROSETTE_BENCH_OUT");
    g_config.frames = EnvLong("ROSETTE_BENCH_FRAMES", 300);
    g_config.warmup = EnvLong("ROSETTE_BENCH_WARMUP", 50);
    if (g_config.warmup >= g_config.frames) g_config.warmup = g_config.frames - 1;
    const char* t0 = std::getenv("ROSETTE_BENCH_T0_NS");
    g_config.startNs = (t0 != nullptr && *t0 != '\0') ? std::strtoll(t0, nullptr, 10) : 0;
    if (g_config.startNs == 0) g_config.startNs = ProcStartNs();
}

[[noreturn]] void WriteAndExit() {
    const std::int64_t endNs = Now(CLOCK_MONOTONIC);
    const std::int64_t endCpuNs = CpuNs();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const Figures& f = g_figures;
    const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };

    // Written beside the target and renamed, so a reader never sees half of it.
    char tmp[4096];
    std::snprintf(tmp, sizeof tmp, "%s.part", g_config.out);
    if (FILE* file = std::fopen(tmp, "w")) {
        std::fprintf(file, "presents %ld\n", f.presents);
        std::fprintf(file, "measured_frames %ld\n", f.presents - g_config.warmup);
        std::fprintf(file, "first_present_ms %.3f\n", ms(f.firstNs - g_config.startNs));
        std::fprintf(file, "cpu_to_first_present_ms %.3f\n", ms(f.firstCpuNs));
        std::fprintf(file, "measured_wall_ms %.3f\n", ms(endNs - f.warmNs));
        std::fprintf(file, "measured_cpu_ms %.3f\n", ms(endCpuNs - f.warmCpuNs));
        std::fprintf(file, "peak_rss_kb %ld\n", ru.ru_maxrss);
        if (std::fclose(file) == 0) std::rename(tmp, g_config.out);
    }
    _exit(0);
}

void Counted() {
    if (g_config.out == nullptr) return;
    Figures& f = g_figures;
    ++f.presents;
    if (f.presents == 1) {
        f.firstNs = Now(CLOCK_MONOTONIC);
        f.firstCpuNs = CpuNs();
    }
    if (f.presents == g_config.warmup) {
        f.warmNs = Now(CLOCK_MONOTONIC);
        f.warmCpuNs = CpuNs();
    }
    if (f.presents >= g_config.frames) WriteAndExit();
}

template <class Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

struct SDL_Window;
struct _XDisplay;

__attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
    using Fn = void (*)(SDL_Window*);
    static const Fn next = Next<Fn>("SDL_GL_SwapWindow");
    if (next == nullptr) return;
    t_inSwap = true;
    next(window);
    t_inSwap = false;
    Counted();
}

__attribute__((visibility("default"))) void glXSwapBuffers(_XDisplay* display,
                                                           unsigned long drawable) {
    using Fn = void (*)(_XDisplay*, unsigned long);
    static const Fn next = Next<Fn>("glXSwapBuffers");
    if (next == nullptr) return;
    next(display, drawable);
    if (!t_inSwap) Counted();
}

} // extern "C"
