#include "platform/wayland/output_scale.h"

#include <algorithm>
#include <cmath>

namespace wayland {

SurfacePlan PlanFullScreenSurface(const OutputGeometry& output) {
    SurfacePlan plan;
    if (output.modeWidth <= 0 || output.modeHeight <= 0) return plan;
    const int whole = std::max(output.scale, 1);
    const bool logical = output.logicalWidth > 0 && output.logicalHeight > 0;
    plan.logicalWidth = logical ? output.logicalWidth : std::max(output.modeWidth / whole, 1);
    plan.logicalHeight = logical ? output.logicalHeight : std::max(output.modeHeight / whole, 1);
    // SDL takes the scale of both axes from the widths: mode over logical size. Without
    // xdg_output the whole scale is all there is.
    const double factor =
        logical ? static_cast<double>(output.modeWidth) / plan.logicalWidth : whole;
    const double nearest = std::round(factor);
    plan.fractional = std::abs(factor - nearest) > 1e-3;
    if (!plan.fractional) {
        plan.bufferScale = std::max(static_cast<int>(nearest), 1);
        plan.width = plan.logicalWidth * plan.bufferScale;
        plan.height = plan.logicalHeight * plan.bufferScale;
    } else if (output.viewporter) {
        // A logical size that is not a whole number of pixels at this scale (1280 x 1024 at
        // 1.5: 853 x 682) cannot be exact: one row or column fewer than the mode.
        plan.viewport = true;
        plan.width = static_cast<int>(std::lround(plan.logicalWidth * factor));
        plan.height = static_cast<int>(std::lround(plan.logicalHeight * factor));
    } else {
        plan.approximate = true;
        plan.bufferScale = static_cast<int>(std::ceil(factor));
        plan.width = plan.logicalWidth * plan.bufferScale;
        plan.height = plan.logicalHeight * plan.bufferScale;
    }
    return plan;
}

} // namespace wayland
