// The size of the software rasteriser's thread pool, chosen by the entry point before the GL
// driver loads. llvmpipe reads LP_NUM_THREADS when its screen is made (as SDL loads the GL
// library) and otherwise starts a rasteriser thread for every processor: a default made for
// large frames, while most frames of the program change a few hundred thousand pixels, and
// waking and parking a thread for each one is most of what such a frame costs. A value the user
// set is theirs and is never changed; the program's own value is in the environment only while
// the driver loads, so that no program it starts inherits it. No SDL, no GL.
#pragma once

#include <optional>
#include <string>

namespace rosette {

inline constexpr const char* kRasteriserThreadsVariable = "LP_NUM_THREADS";

// What is known before the driver loads.
struct RasteriserFacts {
    const char* userValue = nullptr; // LP_NUM_THREADS as the program found it; null if unset
    long processors = 0;             // online, as the driver counts them
};

// The value of LP_NUM_THREADS to put in place while the driver loads; nothing to leave the
// environment as it is.
std::optional<std::string> ChooseRasteriserThreads(const RasteriserFacts& facts);

// Puts `value` (where there is one) into the environment as `name` for the object's lifetime,
// then puts back what was there: the variable unset, or the user's own value.
class ScopedEnvironmentValue {
  public:
    ScopedEnvironmentValue(const char* name, const std::optional<std::string>& value);
    ~ScopedEnvironmentValue();
    ScopedEnvironmentValue(const ScopedEnvironmentValue&) = delete;
    ScopedEnvironmentValue& operator=(const ScopedEnvironmentValue&) = delete;

  private:
    std::string name_;
    bool replaced_ = false;
    std::optional<std::string> previous_;
};

} // namespace rosette
