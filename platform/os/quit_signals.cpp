#include "platform/os/quit_signals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace os {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_quitPipe[2] = {-1, -1};
pid_t g_program = 0;
volatile sig_atomic_t g_caught = 0;
bool g_endNormally = false;

void OnQuitSignal(int signal) {
    // SDL shows boxes from a fork of the program; there the signal does what it always does.
    if (getpid() != g_program) {
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    const int savedErrno = errno;
    if (g_caught == 0) g_caught = signal;
    const char byte = 1;
    // A full pipe is readable already.
    [[maybe_unused]] const ssize_t written = write(g_quitPipe[1], &byte, 1);
    errno = savedErrno;
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Empties the pipe, which is non-blocking.
void Drain(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0 || errno == EINTR) {
    }
}

// The processes started by the thread `tid` of this process.
void KillChildrenOf(pid_t tid) {
    std::ifstream children("/proc/self/task/" + std::to_string(tid) + "/children");
    pid_t child = 0;
    while (children >> child)
        if (child > 0) kill(child, SIGKILL);
}

} // namespace

bool CatchQuitSignals() {
    if (g_quitPipe[0] >= 0) return true;
    if (pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_program = getpid();
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals)
        sigaddset(&action.sa_mask, signal);
    // Nothing needs the interruption: the watchers poll the pipe.
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    return true;
}

int QuitSignalFd() {
    return g_quitPipe[0];
}

int QuitSignal() {
    return g_caught;
}

bool WaitForQuitSignal(int stopFd) {
    if (g_quitPipe[0] < 0) return false;
    pollfd fds[2] = {{g_quitPipe[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        if (g_caught != 0) return true;
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents != 0) return false;
        if (g_caught != 0) return true;
        if ((fds[0].revents & POLLIN) == 0) return false; // the pipe itself is broken
        // The handler records the signal before it writes: one that came during the draining
        // is seen below, and its byte put back for the other watchers.
        Drain(g_quitPipe[0]);
        if (g_caught != 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = write(g_quitPipe[1], &byte, 1);
            return true;
        }
    }
}

void EndNormallyOnQuitSignal() {
    g_endNormally = true;
}

void EndByQuitSignal() {
    const int signal = g_caught;
    if (signal == 0 || g_endNormally) return;
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the default action of all three ends the process
}

bool CallUnlessQuit(const std::function<void()>& call, int quitFd) {
    // Shared with the thread, which may outlive this call.
    struct State {
        std::function<void()> call;
        std::atomic<pid_t> tid{0};
        int done[2] = {-1, -1};
        ~State() {
            for (const int fd : done)
                if (fd >= 0) close(fd);
        }
    };
    auto state = std::make_shared<State>();
    state->call = call;
    if (pipe2(state->done, O_CLOEXEC) != 0) {
        call();
        return true;
    }
    std::thread worker([state] {
        state->tid = gettid();
        state->call();
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(state->done[1], &byte, 1);
    });
    pollfd fds[2] = {{state->done[0], POLLIN, 0}, {quitFd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, quitFd >= 0 ? 2 : 1, -1);
        if (ready > 0 || errno != EINTR) break;
    }
    if ((fds[0].revents & POLLIN) != 0 || (fds[1].revents & POLLIN) == 0) {
        worker.join();
        return true;
    }
    // Until the thread has ended: it may be about to start the child that shows the box.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (const pid_t tid = state->tid) KillChildrenOf(tid);
        ended = Readable(state->done[0], 20);
    }
    if (ended)
        worker.join();
    else
        worker.detach();
    return false;
}

} // namespace os
