// Pixels of an X window as the server shows them, for tests of what was
// presented. The X headers stay out of the tests (their macros clash with
// the kit's names).
#ifndef MIVO_WEB_VIEW_TEST_X_WINDOW_PIXEL_H
#define MIVO_WEB_VIEW_TEST_X_WINDOW_PIXEL_H

namespace web_view_test {

struct Rgb {
    int r, g, b;
};

// The colour at (width / 2, height / 2) of the window; -1s when the server
// or the pixel cannot be read.
Rgb CentrePixel(unsigned long xwindow, int width, int height);

}  // namespace web_view_test

#endif
