// A library preloaded (LD_PRELOAD) into the unmodified program to time, from outside, what each
// change of the focus costs its main thread. It interposes SDL_PollEvent: for every window event
// that comes with one (focus lost or gained, hidden, shown, minimised, restored) it takes the
// time from the call that handed the event out to the next call (the handlers: deactivating,
// minimising, restoring and the device's rebuild) and the longest stretch between two calls in
// the 300 ms after it (a frame held up after the handlers). At exit it writes one line per such
// event to the file named by ROSETTE_FOCUS_OUT:
//
//   <event> <handling ms> <longest stretch ms>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>

namespace {

// From SDL_events.h and SDL_video.h, which the library does not need to include.
constexpr std::uint32_t kWindowEvent = 0x200;
// SDL_WINDOWEVENT_SHOWN .. FOCUS_LOST, by number; null for the ones not timed.
constexpr const char* kTimed[] = {nullptr, "shown", "hidden",    nullptr, nullptr,
                                  nullptr, nullptr, "minimized", nullptr, "restored",
                                  nullptr, nullptr, "gained",    "lost"};
constexpr std::int64_t kAfterNs = 300'000'000;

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

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::vector<FocusChange>* g_changes = nullptr;
std::int64_t g_lastReturnNs = 0;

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
        std::fclose(file);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int SDL_PollEvent(void* event) {
    using Fn = int (*)(void*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    if (next == nullptr) return 0;
    Record(NowNs());
    const int got = next(event);
    g_lastReturnNs = NowNs();
    if (got != 0 && event != nullptr) {
        const auto* head = static_cast<const WindowEventHead*>(event);
        if (head->type == kWindowEvent && head->event < std::size(kTimed) &&
            kTimed[head->event] != nullptr) {
            if (g_changes == nullptr) g_changes = new std::vector<FocusChange>;
            g_changes->push_back({kTimed[head->event], g_lastReturnNs, -1, 0});
        }
    }
    return got;
}
