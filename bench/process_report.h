// The whole-process benchmark's report: each run's line, and per size the medians of every
// process side by side with the program's ratio or difference to each other one against the
// targets; the cold starts; and one summary table over the sizes, for the documentation.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/process_figures.h"

namespace bench {

// Each run's samples, by run number; a failed run leaves its place empty.
using Runs = std::vector<std::optional<Sample>>;

// Medians by role and figure at one size, and the program's ratio or difference run by run.
struct SizeResult {
    Size size;
    std::map<std::string, std::map<std::string, double>> medians; // role -> key -> value
    // role -> key -> (median, min, max) of program against that role, pair by pair
    std::map<std::string, std::map<std::string, Spread>> pairs;
};

// `contestants` starts with the program; `runs` has each one's runs by role.
SizeResult Summarise(const std::vector<Contestant>& contestants, const Size& size,
                     const std::map<std::string, Runs>& runs);

void PrintRun(const Size& size, const Contestant& c, int run, const Sample& s);
void PrintSize(const std::vector<Contestant>& contestants, const SizeResult& r);
// The first start of each process, with the driver's cache empty, against the others' first.
void PrintCold(const std::vector<Contestant>& contestants, const Size& size,
               const std::map<std::string, Sample>& cold);
// One line per size and figure: each process's median.
void PrintSummary(const std::vector<Contestant>& contestants,
                  const std::vector<SizeResult>& results);

} // namespace bench
