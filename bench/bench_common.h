// What the benchmark programs share: screen sizes, the median and spread of a list, the clocks
// (this process's and another's), the machine's name, and a command line of "--name value"
// options read from one table, which also prints the usage. The preloaded libraries take their
// clocks from here too: the clocks allocate nothing, so they can be read inside the program's
// own calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct Size {
    int width = 0;
    int height = 0;
    std::string Name() const; // "1920x1080"
};

// The screen sizes the benchmarks run at unless told otherwise: 720p, 1080p and 2160p.
inline const std::vector<Size> kDefaultSizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};

// "WxH" with both positive, nothing before or after it.
std::optional<Size> ParseSize(std::string_view text);
// "WxH,WxH,...": none when the list is empty or any size in it is bad.
std::optional<std::vector<Size>> ParseSizes(std::string_view text);

// The median (of an even count, the mean of the middle two), smallest and largest value; an
// empty list has none, and each caller says what it shows then.
struct Spread {
    double median = 0, min = 0, max = 0;
};
std::optional<Spread> SpreadOf(std::vector<double> values);
std::optional<double> Median(std::vector<double> values);

// Nanoseconds on `clock`.
std::int64_t ClockNs(clockid_t clock = CLOCK_MONOTONIC);
// This process's user and system time, every thread's.
std::int64_t CpuNs();
// Another process's user and system time, from /proc: as fine as a clock tick (usually 10 ms);
// 0 when it cannot be read.
std::int64_t ProcessCpuNs(long pid);
// A number of /proc/<pid>/stat (pid 0: this process), its fields counted from 1 as proc(5) does.
std::optional<long long> ProcStatField(long pid, int field);

// "<model name> (family F, model M), N threads", from /proc/cpuinfo.
std::string MachineName();

// One option of a command line. `take` gets the value (empty for a flag) and refuses a bad one.
struct Option {
    std::string name;  // "--runs"
    std::string value; // what the usage calls the value ("N"); empty for a flag
    std::string help;  // the usage's text, lines apart by '\n'; empty: left out of the usage
    std::function<bool(const std::string& value)> take;
};

Option Flag(std::string name, std::string help, std::function<void()> set);
// A whole number of at least `min` and at most INT_MAX: what the option gives is the same
// on every architecture (long is 32 bits on armhf), and fits the int most options go into.
Option Number(std::string name, std::string help, long min, std::function<void(long)> set);
Option Text(std::string name, std::string value, std::string help,
            std::function<bool(const std::string& value)> take);
// Any value, into `*into`.
Option Text(std::string name, std::string value, std::string help, std::string* into);

// Reads argv[1..] against `options`. An unknown option, a missing value or a refused one: one
// line on stderr saying which, then the usage, and false.
bool ParseOptions(int argc, char** argv, const char* program, const std::vector<Option>& options);
void PrintUsage(const char* program, const std::vector<Option>& options);

} // namespace bench
