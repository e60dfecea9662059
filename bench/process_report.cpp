/*
 * Reduces the runs of several processes at one size to medians and run-by-run comparisons, and
 * prints them to stdout as plain lines and Markdown tables. Summarise builds a SizeResult, which
 * PrintSize shows in detail and PrintSummary condenses to a row per size; PrintRun and PrintCold
 * work straight from samples. Figures() sets the order in both tables. A figure that could not be
 * measured is an absent map entry and prints as a dash, so it is not mistaken for zero. The role
 * "program" is the baseline and has to be the first contestant, since headings take its name from
 * the front while comparisons skip it by role.
 */
#include "bench/process_report.h"

#include <cstdio>

namespace bench {

namespace {

// Failed runs and runs without the key are left out instead of counting as zero, so the median may
// rest on fewer values than there were runs. Summarise stores nothing when no median comes back.
std::optional<double> MedianOf(const Runs& runs, const std::string& key) {
    std::vector<double> v;
    for (const auto& r : runs)
        if (r && r->count(key)) v.push_back(r->at(key));
    return Median(std::move(v));
}

// For 12 against 10 this gives 1.2 as a ratio and +2 as a difference. PrintSize holds the result
// against an upper limit, so a lower value is the better one there.
double Compared(Compare c, double program, double other) {
    return c == Compare::kRatio ? program / other : program - other;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISS";
}

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf, not
// written past the buffer.
std::string Format(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// One figure of one run in a column of its width; one the run did not give (the bare program
// and the floor count no animation steps) is "n/a".
std::string RunFigure(const Sample& s, const char* key, const char* format, int width) {
    const auto it = s.find(key);
    const std::string text = it != s.end() ? Format(format, it->second) : "n/a";
    // The sizes are compared before subtracting because the subtraction is unsigned and would wrap
    // to a huge count for text wider than its column. At width 6, "n/a" gets three spaces and
    // "12345.6" none.
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                       ' ') +
           text;
}

} // namespace

SizeResult Summarise(const std::vector<Contestant>& contestants, const Size& size,
                     const std::map<std::string, Runs>& runs) {
    SizeResult r{size, {}, {}};
    // Every contestant's role needs an entry in runs, even if all its runs failed, because at()
    // throws for a missing one.
    for (const Contestant& c : contestants)
        for (const Figure& f : Figures())
            if (const auto m = MedianOf(runs.at(c.role), f.key)) r.medians[c.role][f.key] = *m;
    const Runs& program = runs.at("program");
    for (const Contestant& c : contestants) {
        if (c.role == "program") continue;
        const Runs& other = runs.at(c.role);
        for (const Figure& f : Figures()) {
            std::vector<double> v;
            // Run i is compared only with run i of the other process, and the pair is dropped if
            // either side lacks the figure. The median of these pairs is not the quotient of the
            // two medians: 10, 20, 60 against 20, 10, 30 gives ratios 0.5, 2, 2 and so a median of
            // 2, while both medians are 20.
            for (std::size_t i = 0; i < program.size() && i < other.size(); ++i)
                if (program[i] && other[i] && program[i]->count(f.key) && other[i]->count(f.key))
                    v.push_back(Compared(f.compare, program[i]->at(f.key), other[i]->at(f.key)));
            if (const auto spread = SpreadOf(std::move(v))) r.pairs[c.role][f.key] = *spread;
        }
    }
    return r;
}

void PrintRun(const Size& size, const Contestant& c, int run, const Sample& s) {
    std::printf("%s %-13s run %d: %s presents/s %s steps/s %s cores, X server %s %s ms "
                "to first frame on screen %s MiB\n",
                size.Name().c_str(), c.Name().c_str(), run, RunFigure(s, "fps", "%.1f", 6).c_str(),
                RunFigure(s, "steps", "%.1f", 5).c_str(), RunFigure(s, "cores", "%.3f", 6).c_str(),
                RunFigure(s, "server_cores", "%.3f", 5).c_str(),
                RunFigure(s, "first_shown", "%.1f", 7).c_str(),
                RunFigure(s, "rss", "%.1f", 6).c_str());
}

void PrintSize(const std::vector<Contestant>& contestants, const SizeResult& r) {
    const Contestant& program = contestants.front();
    std::printf("\n%s: medians; %s against each other one (median of the run-by-run figures)\n",
                r.size.Name().c_str(), program.Name().c_str());
    std::printf("| figure |");
    for (const Contestant& c : contestants)
        std::printf(" %s |", c.Name().c_str());
    for (const Contestant& c : contestants)
        if (c.role != "program") std::printf(" vs %s |", c.Name().c_str());
    std::printf("\n|---|");
    // One column per contestant and one comparison for each but the program: three contestants
    // make five columns after the label.
    for (std::size_t i = 0; i < 2 * contestants.size() - 1; ++i)
        std::printf("---:|");
    std::printf("\n");
    for (const Figure& f : Figures()) {
        // A figure that no contestant has a median for gets no row at all.
        bool any = false;
        for (const Contestant& c : contestants)
            any = any || (r.medians.count(c.role) && r.medians.at(c.role).count(f.key));
        if (!any) continue;
        std::printf("| %s |", f.label.c_str());
        for (const Contestant& c : contestants) {
            const auto it = r.medians.find(c.role);
            if (it != r.medians.end() && it->second.count(f.key)) {
                const double v = it->second.at(f.key);
                std::printf(" %s", Format(f.format, v).c_str());
                if (c.role == "program" && f.own) {
                    // Both ends of the range count as met. A lower end of zero or less is left out
                    // of the text but still tested.
                    const auto [lo, hi] = *f.own;
                    const std::string range = lo > 0 ? Format("%g", lo) + " to " + Format("%g", hi)
                                                     : "<= " + Format("%g", hi);
                    std::printf(" (target %s: %s)", range.c_str(), Verdict(v >= lo && v <= hi));
                }
                std::printf(" |");
            } else
                std::printf(" - |");
        }
        for (const Contestant& c : contestants) {
            if (c.role == "program") continue;
            const auto role = r.pairs.find(c.role);
            if (role == r.pairs.end() || !role->second.count(f.key)) {
                std::printf(" - |");
                continue;
            }
            const Spread& pair = role->second.at(f.key);
            const bool ratio = f.compare == Compare::kRatio;
            // Differences carry their sign, so +1.5 means the program's figure is the higher one.
            const char* fmt = ratio ? "%.3f" : "%+.1f";
            std::printf(" %s (%s to %s)", Format(fmt, pair.median).c_str(),
                        Format(fmt, pair.min).c_str(), Format(fmt, pair.max).c_str());
            for (const Target& t : f.targets) {
                // A limit can depend on the size, and zero or less means no target applies at this
                // one. The verdict uses the unrounded median, so 1.0004 against a limit of 1
                // prints as 1.000 and still misses.
                const double limit = t.limit(r.size);
                if (t.against != c.role || limit <= 0) continue;
                std::printf(", target %s%s%s: %s", ratio ? "<= " : "<= +",
                            Format(ratio ? "%.2f" : "%.1f", limit).c_str(), t.unit.c_str(),
                            Verdict(pair.median <= limit));
            }
            std::printf(" |");
        }
        std::printf("\n");
    }
}

void PrintCold(const std::vector<Contestant>& contestants, const Size& size,
               const std::map<std::string, Sample>& cold) {
    const auto program = cold.find("program");
    if (program == cold.end()) return;
    for (const char* key : {"first_shown", "cpu_first_present", "rss"}) {
        const Figure* figure = FindFigure(key);
        // Without the program's own value there is nothing to compare with, so the whole line is
        // dropped; another process lacking the key only loses its own part.
        if (figure == nullptr || !program->second.count(key)) continue;
        std::printf("%s cold cache, %s: %s %s", size.Name().c_str(), figure->label.c_str(),
                    contestants.front().Name().c_str(),
                    Format("%.1f", program->second.at(key)).c_str());
        for (const Contestant& c : contestants) {
            const auto other = cold.find(c.role);
            if (c.role == "program" || other == cold.end() || !other->second.count(key)) continue;
            const double theirs = other->second.at(key);
            std::printf(", %s %s (%+.1f)", c.Name().c_str(), Format("%.1f", theirs).c_str(),
                        program->second.at(key) - theirs);
        }
        std::printf("\n");
    }
}

void PrintSummary(const std::vector<Contestant>& contestants,
                  const std::vector<SizeResult>& results) {
    std::string names;
    for (const Contestant& c : contestants)
        names += (names.empty() ? "" : " / ") + c.Name();
    std::printf("\n| size |");
    for (const Figure& f : Figures())
        std::printf(" %s |", f.label.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < Figures().size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const SizeResult& r : results) {
        std::printf("| %s |", r.size.Name().c_str());
        for (const Figure& f : Figures()) {
            std::string cell;
            for (const Contestant& c : contestants) {
                const auto it = r.medians.find(c.role);
                const bool has = it != r.medians.end() && it->second.count(f.key);
                std::string v = has ? Format(f.format, it->second.at(f.key)) : "-";
                // Strips the padding a figure's format may add, so that the joined values read
                // evenly.
                v.erase(0, v.find_first_not_of(' '));
                // A dash holds the place of a missing median, which keeps the values in the order
                // of the names printed under the table.
                cell += (cell.empty() ? "" : " / ") + v;
            }
            std::printf(" %s |", cell.c_str());
        }
        std::printf("\n");
    }
    std::printf("(each cell: %s)\n", names.c_str());
}

} // namespace bench
