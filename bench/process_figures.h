// The figures of the whole-process benchmark and their targets. A figure is a row of the
// Figures table: how it is read from a run, how the program is compared with each other
// process, and which targets hold for it; a new figure is one more row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_common.h"

namespace bench {

// One of the processes that take turns. The program is compared with each of the others.
struct Contestant {
    std::string role; // "program", "floor", "bare": what the figures' targets name
    std::string exe;
    std::string Name() const; // the executable's file name
};

// What one run of one process gives: the preload's "key value" lines, and the figures read
// from them (by figure key). A figure the run did not give is absent.
using RunValues = std::map<std::string, double>;
using Sample = std::map<std::string, double>;

// The program against one of the others: its value over theirs, or its value minus theirs.
enum class Compare { kRatio, kDifference };

struct Target {
    std::string against; // role
    // The limit at a size: the most the ratio or difference may be; 0 where none holds.
    std::function<double(const Size&)> limit;
    std::string unit;
};

struct Figure {
    std::string key;
    std::string label;
    const char* format;
    Compare compare;
    // From the run's values and its log, the run started at `t0` (CLOCK_MONOTONIC ns).
    std::function<std::optional<double>(const RunValues&, const std::filesystem::path& log,
                                        std::int64_t t0)>
        read;
    std::vector<Target> targets = {};
    // Where the program's own median must lie, at every size.
    std::optional<std::pair<double, double>> own = std::nullopt;
};

const std::vector<Figure>& Figures();
// The row of `key`; null when there is none.
const Figure* FindFigure(const std::string& key);

// Every figure the run gives.
Sample ReadSample(const RunValues& values, const std::filesystem::path& log, std::int64_t t0);

} // namespace bench
