// What the benchmark's stand-in programs (the present floor, the ordinary scene) share with the
// program: SDL's video started with the program's hint, the window the forms layer makes
// (hidden, borderless, OpenGL, 300 x 300 in the middle of display 0, shown later), with the
// GL driver loaded under the program's rasteriser pool, and the event queue drained before
// every frame. Their output is what process_bench reads.
#pragma once

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/rasteriser_pool.h"

namespace bench {

// Null, after saying why on stderr; SDL_Quit is the caller's once SDL_Init has run.
inline SDL_Window* OpenStandInWindow(const char* who) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: %s\n", who, SDL_GetError());
        return nullptr;
    }
    // The window loads the driver, which sizes its pool then.
    const rosette::ScopedEnvironmentValue pool(
        rosette::kRasteriserThreadsVariable,
        rosette::ChooseRasteriserThreads(
            {.userValue = std::getenv(rosette::kRasteriserThreadsVariable),
             .processors = sysconf(_SC_NPROCESSORS_ONLN)}));
    SDL_Window* window =
        SDL_CreateWindow(who, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                         300, 300, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (window == nullptr)
        std::fprintf(stderr, "%s: cannot create the window: %s\n", who, SDL_GetError());
    return window;
}

inline void ShowStandInWindow(SDL_Window* window) {
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

// Drains the queue; true when Escape or a quit request was in it. The first focus goes to
// stdout as CLOCK_MONOTONIC nanoseconds: the program draws only from then on, so the runner
// sets its first frame against that moment.
inline bool DrainEvents() {
    static bool focused = false;
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quit = true;
        if (!focused && event.type == SDL_WINDOWEVENT &&
            event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            focused = true;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("focus_gained_ns %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
        }
    }
    return quit;
}

} // namespace bench
