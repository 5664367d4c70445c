/*
 * Reads window pixels back from the X server over a connection that each read opens and closes
 * itself, so no X state is kept between calls. Both readers sync, fetch an image and split each
 * pixel into red, green and blue; the centre is read as a single point. If the display does not
 * open or no image comes back, the default result is returned.
 */
#include "x_window_pixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace web_view_test {

Rgb PixelAt(unsigned long xwindow, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    XSync(display, False);
    XImage* image = XGetImage(display, xwindow, x, y, 1, 1, AllPlanes, ZPixmap);
    Rgb rgb;
    if (image) {
        unsigned long pixel = XGetPixel(image, 0, 0);
        // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xff8000 gives 255, 128, 0.
        rgb = {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
               static_cast<int>(pixel & 0xff)};
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}

std::vector<Rgb> WindowPixels(unsigned long xwindow, int width, int height)
{
    std::vector<Rgb> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return pixels;
    XSync(display, False);
    XImage* image = XGetImage(display, xwindow, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image) {
        pixels.reserve(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                pixels.push_back({static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                                  static_cast<int>(pixel & 0xff)});
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

Rgb CentrePixel(unsigned long xwindow, int width, int height) { return PixelAt(xwindow, width / 2, height / 2); }

}  // namespace web_view_test
