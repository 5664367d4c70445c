// Pixels of an X window as the server shows them, for tests of what was
// presented. The X headers stay out of the tests (their macros clash with
// the kit's names).
#ifndef MIVO_WEB_VIEW_TEST_X_WINDOW_PIXEL_H
#define MIVO_WEB_VIEW_TEST_X_WINDOW_PIXEL_H

#include <vector>

namespace web_view_test {

// -1s when the server or the pixel could not be read.
struct Rgb {
    int r = -1;
    int g = -1;
    int b = -1;
};

// The colour at (x, y) of the window.
Rgb PixelAt(unsigned long xwindow, int x, int y);
// The colour at (width / 2, height / 2) of the window.
Rgb CentrePixel(unsigned long xwindow, int width, int height);
// The window's top-left width x height pixels, row by row; empty when the
// server or the pixels could not be read.
std::vector<Rgb> WindowPixels(unsigned long xwindow, int width, int height);

}  // namespace web_view_test

#endif
