// Reads an external-OES texture back the way the compositor samples it.
#ifndef MIVO_WEB_VIEW_TOOLS_KIT_DRIVER_TEXTURE_READBACK_H
#define MIVO_WEB_VIEW_TOOLS_KIT_DRIVER_TEXTURE_READBACK_H

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit_driver {

// Draws the visible part of a texture of the coded size over an RGBA
// target of the visible size in the current context, texel for pixel, and
// reads it back, rows from the picture's top. Leaves the texture bound to
// the external target and the default framebuffer bound.
std::vector<uint8_t> ReadExternalTexture(GLuint texture, int coded_width, int coded_height, int visible_x,
                                         int visible_y, int visible_width, int visible_height);

}  // namespace kit_driver

#endif
