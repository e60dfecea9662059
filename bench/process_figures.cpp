/*
 * Turns what one run left behind, its "key value" numbers and its log, into the benchmark's
 * figures. Figures() holds one table whose rows each carry a read function; ReadSample calls them
 * in table order and stores what they return under the row's key. The read functions share the
 * small helpers above the table, which give nullopt for a missing input, so a figure that could
 * not be read stays out of the Sample instead of appearing as zero. FindFigure looks rows up in
 * the same table.
 */
#include "bench/process_figures.h"

#include <fstream>

namespace bench {

namespace fs = std::filesystem;

std::string Contestant::Name() const {
    return fs::path(exe).filename().string();
}

namespace {

// Keeps an absent key apart from a measured zero, which a plain map lookup with a default would
// blur.
std::optional<double> Field(const RunValues& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? std::nullopt : std::optional<double>(it->second);
}

// `numerator` over `denominator`, where both were given and the denominator is positive.
std::optional<double> Quotient(const RunValues& f, const std::string& numerator,
                               const std::string& denominator) {
    const auto n = Field(f, numerator), d = Field(f, denominator);
    // A zero numerator still gives 0; only a missing value or a denominator that cannot be divided
    // by gives nothing.
    if (!n || !d || *d <= 0) return std::nullopt;
    return *n / *d;
}

std::optional<double> PerSecond(const RunValues& f, const std::string& key) {
    const auto n = Field(f, key), ms = Field(f, "measured_wall_ms");
    if (!n || !ms || *ms <= 0) return std::nullopt;
    // The wall time is in milliseconds: 600 frames in 10000 ms give 600 / 10 = 60 per second.
    return *n / (*ms / 1000.0);
}

// A "key value" line of a stand-in program's output.
std::optional<std::int64_t> LogValue(const fs::path& path, const std::string& key) {
    std::ifstream in(path);
    // The space after the key keeps a longer key with the same beginning from matching. The first
    // match wins, and a number must follow it, since std::stoll throws otherwise.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " ", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    return std::nullopt;
}

// The limit is captured by value because the returned function lives on in the static table.
std::function<double(const Size&)> AtEverySize(double limit) {
    return [limit](const Size&) { return limit; };
}

} // namespace

const std::vector<Figure>& Figures() {
    using F = RunValues;
    // Built on the first call and kept until exit, so the pointers FindFigure hands out stay
    // valid.
    static const std::vector<Figure> figures = {
        {"fps",
         "presents per second",
         "%8.1f",
         Compare::kRatio,
         [](const F& f, const fs::path&, std::int64_t) { return PerSecond(f, "measured_frames"); },
         {},
         std::pair{57.0, 63.0}},
        // Frames that differ from the one before, as the device tells on the damage path.
        {"steps",
         "animation steps per second",
         "%8.1f",
         Compare::kRatio,
         [](const F& f, const fs::path&, std::int64_t) { return PerSecond(f, "measured_changed"); },
         {},
         std::pair{28.0, 34.0}},
        {"cores",
         "CPU cores (CPU s / wall s)",
         "%8.3f",
         Compare::kRatio,
         [](const F& f, const fs::path&, std::int64_t) {
             // Both are milliseconds, so the units cancel: 700 ms of CPU in 10000 ms of wall time
             // is 0.07, the top of the range below.
             return Quotient(f, "measured_cpu_ms", "measured_wall_ms");
         },
         {},
         std::pair{0.0, 0.07}},
        {"server_cores",
         "X server cores",
         "%8.3f",
         Compare::kRatio,
         [](const F& f, const fs::path&, std::int64_t) {
             return Quotient(f, "measured_server_cpu_ms", "measured_wall_ms");
         },
         {},
         std::pair{0.0, 0.012}},
        {"cpu", "CPU ms per frame", "%8.3f", Compare::kRatio,
         [](const F& f, const fs::path&, std::int64_t) {
             return Quotient(f, "measured_cpu_ms", "measured_frames");
         }},
        {"first_shown",
         "ms to first frame on screen",
         "%8.1f",
         Compare::kDifference,
         [](const F& f, const fs::path&, std::int64_t) { return Field(f, "first_shown_ms"); },
         {{"bare", AtEverySize(15.0), " ms"}, {"floor", AtEverySize(20.0), " ms"}}},
        {"first_present", "ms to first present", "%8.1f", Compare::kDifference,
         [](const F& f, const fs::path&, std::int64_t) { return Field(f, "first_present_ms"); }},
        // The process's own CPU time up to then: what start-up costs, less blurred by a busy
        // machine than the wall-clock times.
        {"cpu_first_present", "CPU ms to first present", "%8.1f", Compare::kDifference,
         [](const F& f, const fs::path&, std::int64_t) {
             return Field(f, "cpu_to_first_present_ms");
         }},
        {"rss",
         "peak RSS 2 s later (MiB)",
         "%8.1f",
         Compare::kDifference,
         [](const F& f, const fs::path&, std::int64_t) -> std::optional<double> {
             // 1024 kB make one MiB. The limits below start from decimal megabytes: 15 MB is about
             // 14.3 MiB.
             const auto kb = Field(f, "peak_rss_2s_kb");
             return kb ? std::optional<double>(*kb / 1024.0) : std::nullopt;
         },
         {{"bare", AtEverySize(15.0 * 1e6 / (1 << 20)), " MiB"},
          {"floor", AtEverySize(20.0 * 1e6 / (1 << 20)), " MiB"}}},
        // Our stand-ins say when their window took the focus; the program may not draw before.
        {"focus", "ms to focus", "%8.1f", Compare::kDifference,
         [](const F&, const fs::path& log, std::int64_t t0) -> std::optional<double> {
             const auto ns = LogValue(log, "focus_gained_ns");
             if (!ns) return std::nullopt;
             // Subtracted as integers before the conversion to double, so large clock readings
             // lose no precision; 250000000 ns become 250 ms.
             return static_cast<double>(*ns - t0) / 1e6;
         }},
    };
    return figures;
}

const Figure* FindFigure(const std::string& key) {
    for (const Figure& f : Figures())
        if (f.key == key) return &f;
    return nullptr;
}

Sample ReadSample(const RunValues& values, const fs::path& log, std::int64_t t0) {
    Sample s;
    for (const Figure& figure : Figures())
        if (const auto v = figure.read(values, log, t0)) s[figure.key] = *v;
    return s;
}

} // namespace bench
