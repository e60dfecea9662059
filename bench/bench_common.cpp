/*
 * Gathers the helpers the benchmarks share: parsing of screen sizes, statistics, clock readings,
 * the machine's description and a table-driven command line. Text that fails to parse and lists
 * without values come back as an empty optional, so a caller can tell them from a real result.
 * Times are brought to whole nanoseconds, whichever source they come from. For the command line,
 * the builder functions wrap a caller's setter in a common callback form; the parser matches
 * arguments against that table and runs the callbacks, and the usage text is printed from the same
 * table.
 */
#include "bench/bench_common.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

namespace bench {

std::string Size::Name() const {
    return std::to_string(width) + "x" + std::to_string(height);
}

namespace {

std::optional<int> Positive(std::string_view digits) {
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    // Signs and spaces fail the digit test, and a zero is refused at the end.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

} // namespace

std::optional<Size> ParseSize(std::string_view text) {
    // Splits at the first 'x'; in "1280x720x2" the second part is "720x2", which the digit test
    // refuses.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = Positive(text.substr(0, x)), height = Positive(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::optional<std::vector<Size>> ParseSizes(std::string_view text) {
    std::vector<Size> sizes;
    while (!text.empty()) {
        const auto comma = text.find(',');
        // Without a comma, substr gets npos as its length and takes all that is left, the last
        // size.
        const auto size = ParseSize(text.substr(0, comma));
        if (!size) return std::nullopt;
        sizes.push_back(*size);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return std::nullopt; // a trailing comma names no size
    }
    if (sizes.empty()) return std::nullopt;
    return sizes;
}

std::optional<Spread> SpreadOf(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // With four sorted values the median is the mean of those at indexes 1 and 2; with five it is
    // the one at index 2.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return Spread{median, values.front(), values.back()};
}

std::optional<double> Median(std::vector<double> values) {
    const auto spread = SpreadOf(std::move(values));
    return spread ? std::optional<double>(spread->median) : std::nullopt;
}

std::int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    // Widened before multiplying, so the product is 64-bit even where time_t or long has 32 bits.
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::int64_t CpuNs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto ns = [](const timeval& tv) {
        return std::int64_t{tv.tv_sec} * 1000000000 + std::int64_t{tv.tv_usec} * 1000;
    };
    return ns(ru.ru_utime) + ns(ru.ru_stime);
}

std::optional<long long> ProcStatField(long pid, int field) {
    char path[64];
    if (pid == 0)
        std::snprintf(path, sizeof path, "/proc/self/stat");
    else
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return std::nullopt;
    buf[n] = '\0';
    // The fields after the command name (which may hold spaces) start at its last ')'.
    const char* p = std::strrchr(buf, ')');
    // Each step moves p to the space before the next field, starting from field 2, the name. For
    // field 14 that is twelve steps, and the number is read just after p. A field that is not a
    // number, such as the state letter in field 3, ends in nullopt.
    for (int i = 2; i < field && p != nullptr; ++i)
        p = std::strchr(p + 1, ' ');
    if (p == nullptr) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(p + 1, &end, 10);
    if (end == p + 1) return std::nullopt;
    return value;
}

std::int64_t ProcessCpuNs(long pid) {
    const auto utime = ProcStatField(pid, 14), stime = ProcStatField(pid, 15);
    if (!utime || !stime) return 0;
    // The kernel counts in clock ticks; at 100 ticks a second each one is 10,000,000 ns.
    return (*utime + *stime) * (1000000000 / sysconf(_SC_CLK_TCK));
}

std::string MachineName() {
    std::ifstream in("/proc/cpuinfo");
    std::string model, family, number;
    for (std::string line; std::getline(in, line);) {
        const auto value = [&] { return line.substr(line.find(':') + 2); };
        if (model.empty() && line.rfind("model name", 0) == 0) model = value();
        if (family.empty() && line.rfind("cpu family", 0) == 0) family = value();
        // The tab after "model" keeps the "model name" line from matching here. The empty() tests
        // keep the first processor's entries when the file repeats them for each one.
        if (number.empty() && line.rfind("model\t", 0) == 0) number = value();
    }
    return (model.empty() ? "unknown" : model) + " (family " + family + ", model " + number +
           "), " + std::to_string(std::thread::hardware_concurrency()) + " threads";
}

Option Flag(std::string name, std::string help, std::function<void()> set) {
    // The empty value name tells ParseOptions not to consume the next argument.
    return {std::move(name), "", std::move(help), [set = std::move(set)](const std::string&) {
                set();
                return true;
            }};
}

Option Number(std::string name, std::string help, long min, std::function<void(long)> set) {
    return {std::move(name), "N", std::move(help),
            [min, set = std::move(set)](const std::string& value) {
                char* end = nullptr;
                // strtol sets errno on overflow but does not clear it on success, so an old error
                // would refuse a good number. The empty text needs its own test, since there too
                // the parse stops at the terminator.
                errno = 0;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || errno != 0 || n < min ||
                    n > std::numeric_limits<int>::max())
                    return false;
                set(n);
                return true;
            }};
}

Option Text(std::string name, std::string value, std::string help,
            std::function<bool(const std::string& value)> take) {
    return {std::move(name), std::move(value), std::move(help), std::move(take)};
}

Option Text(std::string name, std::string value, std::string help, std::string* into) {
    return Text(std::move(name), std::move(value), std::move(help), [into](const std::string& v) {
        *into = v;
        return true;
    });
}

// Callbacks run as the arguments are read, so options before a mistake have already taken effect
// when this returns false.
bool ParseOptions(int argc, char** argv, const char* program, const std::vector<Option>& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const Option& o) { return o.name == arg; });
        std::string complaint;
        if (option == options.end()) {
            complaint = "unknown argument " + arg;
        } else if (!option->value.empty() && i + 1 >= argc) {
            complaint = arg + " needs a value (" + option->value + ")";
        } else {
            // The next argument is taken as the value whatever it looks like: "--runs --size"
            // hands "--size" to the callback of --runs.
            const std::string value = option->value.empty() ? "" : argv[++i];
            if (!option->take(value)) complaint = "bad value for " + arg + ": '" + value + "'";
        }
        if (!complaint.empty()) {
            std::fprintf(stderr, "%s: %s\n", program, complaint.c_str());
            PrintUsage(program, options);
            return false;
        }
    }
    return true;
}

void PrintUsage(const char* program, const std::vector<Option>& options) {
    std::string line = std::string("usage: ") + program;
    const std::string indent(line.size(), ' ');
    std::string usage;
    std::size_t width = 0;
    for (const Option& o : options) {
        if (o.help.empty()) continue;
        const std::string item = " [" + o.name + (o.value.empty() ? "" : " " + o.value) + "]";
        // An item moves whole to a new line, indented to the width of the opening words, when it
        // would pass 100 columns; options without help are skipped here and below.
        if (line.size() + item.size() > 100) {
            usage += line + "\n";
            line = indent;
        }
        line += item;
        width = std::max(width, o.name.size());
    }
    usage += line + "\n";
    for (const Option& o : options) {
        if (o.help.empty()) continue;
        std::string name = o.name;
        name.resize(width + 2, ' ');
        std::string text = o.help;
        // Later help lines are indented by width + 4, the two leading spaces plus the padded name,
        // so they align with the first.
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1))
            text.insert(at + 1, std::string(width + 4, ' '));
        usage += "  " + name + text + "\n";
    }
    std::fputs(usage.c_str(), stderr);
}

} // namespace bench
