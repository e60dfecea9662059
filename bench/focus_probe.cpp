// A library preloaded (LD_PRELOAD) into the unmodified program to time, from outside, what each
// change of the focus costs its main thread. It interposes SDL_PollEvent and SDL_WaitEvent
// (where the loop sleeps while the program is stopped): for every window event that comes
// with one (focus lost or gained, hidden, shown, minimised, restored) it takes the time from
// the call that handed the event out to the next call (the handlers: deactivating, minimising,
// restoring and the device's rebuild) and the longest stretch between two calls in the 300 ms
// after it (a frame held up after the handlers), the time asleep in a wait left out. At exit
// it writes one line per such event to the file named by ROSETTE_FOCUS_OUT:
//
//   <event> <handling ms> <longest stretch ms>
//
// It also counts the polls that found the queue empty, one per pass of the program's loop (its
// idle handler runs right after), in buckets of 100 ms of the monotonic clock, and, defining
// d3d8gl_present_hook, notes when every present of the device's damage path has reached the X
// server (a round trip after the first present following a pause of 100 ms or more):
//
//   empty <bucket start ns> <polls>
//   present <ns>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <vector>

#include "bench/bench_common.h"

namespace {

// From SDL_events.h and SDL_video.h, which the library does not need to include.
constexpr std::uint32_t kWindowEvent = 0x200;
// SDL_WINDOWEVENT_SHOWN .. FOCUS_LOST, by number; null for the ones not timed.
constexpr const char* kTimed[] = {nullptr, "shown", "hidden",    nullptr, nullptr,
                                  nullptr, nullptr, "minimized", nullptr, "restored",
                                  nullptr, nullptr, "gained",    "lost"};
constexpr std::int64_t kAfterNs = 300'000'000;
constexpr std::int64_t kBucketNs = 100'000'000;
constexpr std::int64_t kPauseNs = 100'000'000;

struct WindowEventHead {
    std::uint32_t type;
    std::uint32_t timestamp;
    std::uint32_t windowID;
    std::uint8_t event;
};

struct FocusChange {
    const char* kind = nullptr;
    std::int64_t handedOutNs = 0;
    double handlingMs = -1;
    double longestMs = 0;
};

std::vector<FocusChange>* g_changes = nullptr;
std::int64_t g_lastReturnNs = 0;
std::map<std::int64_t, long>* g_empty = nullptr; // bucket start -> empty polls
std::vector<std::int64_t>* g_presents = nullptr;

// After a pause the frame's copy may still be on its way: a round trip on the context's display
// sees it through. From Xlib and GLX, looked up rather than linked.
void SyncWithServer() {
    using Current = void* (*)();
    using Sync = int (*)(void*, int);
    static const auto current =
        reinterpret_cast<Current>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    static const auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
    if (current == nullptr || sync == nullptr) return;
    if (void* display = current()) sync(display, 0);
}

void Record(std::int64_t callNs) {
    if (g_changes == nullptr || g_changes->empty()) return;
    const double stretchMs = static_cast<double>(callNs - g_lastReturnNs) / 1e6;
    for (auto it = g_changes->rbegin(); it != g_changes->rend(); ++it) {
        if (callNs - it->handedOutNs > kAfterNs) break;
        if (it->handlingMs < 0) it->handlingMs = stretchMs;
        if (stretchMs > it->longestMs) it->longestMs = stretchMs;
    }
}

__attribute__((destructor)) void Write() {
    const char* path = std::getenv("ROSETTE_FOCUS_OUT");
    if (path == nullptr || g_changes == nullptr) return;
    if (FILE* file = std::fopen(path, "w")) {
        for (const FocusChange& c : *g_changes)
            std::fprintf(file, "%s %.3f %.3f\n", c.kind, c.handlingMs, c.longestMs);
        if (g_empty != nullptr)
            for (const auto& [bucket, polls] : *g_empty)
                std::fprintf(file, "empty %lld %ld\n", static_cast<long long>(bucket), polls);
        if (g_presents != nullptr)
            for (const std::int64_t ns : *g_presents)
                std::fprintf(file, "present %lld\n", static_cast<long long>(ns));
        std::fclose(file);
    }
}

} // namespace

namespace {

// Notes an event handed out at `returnNs`; the time in the handlers runs from then.
void HandedOut(const void* event, std::int64_t returnNs) {
    const auto* head = static_cast<const WindowEventHead*>(event);
    if (head->type == kWindowEvent && head->event < std::size(kTimed) &&
        kTimed[head->event] != nullptr) {
        if (g_changes == nullptr) g_changes = new std::vector<FocusChange>;
        g_changes->push_back({kTimed[head->event], returnNs, -1, 0});
    }
}

using EventCall = int (*)(void*);

EventCall Next(const char* name) {
    return reinterpret_cast<EventCall>(dlsym(RTLD_NEXT, name));
}

// One call of SDL's poll or wait, timed; an empty poll is one pass of the loop.
int Timed(EventCall next, void* event) {
    if (next == nullptr) return 0;
    Record(bench::ClockNs());
    const int got = next(event);
    g_lastReturnNs = bench::ClockNs();
    if (got == 0) {
        if (g_empty == nullptr) g_empty = new std::map<std::int64_t, long>;
        ++(*g_empty)[g_lastReturnNs - g_lastReturnNs % kBucketNs];
    }
    if (got != 0 && event != nullptr) HandedOut(event, g_lastReturnNs);
    return got;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SDL_PollEvent(void* event) {
    static const EventCall next = Next("SDL_PollEvent");
    return Timed(next, event);
}

// The loop's wait once a pass has left Done true: the time spent in it is no stretch of work,
// and the event it returns is timed as a polled one. (It returns 0 only on an error.)
extern "C" __attribute__((visibility("default"))) int SDL_WaitEvent(void* event) {
    static const EventCall next = Next("SDL_WaitEvent");
    return Timed(next, event);
}

extern "C" __attribute__((visibility("default"))) void
d3d8gl_present_hook(void (*show)(void*), void* call, int /*changed*/) {
    show(call);
    if (g_presents == nullptr) g_presents = new std::vector<std::int64_t>;
    if (g_presents->empty() || bench::ClockNs() - g_presents->back() >= kPauseNs) SyncWithServer();
    g_presents->push_back(bench::ClockNs());
}
