// The output stage over a real X window for native embed tests: the page's
// frame and one embed's external texture drawn by the frame presenter,
// then pixels read back from the X server. Kept apart from the GPU
// channel's headers, whose geometry types clash with the GL layer's.
#ifndef MIVO_WEB_VIEW_TEST_SUPPORT_EMBED_OUTPUT_H
#define MIVO_WEB_VIEW_TEST_SUPPORT_EMBED_OUTPUT_H

#include <EGL/egl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "x_window_pixel.h"

namespace web_view_test {

struct EmbedBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Presents bgra (width x height, top row first) into a new window of that
// size with texture_id (external, of share_context's share group) at box,
// and reads the points (window pixels). False when any step fails.
bool PresentPageWithEmbed(EGLContext share_context, const std::vector<uint8_t>& bgra, int width, int height,
                          uint32_t texture_id, const EmbedBox& box, const std::vector<std::pair<int, int>>& points,
                          std::vector<Rgb>* colours);

}  // namespace web_view_test

#endif
