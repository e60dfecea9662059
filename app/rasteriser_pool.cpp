#include "app/rasteriser_pool.h"

#include <cstdlib>

namespace rosette {

namespace {

// One rasteriser thread: the changed part of a frame is drawn off the main thread, with the
// least waking and parking; a whole frame at 2160p still takes less than a refresh (see
// docs/performance.md for the figures with none, one, two and every processor).
constexpr const char* kProgramsThreads = "1";

} // namespace

std::optional<std::string> ChooseRasteriserThreads(const RasteriserFacts& facts) {
    // An empty value is no number, which the driver reads as asking for nothing: the program's
    // own value stands, and the empty one is back once the driver has loaded.
    if (facts.userValue != nullptr && *facts.userValue != '\0') return std::nullopt;
    // On one processor the driver starts no thread at all and draws on the caller's.
    if (facts.processors <= 1) return std::nullopt;
    return kProgramsThreads;
}

ScopedEnvironmentValue::ScopedEnvironmentValue(const char* name,
                                               const std::optional<std::string>& value)
    : name_(name) {
    if (!value) return;
    if (const char* previous = std::getenv(name)) previous_ = previous;
    replaced_ = setenv(name, value->c_str(), 1) == 0;
}

ScopedEnvironmentValue::~ScopedEnvironmentValue() {
    if (!replaced_) return;
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace rosette
