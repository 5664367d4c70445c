// The system clipboard as the page's quick menu asks it: whether a format
// is on the platform pasteboard.
#ifndef MIVO_PORT_CLIPBOARD_MIVO_H
#define MIVO_PORT_CLIPBOARD_MIVO_H

#include <string>

namespace MIVO {
namespace Pexa {

class ClipboardMIVO {
public:
    // "text/plain", "text/html" or "image/png"; false for anything else and
    // when the pasteboard cannot be read.
    static bool IsFormatAvailable(const std::string& mime_type);
};

}  // namespace Pexa
}  // namespace MIVO

#endif
