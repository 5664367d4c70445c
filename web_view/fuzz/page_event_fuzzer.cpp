// Protocol events in any order into the kit's producers of one page, with
// the handler delegate and a host handler behind them: nothing may crash,
// and the load counters stay consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef_delegate/pexa_handler_delegate.h"
#include "devtools/message.h"
#include "kit/browser_host_core.h"

namespace {

class Host : public MIVO::Pexa::PexaHandler {
public:
    bool OnJsAlert(const std::string&, const std::string&, std::shared_ptr<MIVO::Pexa::PexaJsDialogResult> r) override
    {
        r->Confirm();
        return true;
    }
};

// A page host that never reaches a browser (commands fail at once).
class DetachedHost : public CefBrowserHostCore {
public:
    explicit DetachedHost(const CreateParams& params) : CefBrowserHostCore(params) {}
};

}  // namespace

// Messages are separated by NUL bytes; "target:" in front sends one to the
// target events instead of the page's session.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto delegate = MIVO::Pexa::PexaHandlerDelegate::Create(std::make_shared<MIVO::Pexa::PexaPreferenceDelegate>(),
                                                            MIVO::Pexa::PexaRenderHandler::Create(),
                                                            std::make_shared<MIVO::Pexa::PexaFindDelegate>(), true,
                                                            nullptr);
    delegate->RegisterPexaHandler(std::make_shared<Host>());
    CefBrowserHostCore::CreateParams params;
    params.client = delegate.get();
    CefRefPtr<DetachedHost> host = new DetachedHost(params);
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        std::string text = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool target = text.rfind("target:", 0) == 0;
        if (target) text = text.substr(7);
        devtools::Message message;
        std::string error;
        if (devtools::ParseMessage(text, &message, &error) && !message.method.empty()) {
            if (target) {
                host->OnTargetEvent(message);
            } else {
                host->OnProtocolEvent(message);
            }
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (delegate->AccessCount() != delegate->SuccessCount() + delegate->FailureCount()) std::abort();
    return 0;
}
