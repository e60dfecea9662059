/*
 * A helper thread blocks until a quit signal arrives and turns it into one SDL event; the
 * destructor writes to a pipe to end that thread.
 */
#include "platform/forms/sdl_quit_wake.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/quit_signals.h"

namespace vcl {

SdlQuitWake::SdlQuitWake(Uint32 type) : type_(type) {
    if (os::QuitSignalFd() < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = SDL_CreateThread(&SdlQuitWake::Watch, "quit signal", this);
}

SdlQuitWake::~SdlQuitWake() {
    if (thread_ != nullptr) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(stop_[1], &byte, 1);
        SDL_WaitThread(thread_, nullptr);
    }
    // Closed after the join, since the thread waits on the read end.
    for (const int fd : stop_)
        if (fd >= 0) close(fd);
}

int SDLCALL SdlQuitWake::Watch(void* self) {
    auto* wake = static_cast<SdlQuitWake*>(self);
    if (os::WaitForQuitSignal(wake->stop_[0])) {
        SDL_Event event{};
        event.type = wake->type_;
        SDL_PushEvent(&event);
    }
    return 0;
}

} // namespace vcl
