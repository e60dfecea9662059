// One frame as the device was asked to draw it, from Clear to Present: the clear colours, and
// for each draw its blend state, primitive type and a copy of the vertex bytes it read. Two
// records tell where their pictures can differ: nowhere, inside a few rectangles (the bounds,
// in both frames, of every draw whose bytes changed), or anywhere. Arithmetic only; the GL
// calls are the presenter's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gl/screen_vertex.h"

namespace d3d8gl {

// Pixels [left, right) x [top, bottom), counted from the top-left as Direct3D does.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    long long Area() const {
        return Empty() ? 0 : static_cast<long long>(right - left) * (bottom - top);
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// `r`, of a picture of fromWidth x fromHeight, where it lies once that picture is drawn scaled
// into toWidth x toHeight: every pixel a primitive inside `r` can cover there (rounded out, a
// pixel more on each side), within the picture.
PixelRect ScaleOut(const PixelRect& r, int fromWidth, int fromHeight, int toWidth, int toHeight);

class FrameRecord {
  public:
    static constexpr std::uint32_t kStride = kScreenVertexStride;

    struct Op {
        enum class Kind : std::uint8_t { kClear, kDraw } kind = Kind::kDraw;
        std::uint32_t color = 0; // clears: the colour
        // Draws: the GL primitive mode and blend state, and where the vertices are in bytes().
        std::uint32_t mode = 0;
        bool blending = false;
        std::uint32_t srcFactor = 0, destFactor = 0;
        bool flat = false; // one colour: same pixels shaded flat, which costs less
        std::uint32_t offset = 0, vertices = 0;
    };

    // Forgets the ops and keeps the storage, so that recording a frame does not allocate once
    // the first frames have sized it.
    void Reset();
    void Clear(std::uint32_t color);
    // Copies `vertices` vertices from `data`. Throws std::bad_alloc only while growing.
    void Draw(const Op& draw, const std::byte* data);

    const std::vector<Op>& ops() const { return ops_; }
    const std::byte* bytes() const { return bytes_.data(); }
    std::size_t byteCount() const { return bytes_.size(); }
    // Only a frame that starts with a clear has a picture that its ops alone decide.
    bool SelfContained() const { return !ops_.empty() && ops_.front().kind == Op::Kind::kClear; }

    void swap(FrameRecord& other) noexcept {
        ops_.swap(other.ops_);
        bytes_.swap(other.bytes_);
    }

  private:
    std::vector<Op> ops_;
    std::vector<std::byte> bytes_;
};

// The pixels a draw of `vertices` vertices at `data` can touch on a width x height target,
// rounded outward by a pixel; the whole target when a position is not finite or an rhw is not
// a finite positive number (such vertices are clipped in ways their x and y do not bound).
PixelRect DrawBounds(const std::byte* data, std::uint32_t vertices, int width, int height);

// How `next` can differ on screen from `shown`, both self-contained.
enum class FrameChange {
    kNone,    // the same picture
    kInside,  // only inside the rectangles given
    kAnywhere // a clear colour, the number, kind, type, size or state of an op differs
};

// At most this many rectangles; more are merged into their bounding box.
inline constexpr std::size_t kMaxDamageRects = 4;

// Rectangles that overlap or touch are merged, so that none covers a pixel twice.
FrameChange CompareFrames(const FrameRecord& shown, const FrameRecord& next, int width, int height,
                          std::vector<PixelRect>* damage);

} // namespace d3d8gl
