// `kit_driver clipboard`: records moved between the kit's clipboard and the
// platform pasteboard both ways, as the kit's copy and paste move them.
#ifndef MIVO_WEB_VIEW_KIT_DRIVER_CLIPBOARD_MOVE_H
#define MIVO_WEB_VIEW_KIT_DRIVER_CLIPBOARD_MOVE_H

#include <string>

namespace kit_driver {

struct ClipboardContent {
    std::string text;
    std::string html;
    // An opaque test pattern of this size; 0 x 0 copies no image.
    int image_width = 0;
    int image_height = 0;
};

// A copy through the kit's writer, read back from the pasteboard's records
// and through the kit's reads; then another application's records (one per
// line of the text) pasted through the kit. One line per direction; 0 when
// every read equals what was written, 1 when not.
int MoveClipboard(const ClipboardContent& content);

}  // namespace kit_driver

#endif
