/*
 * Plugs closed standard descriptors with /dev/null, and swaps stderr for an in-memory file while a
 * HeldStderr is active. g_held names the holder that made the swap: the constructor sets it only
 * once the swap has worked, and Take clears it. A holder that failed, came second or was already
 * taken is therefore inert. The destructor and ReleaseHeldStderr both go through Take, then write
 * the text to the stderr it has restored.
 */
#include "platform/os/standard_streams.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace os {

namespace {

HeldStderr* g_held = nullptr;

std::string ReadAll(int fd) {
    std::string text;
    // Descriptor 2 shared this file's offset, so the text written through it has left the offset
    // at the end.
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

void WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

} // namespace

void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is `fd` while the ones below it are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

HeldStderr::HeldStderr() {
    if (g_held != nullptr) return;
    std::fflush(stderr);
    kept_ = memfd_create("rosette-stderr", MFD_CLOEXEC);
    // At 3 or above, the copy cannot land on a standard descriptor that is closed.
    saved_ = kept_ >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (saved_ < 0 || dup2(kept_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        if (kept_ >= 0) close(kept_);
        saved_ = kept_ = -1;
        return;
    }
    g_held = this;
}

HeldStderr::~HeldStderr() {
    if (g_held != this) return;
    const std::string text = Take();
    WriteAll(STDERR_FILENO, text);
}

std::string HeldStderr::Take() {
    if (g_held != this) return {};
    // Text still buffered belongs in the held file, so it is flushed before descriptor 2 changes
    // back.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::string text = ReadAll(kept_);
    close(kept_);
    saved_ = kept_ = -1;
    g_held = nullptr;
    return text;
}

void ReleaseHeldStderr() {
    if (g_held != nullptr) WriteAll(STDERR_FILENO, g_held->Take());
}

} // namespace os
