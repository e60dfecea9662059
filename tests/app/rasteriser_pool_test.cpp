// The rasteriser's pool as a table: which value the program puts in place while the driver
// loads, from what the user set and the processors there are; and that the environment is as
// the user left it once the driver has loaded.
#include "app/rasteriser_pool.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using rosette::ChooseRasteriserThreads;
using rosette::ScopedEnvironmentValue;

TEST(RasteriserPool, TheUsersValueWinsAndUnsetGetsTheProgramsOwn) {
    const struct {
        const char* userValue;
        long processors;
        std::optional<std::string> chosen; // nothing: the environment is left as it is
    } cases[] = {
        {nullptr, 15, "1"},
        {nullptr, 2, "1"},
        {nullptr, 256, "1"},
        // The driver starts no thread on one processor (and reads a failed count as one).
        {nullptr, 1, std::nullopt},
        {nullptr, 0, std::nullopt},
        {nullptr, -1, std::nullopt},
        // The driver reads an empty value as no number, so it asks for nothing.
        {"", 15, "1"},
        {"", 1, std::nullopt},
        // Whatever the user wrote is theirs, even where the driver makes little of it.
        {"1", 15, std::nullopt},
        {"15", 15, std::nullopt},
        {"0", 15, std::nullopt},
        {"64", 2, std::nullopt},
        {"0x2", 15, std::nullopt},
        {"-1", 15, std::nullopt},
        {"many", 15, std::nullopt},
        {" ", 15, std::nullopt},
        {"4", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LP_NUM_THREADS ") +
                     (c.userValue ? "'" + std::string(c.userValue) + "'" : "unset") + ", " +
                     std::to_string(c.processors) + " processors");
        EXPECT_EQ(ChooseRasteriserThreads({.userValue = c.userValue, .processors = c.processors}),
                  c.chosen);
    }
}

// A variable of this test's own, so that nothing else in the process depends on it.
constexpr const char* kName = "ROSETTE_POOL_TEST_VARIABLE";

std::optional<std::string> Current() {
    const char* value = std::getenv(kName);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(RasteriserPool, TheValueIsInPlaceOnlyWhileTheDriverLoads) {
    const struct {
        std::optional<std::string> before;
        std::optional<std::string> value;
    } cases[] = {
        {std::nullopt, "1"},          {"", "1"}, {"3", std::nullopt}, {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("before " + c.before.value_or("(unset)") + ", value " +
                     c.value.value_or("(none)"));
        if (c.before)
            ASSERT_EQ(setenv(kName, c.before->c_str(), 1), 0);
        else
            ASSERT_EQ(unsetenv(kName), 0);
        {
            const ScopedEnvironmentValue pool(kName, c.value);
            EXPECT_EQ(Current(), c.value ? c.value : c.before) << "while in place";
        }
        EXPECT_EQ(Current(), c.before) << "afterwards";
    }
    unsetenv(kName);
}

} // namespace
