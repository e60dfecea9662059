// The context's upload ring on the GL side (upload_ring.h is its arithmetic): the one GL buffer
// that every Unlock writes into, always at a range no issued draw reads, and the vertex arrays
// that read the screen vertex's layout (screen_vertex.h) from it or from another buffer. The
// ring is what draws and uploads expect bound. The context must be current for every call.
#pragma once

#include <cstdint>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/upload_ring.h"

namespace d3d8gl {

class GlUploadRing {
  public:
    GlUploadRing();

    // Makes the buffer and its vertex array, and binds them.
    void Create(const ContextCaps& caps);
    void Destroy();

    // A range for `bytes` that no issued draw reads; orphans the GL buffer when the ring starts
    // over.
    UploadRing::Slot Reserve(std::uint32_t bytes);
    std::uint64_t generation() const { return ring_.generation(); }
    // Writes without waiting for the rasteriser: only into ranges from Reserve that no draw
    // has read yet. False when the buffer cannot be mapped.
    bool Write(std::uint32_t offset, const void* data, std::uint32_t bytes);
    // Grows the ring (fresh storage, a new generation) so that several frames of uploads of a
    // buffer of `bufferBytes` fit; false if the storage cannot be had.
    bool EnsureCapacity(std::uint32_t bufferBytes);

    // Vertex sources other than the ring (the presenter's): a vertex array for `buffer` where
    // the context has them (0 where not), and binding `buffer` for drawing and for
    // GL_ARRAY_BUFFER uploads; Bind goes back to the ring.
    GLuint MakeVertexArray(GLuint buffer) const;
    void BindVertices(GLuint buffer, GLuint vertexArray) const;
    void Bind() const;

  private:
    // Points the bound attributes at screen vertices in the buffer bound to GL_ARRAY_BUFFER.
    void SetVertexLayout() const;

    ContextCaps caps_;
    GLuint buffer_ = 0;
    GLuint vertexArray_ = 0;
    UploadRing ring_;
};

} // namespace d3d8gl
