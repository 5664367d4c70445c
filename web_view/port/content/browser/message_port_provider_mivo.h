// Web messages with ports posted by the host into a page's main document.
#ifndef MIVO_PORT_CONTENT_BROWSER_MESSAGE_PORT_PROVIDER_MIVO_H
#define MIVO_PORT_CONTENT_BROWSER_MESSAGE_PORT_PROVIDER_MIVO_H

#include <string>
#include <vector>

#include "kit/web_message_port.h"

class CefBrowserHostCore;

namespace content {

class MessagePortProvider {
public:
    // Posts a message event with the ports (consumed) to the page's main
    // document, from no frame; target_origin "" is any origin. False when
    // nothing was posted.
    static bool MivoPostMessageToFrame(CefBrowserHostCore* page, const std::string& source_origin,
                                       const std::string& target_origin, const std::string& message,
                                       std::vector<blink::WebMessagePort> ports);
};

}  // namespace content

#endif
