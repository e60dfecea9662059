/*
 * Records a frame as a list of clears and draws over one shared byte buffer, and compares two such
 * records to find the part of the screen that can differ. CompareFrames first checks that the op
 * lists match, then compares vertex bytes draw by draw; DrawBounds turns each changed draw into
 * pixels and Add merges these into separate rectangles. ScaleOut stands apart and carries a
 * rectangle over to a picture of another size.
 */
#include "platform/gl/frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d8gl {

void FrameRecord::Reset() {
    ops_.clear();
    bytes_.clear();
}

void FrameRecord::Clear(std::uint32_t color) {
    Op op;
    op.kind = Op::Kind::kClear;
    op.color = color;
    ops_.push_back(op);
}

// The caller's kind and offset are overwritten; its vertex count decides how many bytes are read
// from data.
void FrameRecord::Draw(const Op& draw, const std::byte* data) {
    Op op = draw;
    op.kind = Op::Kind::kDraw;
    // Taken before the insert, so it marks where this draw's bytes begin: after a first draw of 4
    // vertices the second starts at 4 * kStride.
    op.offset = static_cast<std::uint32_t>(bytes_.size());
    const std::size_t size = std::size_t{draw.vertices} * kStride;
    ops_.reserve(ops_.size() + 1); // both or neither grow
    bytes_.insert(bytes_.end(), data, data + size);
    ops_.push_back(op);
}

// Left and top round down and right and bottom round up, each then a pixel further out. From width
// 640 to 1024, left 10 becomes 16 - 1 = 15 and right 20 becomes 32 + 1 = 33. The products are
// taken in long long, so that large sizes do not overflow int.
PixelRect ScaleOut(const PixelRect& r, int fromWidth, int fromHeight, int toWidth, int toHeight) {
    if (r.Empty() || fromWidth <= 0 || fromHeight <= 0) return {};
    const auto down = [](int at, int to, int from) {
        return static_cast<int>(static_cast<long long>(at) * to / from) - 1;
    };
    const auto up = [](int at, int to, int from) {
        return static_cast<int>((static_cast<long long>(at) * to + from - 1) / from) + 1;
    };
    PixelRect out;
    // std::clamp needs its lower limit not above the upper one, so the target sizes must not be
    // negative.
    out.left = std::clamp(down(r.left, toWidth, fromWidth), 0, toWidth);
    out.top = std::clamp(down(r.top, toHeight, fromHeight), 0, toHeight);
    out.right = std::clamp(up(r.right, toWidth, fromWidth), 0, toWidth);
    out.bottom = std::clamp(up(r.bottom, toHeight, fromHeight), 0, toHeight);
    return out.Empty() ? PixelRect{} : out;
}

PixelRect DrawBounds(const std::byte* data, std::uint32_t vertices, int width, int height) {
    const PixelRect screen{0, 0, width, height};
    if (vertices == 0) return {};
    // Starting from the infinities lets the first vertex set all four bounds.
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (std::uint32_t i = 0; i < vertices; ++i) {
        ScreenVertex v;
        // The data is plain bytes with no promise of alignment, so each vertex is copied out.
        std::memcpy(&v, data + std::size_t{i} * FrameRecord::kStride, sizeof v);
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.rhw) || !(v.rhw > 0))
            return screen;
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    // Pixel (i, j) has its centre at (i, j). A triangle covers the centres inside it and a point
    // the pixel nearest to it; a pixel more on each side takes in the rasteriser's snapping.
    const auto clamp = [](double value, int limit) {
        // Clamped while still a double, since converting a value outside int's range is undefined;
        // a finite x of 1e30 simply becomes the limit.
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(limit)));
    };
    PixelRect r;
    // With x from 10.0 to 20.5, left is 10 - 1 = 9 and right is 21 + 2 = 23, one past the last
    // pixel, 22. A draw wholly off the screen clamps to an empty rectangle.
    r.left = clamp(std::floor(static_cast<double>(minX)) - 1, width);
    r.top = clamp(std::floor(static_cast<double>(minY)) - 1, height);
    r.right = clamp(std::ceil(static_cast<double>(maxX)) + 2, width);
    r.bottom = clamp(std::ceil(static_cast<double>(maxY)) + 2, height);
    return r.Empty() ? PixelRect{} : r;
}

namespace {

// Equal vertex counts matter beyond the picture: they let CompareFrames compare both byte ranges
// with one size.
bool SameKind(const FrameRecord::Op& a, const FrameRecord::Op& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == FrameRecord::Op::Kind::kClear) return a.color == b.color;
    // How a draw is shaded follows from its bytes and gives the same pixels either way.
    return a.mode == b.mode && a.blending == b.blending && a.srcFactor == b.srcFactor &&
           a.destFactor == b.destFactor && a.vertices == b.vertices;
}

// The comparisons include equality, so neighbours count: [0, 10) and [10, 20) on the same rows
// touch.
bool Touch(const PixelRect& a, const PixelRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The bounding box, which can take in pixels that neither rectangle covers.
PixelRect Union(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The list holds rectangles that do not touch each other, and this keeps it so. Each merge removes
// an entry and starts the search again with the grown rectangle, so the loop ends.
void Add(std::vector<PixelRect>* rects, PixelRect r) {
    if (r.Empty()) return;
    // A merged rectangle may now touch one that it did not before: merge until none does.
    for (std::size_t i = 0; i < rects->size();) {
        if (Touch((*rects)[i], r)) {
            r = Union(r, (*rects)[i]);
            rects->erase(rects->begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    rects->push_back(r);
}

} // namespace

FrameChange CompareFrames(const FrameRecord& shown, const FrameRecord& next, int width, int height,
                          std::vector<PixelRect>* damage) {
    damage->clear();
    const auto& a = shown.ops();
    const auto& b = next.ops();
    if (a.size() != b.size()) return FrameChange::kAnywhere;
    // Every op is checked before any bytes, so kAnywhere is returned with damage still empty.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameKind(a[i], b[i])) return FrameChange::kAnywhere;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != FrameRecord::Op::Kind::kDraw) continue;
        const std::byte* before = shown.bytes() + a[i].offset;
        const std::byte* after = next.bytes() + b[i].offset;
        const std::size_t size = std::size_t{a[i].vertices} * FrameRecord::kStride;
        // A bitwise test: 0.0 and -0.0 count as a change, which costs a redraw but never misses
        // one.
        if (std::memcmp(before, after, size) == 0) continue;
        // The old bounds are needed too, as what a moved draw uncovers has to be repainted.
        Add(damage, DrawBounds(before, a[i].vertices, width, height));
        Add(damage, DrawBounds(after, b[i].vertices, width, height));
    }
    if (damage->size() > kMaxDamageRects) {
        PixelRect all = damage->front();
        for (const PixelRect& r : *damage)
            all = Union(all, r);
        damage->assign(1, all);
    }
    // Also kNone when the changed draws lie wholly off the screen, because Add drops empty bounds.
    return damage->empty() ? FrameChange::kNone : FrameChange::kInside;
}

} // namespace d3d8gl
