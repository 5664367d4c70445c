#include "port/content/browser/message_port_provider_mivo.h"

#include "base/logging.h"

namespace content {

bool MessagePortProvider::MivoPostMessageToFrame(CefBrowserHostCore* page, const std::string& source_origin,
                                                 const std::string& target_origin, const std::string& message,
                                                 std::vector<blink::WebMessagePort> ports)
{
    LOG(INFO) << "JSAPI MivoPostMessageToFrame";
    // The event's origin is the browser's own: the page sees "" whatever
    // source_origin says.
    (void)source_origin;
    return blink::PostMessageToPage(page, message, std::move(ports), target_origin);
}

}  // namespace content
