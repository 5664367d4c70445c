// Reads a native embed's latched image back as BGRA pixels scaled to a
// box, for output that leaves the GPU (the host's frame callback). Kept
// free of GL headers: the GPU channel's geometry types clash with them.
// The thread whose context holds the texture, that context current.
#ifndef MIVO_PEXA_PORT_EMBED_FRAME_READER_MIVO_H
#define MIVO_PEXA_PORT_EMBED_FRAME_READER_MIVO_H

#include <cstdint>
#include <vector>

namespace gl {

// The process's EGL display and config for output (GL bound once): an
// EGLDisplay and an EGLConfig. False when GL cannot be had.
bool OutputEglDisplay(void** display, void** config);

class EmbedFrameReaderMivo {
public:
    EmbedFrameReaderMivo() = default;
    ~EmbedFrameReaderMivo();  // the context it was used in still current
    EmbedFrameReaderMivo(const EmbedFrameReaderMivo&) = delete;
    EmbedFrameReaderMivo& operator=(const EmbedFrameReaderMivo&) = delete;

    // Draws the external texture with its transform into width x height
    // pixels and reads them into bgra (premultiplied, top row first).
    // False (logged once) when the image cannot be drawn or read.
    bool Read(uint32_t external_texture, const float transform[16], int width, int height,
              std::vector<uint8_t>* bgra);

private:
    bool Build();
    uint32_t program_ = 0;
    int transform_location_ = -1;
    uint32_t framebuffer_ = 0;
    uint32_t target_ = 0;
    int target_width_ = 0;
    int target_height_ = 0;
    bool failed_ = false;
};

}  // namespace gl

#endif
