// The texture owner over a platform native image: the coded size and
// visible rectangle of the image, worked out from its transform matrix.
#ifndef PEXA_PORT_GPU_COMMAND_BUFFER_SERVICE_MIVO_NATIVE_IMAGE_TEXTURE_GL_OWNER_H
#define PEXA_PORT_GPU_COMMAND_BUFFER_SERVICE_MIVO_NATIVE_IMAGE_TEXTURE_GL_OWNER_H

#include <cstdint>

#include "ui/gfx/geometry/rect.h"

namespace gpu {

// Largest coded side accepted from a matrix.
constexpr int32_t kMaxCodedSide = 16536;

// Undoes the producer's crop in a texture matrix (16 floats, column order)
// for an image shown at rotated_visible_size. False when the matrix does
// not scale (or holds a value that is not finite).
bool DecomposeTransformMatrix(const float matrix[16], const gfx::Size& rotated_visible_size, gfx::Size* coded_size,
                              gfx::Rect* visible_rect);

// The decomposition when its visible rectangle lies within its coded size
// and that within kMaxCodedSide; otherwise the rotated size for both, with
// an ERROR line.
void CodedSizeAndVisibleRectFromMatrix(const float matrix[16], const gfx::Size& rotated_visible_size,
                                       gfx::Size* coded_size, gfx::Rect* visible_rect);

}  // namespace gpu

#endif
