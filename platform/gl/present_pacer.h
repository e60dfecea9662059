// When Present may return where the driver does not wait for the display: on a grid of
// deadlines one refresh period apart, starting at the first Present. A frame that comes late
// waits for the next deadline that has not passed, as it would for the next vertical retrace,
// so late frames are never shown in quick succession to catch up. Arithmetic only, in
// nanoseconds of a monotonic clock; the sleeping is the presenter's.
#pragma once

#include <cstdint>

namespace d3d8gl {

class PresentPacer {
  public:
    explicit PresentPacer(std::int64_t periodNs) : period_(periodNs > 0 ? periodNs : 1) {}

    // For a Present at `now`: the time to return at, never before `now`; `now` itself the first
    // time.
    std::int64_t Wake(std::int64_t now) {
        std::int64_t wake = now;
        if (started_) {
            wake = next_;
            if (now > wake) wake += (now - wake + period_ - 1) / period_ * period_;
        }
        started_ = true;
        next_ = wake + period_;
        return wake;
    }

    std::int64_t period() const { return period_; }

  private:
    std::int64_t period_;
    bool started_ = false;
    std::int64_t next_ = 0;
};

} // namespace d3d8gl
