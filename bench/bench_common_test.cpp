// The benchmarks' common unit: sizes, the median and spread, and the option table.
#include "bench/bench_common.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pins down the parsing, statistics, clock and option helpers by feeding each one literal inputs,
// the refused ones as carefully as the accepted. The size and option tests run tables of cases,
// with SCOPED_TRACE naming the one that failed. The option tests go through Parse, which builds a
// small option table and an argv and leaves the results in a Parsed.
TEST(BenchSizes, ParsesWidthByHeightAndRefusesAnythingElse) {
    const struct {
        const char* text;
        int width, height; // 0: refused
    } cases[] = {
        {"1280x720", 1280, 720}, {"1x1", 1, 1},       {"0x720", 0, 0},     {"1280x0", 0, 0},
        {"-1x720", 0, 0},        {"1280x", 0, 0},     {"x720", 0, 0},      {"1280*720", 0, 0},
        {"1280x720x3", 0, 0},    {" 1280x720", 0, 0}, {"1280x720 ", 0, 0}, {"", 0, 0},
        {"99999999999x1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto size = bench::ParseSize(c.text);
        // An ASSERT leaves the whole test, so the first wrong verdict also skips the cases after
        // it.
        ASSERT_EQ(size.has_value(), c.width != 0);
        if (size) {
            EXPECT_EQ(size->width, c.width);
            EXPECT_EQ(size->height, c.height);
            // Name() has to give back the very text that was parsed.
            EXPECT_EQ(size->Name(), c.text);
        }
    }
}

TEST(BenchSizes, AListIsAllGoodOrRefused) {
    const auto sizes = bench::ParseSizes("1280x720,1920x1080,3840x2160");
    ASSERT_TRUE(sizes);
    ASSERT_EQ(sizes->size(), 3u);
    EXPECT_EQ((*sizes)[2].Name(), "3840x2160");
    // One empty or malformed element refuses the whole list, wherever it stands; the good sizes
    // beside it are not returned.
    for (const char* bad :
         {"", ",", "1280x720,", ",1280x720", "1280x720,,1920x1080", "1280x720,a"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(bench::ParseSizes(bad));
    }
}

TEST(BenchMedian, OddEvenAndEmpty) {
    EXPECT_EQ(bench::Median({3, 1, 2}), 2.0);
    EXPECT_EQ(bench::Median({4, 1, 3, 2}), 2.5) << "the mean of the middle two";
    EXPECT_EQ(bench::Median({7}), 7.0);
    EXPECT_FALSE(bench::Median({})) << "an empty list has no median";
    // Unsorted, with a negative: in order it is -1, 2, 5, 9, so the median is (2 + 5) / 2 = 3.5.
    const auto spread = bench::SpreadOf({5, -1, 9, 2});
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->median, 3.5);
    EXPECT_EQ(spread->min, -1);
    EXPECT_EQ(spread->max, 9);
    EXPECT_FALSE(bench::SpreadOf({}));
}

TEST(BenchClocks, ThisProcessAndAnotherOne) {
    EXPECT_GT(bench::ClockNs(), 0);
    EXPECT_GT(bench::ProcStatField(0, 22).value_or(0), 0) << "the start time in clock ticks";
    EXPECT_EQ(bench::ProcStatField(0, 1000), std::nullopt) << "past the last field";
    // Burn some CPU time: at least one clock tick of it shows in /proc for this process.
    const std::int64_t start = bench::CpuNs();
    // volatile keeps the compiler from dropping the loop, and unsigned lets the sum wrap without
    // undefined behaviour.
    volatile unsigned sink = 0;
    while (bench::CpuNs() - start < 30'000'000)
        for (int i = 0; i < 10000; ++i)
            sink = sink + static_cast<unsigned>(i);
    // The bound is well under the 30 ms burnt because /proc counts in whole ticks, commonly 10 ms
    // each.
    EXPECT_GE(bench::ProcessCpuNs(getpid()), 10'000'000);
    // Linux caps process ids at 4194304, far below this number, so it can never be in use.
    EXPECT_EQ(bench::ProcessCpuNs(0x7ffffffe), 0) << "no such process";
}

// The 5 in runs is a marker: no refused case passes it, so finding it afterwards shows that the
// callback did not store a number.
struct Parsed {
    long runs = 5;
    bool flag = false;
    std::string text;
};

// Takes args by value because argv needs writable strings that live until ParseOptions returns.
bool Parse(std::vector<std::string> args, Parsed& p) {
    const std::vector<bench::Option> options = {
        bench::Number("--runs", "runs", 1, [&](long n) { p.runs = n; }),
        bench::Flag("--flag", "a flag", [&] { p.flag = true; }),
        bench::Text("--text", "WORD", "a word, not 'no'",
                    [&](const std::string& v) {
                        // Stored before the verdict, so text holds the word even when the option
                        // refuses it.
                        p.text = v;
                        return v != "no";
                    }),
    };
    // Stands in for the program name in argv[0]. It goes in before the pointers are taken, since
    // inserting moves the strings.
    args.insert(args.begin(), "bench");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return bench::ParseOptions(static_cast<int>(argv.size()), argv.data(), "bench", options);
}

TEST(BenchOptions, TakesWhatTheTableNamesAndRefusesTheRest) {
    Parsed p;
    ASSERT_TRUE(Parse({"--runs", "3", "--flag", "--text", "yes"}, p));
    EXPECT_EQ(p.runs, 3);
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.text, "yes");
    EXPECT_TRUE(Parse({}, p));
    const std::vector<std::vector<std::string>> refused = {
        {"--runs"},       // no value
        {"--runs", "0"},  // below the least
        {"--runs", "3x"}, // not a number
        {"--runs", ""},   // empty
        {"--runs", "99999999999999999999"},
        {"--runs", "4294967297"}, // beyond an int, which 64-bit long would cut to 1
        {"--runs", "2147483648"}, // INT_MAX + 1: out of a 32-bit long's range too
        {"--text", "no"},         // refused by the option itself
        {"--other"},              // not in the table
        {"3"},                    // not an option at all
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        // Fresh for each case, so that nothing set by an earlier one can show up here.
        Parsed q;
        EXPECT_FALSE(Parse(args, q));
        EXPECT_EQ(q.runs, 5) << "a refused value sets nothing";
    }
}

} // namespace
