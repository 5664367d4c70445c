// `kit_driver frame`: a page shown the way the kit's display compositor
// shows it. The UI loop runs on the kit's pump, the browser paints the page
// through the kit, and on a compositor thread the port's vsync-paced
// begin-frame source makes a stand-in draw the last browser frame into the
// GL surface of a native X window.
#ifndef MIVO_WEB_VIEW_KIT_DRIVER_PAGE_FRAME_H
#define MIVO_WEB_VIEW_KIT_DRIVER_PAGE_FRAME_H

#include <string>

namespace kit_driver {

// Shows url at width x height, then reads the X window back and compares it
// with the frame drawn last. One line with the counts and the colours at
// the four quarter centres; 0 when every pixel matches, 1 when not, 2 when
// the window, GL or the browser cannot be had.
int PageFrame(const std::string& url, int width, int height);

}  // namespace kit_driver

#endif
