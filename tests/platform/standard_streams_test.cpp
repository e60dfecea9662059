// The standard descriptors: a closed one is /dev/null before anything else takes its number;
// what is written to stderr while it is held comes back to the caller, or to stderr at the
// end. Each case changes the process's own descriptors, so it runs in a child (a death test).
#include "platform/os/standard_streams.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool OnDevNull(int fd) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 && std::string(path, static_cast<std::size_t>(length)) == "/dev/null";
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullSoThatNothingElseTakesTheirNumbers) {
    const struct {
        const char* name;
        std::vector<int> closed;
    } cases[] = {{"all three", {0, 1, 2}}, {"output and error", {1, 2}}, {"input", {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                for (const int fd : c.closed)
                    close(fd);
                os::OpenClosedStandardStreams();
                for (const int fd : c.closed)
                    if (!OnDevNull(fd)) std::_Exit(10 + fd);
                int next[2];
                if (pipe(next) != 0 || next[0] <= STDERR_FILENO) std::_Exit(3);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // Open ones are left as they are.
    EXPECT_EXIT(
        {
            os::OpenClosedStandardStreams();
            std::fputs("still the test's stderr\n", stderr);
            std::_Exit(OnDevNull(STDERR_FILENO) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "still the test's stderr");
}

TEST(HeldStderr, WhatWasWrittenIsTakenOrWrittenOutAtTheEnd) {
    EXPECT_EXIT(
        {
            std::string taken;
            {
                os::HeldStderr held;
                std::fputs("Authorization required\n", stderr);
                taken = held.Take();
            }
            std::fprintf(stderr, "taken [%s]\n", taken.c_str());
            {
                os::HeldStderr held;
                std::fputs("kept for later\n", stderr);
                std::fputs("nothing yet\n", stdout);
            }
            std::fputs("after\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^taken \\[Authorization required\n\\]\nkept for later\nafter\n$");
}

} // namespace
