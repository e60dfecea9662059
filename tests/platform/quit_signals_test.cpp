// The quit signals: caught, recorded, seen through the pipe and ended by at the end; left alone
// when ignored from the start. Catching them is for the whole process, so each case runs in a
// child of its own (a death test). And a call that waits on a child process, as SDL's box does,
// is cut short by a quit request.
#include "platform/os/quit_signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

class QuitSignals : public ::testing::TestWithParam<int> {};

// Nothing happens at the signal but the record; the end comes by the signal's own action.
TEST_P(QuitSignals, AreRecordedThenEndTheProcessAsThemselves) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            if (!os::CatchQuitSignals()) std::_Exit(2);
            const bool quietBefore = os::QuitSignal() == 0 && !Readable(os::QuitSignalFd());
            raise(signal);
            raise(SIGTERM); // a second one changes nothing
            std::fprintf(stderr, "before %d caught %d readable %d\n", quietBefore, os::QuitSignal(),
                         Readable(os::QuitSignalFd()));
            os::EndByQuitSignal();
            std::_Exit(3);
        },
        ::testing::KilledBySignal(signal),
        "before 1 caught " + std::to_string(signal) + " readable 1");
}

INSTANTIATE_TEST_SUITE_P(Each, QuitSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& c) { return std::string(sigabbrev_np(c.param)); });

// As a shell starts a background job: SIGINT ignored, and it must stay so.
TEST(QuitSignalsIgnored, StayIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_IGN);
            os::CatchQuitSignals();
            raise(SIGINT);
            os::EndByQuitSignal(); // nothing came: returns
            std::fprintf(stderr, "caught %d readable %d\n", os::QuitSignal(),
                         Readable(os::QuitSignalFd()));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "caught 0 readable 0");
}

// Started with stdout and stderr closed, the quit pipe took descriptors 1 and 2, and a line on
// stderr went into it: the wake-up thread took that for the signal, ended, and a SIGTERM that
// came later while the program was minimised was never seen. The stray bytes are dropped and
// the wait goes on; the signal still ends it, and the stop does too.
TEST(WaitForQuitSignal, AStrayWakeIsDroppedAndTheSignalStillEndsTheWait) {
    EXPECT_EXIT(
        {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
            if (!os::CatchQuitSignals()) std::_Exit(2);
            if (os::QuitSignalFd() != STDOUT_FILENO) std::_Exit(3);
            std::fputs("a line on stderr\n", stderr);
            std::fflush(stderr);
            int stop[2];
            if (pipe(stop) != 0) std::_Exit(4);
            std::atomic<int> result{-1};
            std::thread waiter([&] { result = os::WaitForQuitSignal(stop[0]) ? 1 : 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (result != -1) std::_Exit(5); // ended on the stray line
            raise(SIGTERM);
            waiter.join();
            if (result != 1) std::_Exit(6);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            if (!os::CatchQuitSignals()) std::_Exit(2);
            int stop[2];
            if (pipe(stop) != 0 || write(stop[1], "s", 1) != 1) std::_Exit(4);
            std::_Exit(os::WaitForQuitSignal(stop[0]) ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A call that shows something through a child process and waits for it, as SDL's boxes do.
void WaitOnAChild(pid_t* child) {
    *child = fork();
    if (*child == 0) {
        pause();
        _exit(0);
    }
    int status = 0;
    waitpid(*child, &status, 0);
}

TEST(CallUnlessQuit, RunsACallToItsEnd) {
    int quit[2];
    ASSERT_EQ(pipe(quit), 0);
    bool ran = false;
    EXPECT_TRUE(os::CallUnlessQuit([&] { ran = true; }, quit[0]));
    EXPECT_TRUE(ran);
    close(quit[0]);
    close(quit[1]);
}

TEST(CallUnlessQuit, TakesDownTheChildOfACallOnAQuitRequest) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "requested before the call" : "requested during it");
        int quit[2];
        ASSERT_EQ(pipe(quit), 0);
        if (before) {
            ASSERT_EQ(write(quit[1], "q", 1), 1);
        }
        std::thread requester([&] {
            if (before) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            [[maybe_unused]] const ssize_t n = write(quit[1], "q", 1);
        });
        pid_t child = 0;
        const auto start = Clock::now();
        const bool answered = os::CallUnlessQuit([&child] { WaitOnAChild(&child); }, quit[0]);
        const auto took = Clock::now() - start;
        requester.join();
        EXPECT_FALSE(answered);
        EXPECT_LT(took, std::chrono::milliseconds(before ? 300 : 400));
        ASSERT_GT(child, 0);
        EXPECT_NE(kill(child, 0), 0) << "the call's child is still there";
        close(quit[0]);
        close(quit[1]);
    }
}

} // namespace
