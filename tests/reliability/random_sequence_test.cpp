// A few thousand random event sequences, from a fixed seed, played through the whole program
// with every rule of the activity table checked after every handler (event_sequence.h). The
// totals show that the sequences reach what they are meant to: frames, animation steps,
// reports, restores and injected failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/reliability/event_sequence.h"

namespace reliability {
namespace {

TEST(RandomSequences, KeepTheActivityTableAndTheReferences) {
    constexpr int kSequences = 3000;
    std::mt19937 rng(20261222);
    Outcome total;
    int failures = 0;
    for (int i = 0; i < kSequences; ++i) {
        std::vector<std::uint8_t> bytes(8 + rng() % 120);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        const Sequence seq = Decode(bytes.data(), bytes.size());
        const Outcome out = Play(seq);
        total.frames += out.frames;
        total.reports += out.reports;
        total.restores += out.restores;
        total.displayRestores += out.displayRestores;
        total.advances += out.advances;
        total.failuresFired += out.failuresFired;
        if (!out.violations.empty() && ++failures <= 3) {
            std::string text;
            for (const auto& v : out.violations)
                text += v + "\n";
            ADD_FAILURE() << "sequence " << i << ":\n" << text << "played:\n" << Describe(seq);
        }
    }
    EXPECT_EQ(failures, 0) << "sequences that broke a rule";
    // Each of these happens in most sequences; a decoder that lost a kind of step shows here.
    EXPECT_GT(total.frames, kSequences * 5);
    EXPECT_GT(total.advances, kSequences);
    EXPECT_GT(total.restores, kSequences);
    EXPECT_GT(total.displayRestores, kSequences / 20);
    EXPECT_GT(total.reports, kSequences / 2);
    EXPECT_GT(total.failuresFired, kSequences / 2);
    std::printf("%d sequences: %d frames, %d animation steps, %d restores (%d by the display's "
                "size), %d reports, %d injected failures hit\n",
                kSequences, total.frames, total.advances, total.restores, total.displayRestores,
                total.reports, total.failuresFired);
}

// The decoder takes any bytes: nothing, one byte, and a long run of one value.
TEST(RandomSequences, AnyBytesDecodeAndPlay) {
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {}, {0xFF}, std::vector<std::uint8_t>(4096, 0xD0), std::vector<std::uint8_t>(64, 0)};
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        const Sequence seq = Decode(bytes.data(), bytes.size());
        EXPECT_LE(seq.steps.size(), kMaxSteps);
        const Outcome out = Play(seq);
        EXPECT_TRUE(out.violations.empty()) << out.violations.front();
    }
}

} // namespace
} // namespace reliability
