#include "platform/gl/gl_upload_ring.h"

#include <cstring>

#include "platform/gl/screen_vertex.h"

namespace d3d8gl {

namespace {

// Each buffer gets at least this many full uploads per pass through the ring: for the program's
// three uploads a frame (a whole 10020-byte buffer each), two frames and a third. Kept small:
// each start-over allocates fresh storage, which llvmpipe fills with zeros, while the old one
// lives on until its draws are done. The zeros per upload are the same for any size, but a
// larger ring keeps more storage alive at the peak (docs/performance.md, What the device does
// for speed).
constexpr std::uint32_t kUploadsPerRing = 7;
constexpr std::uint32_t kMinRingBytes = 16u << 10;

} // namespace

GlUploadRing::GlUploadRing() : ring_(kMinRingBytes) {}

void GlUploadRing::Create(const ContextCaps& caps) {
    caps_ = caps;
    glGenBuffers(1, &buffer_);
    vertexArray_ = MakeVertexArray(buffer_);
    Bind();
    glBufferData(GL_ARRAY_BUFFER, ring_.capacity(), nullptr, GL_STREAM_DRAW);
}

void GlUploadRing::Destroy() {
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    buffer_ = vertexArray_ = 0;
}

void GlUploadRing::SetVertexLayout() const {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kScreenVertexStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, caps_.bgraAttribute ? GL_BGRA : 4, GL_UNSIGNED_BYTE, GL_TRUE,
                          kScreenVertexStride,
                          reinterpret_cast<const void*>(std::uintptr_t{kScreenVertexColorOffset}));
}

GLuint GlUploadRing::MakeVertexArray(GLuint buffer) const {
    if (!caps_.vertexArrays) return 0;
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    SetVertexLayout();
    Bind();
    return array;
}

void GlUploadRing::BindVertices(GLuint buffer, GLuint vertexArray) const {
    if (caps_.vertexArrays) glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (!caps_.vertexArrays) SetVertexLayout();
}

void GlUploadRing::Bind() const {
    BindVertices(buffer_, vertexArray_);
}

UploadRing::Slot GlUploadRing::Reserve(std::uint32_t bytes) {
    const UploadRing::Slot slot = ring_.Reserve(bytes);
    // Orphaning: draws already issued keep the old storage; later ones see the new.
    if (slot.orphan) glBufferData(GL_ARRAY_BUFFER, ring_.capacity(), nullptr, GL_STREAM_DRAW);
    return slot;
}

bool GlUploadRing::Write(std::uint32_t offset, const void* data, std::uint32_t bytes) {
    if (bytes == 0) return true;
    if (!caps_.mapBufferRange) {
        glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
        return true;
    }
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                        GL_MAP_UNSYNCHRONIZED_BIT);
    if (target == nullptr) return false;
    std::memcpy(target, data, bytes);
    return glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

bool GlUploadRing::EnsureCapacity(std::uint32_t bufferBytes) {
    const std::uint64_t wanted =
        static_cast<std::uint64_t>(UploadRing::RoundUp(bufferBytes)) * kUploadsPerRing;
    if (wanted <= ring_.capacity()) return true;
    if (wanted > 0x7FFFFFFFu) return false;
    gl::ClearErrors();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(wanted), nullptr, GL_STREAM_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        glBufferData(GL_ARRAY_BUFFER, ring_.capacity(), nullptr, GL_STREAM_DRAW);
        ring_.Resize(ring_.capacity());
        return false;
    }
    ring_.Resize(static_cast<std::uint32_t>(wanted));
    return true;
}

} // namespace d3d8gl
