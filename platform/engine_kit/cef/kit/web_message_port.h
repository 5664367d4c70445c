// Message ports between the host and a page. A pair is entangled: what one
// end posts, the other end's receiver gets. An end posted to the page
// becomes a MessageChannel made in the kit's isolated world "__kit_render":
// the page gets the channel's second port in a "message" event on its
// window, the kit keeps the first and relays it over a binding page script
// cannot see. A new document ends the page's side (the native end then
// sees a pipe error).
#ifndef CEF_KIT_WEB_MESSAGE_PORT_H_
#define CEF_KIT_WEB_MESSAGE_PORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_values.h"

class CefBrowserHostCore;

// The host side's receiver of one port's values (framework interface).
class CefPortMessageReceiver : public CefBaseRefCounted {
public:
    virtual void OnMessage(CefRefPtr<CefValue> message) = 0;
};

namespace blink {

class WebMessagePort {
public:
    // Kinds: 0 none, 1 bool, 2 int64, 3 double, 4 string, 5 bytes, 8 error,
    // 9 strings, 10 bools, 11 doubles, 12 int64s.
    struct Message {
        int kind = 0;
        bool boolean = false;
        int64_t integer = 0;
        double number = 0;
        std::string string;  // UTF-8
        std::vector<uint8_t> bytes;
        std::string error_name;
        std::string error_message;
        std::vector<std::string> strings;
        std::vector<bool> bools;
        std::vector<double> doubles;
        std::vector<int64_t> integers;
    };
    class MessageReceiver {
    public:
        virtual ~MessageReceiver() = default;
        virtual bool OnMessage(Message message) = 0;
        virtual void OnPipeError() {}
    };
    // Runs a delivery where the receiver wants it (in order).
    using Runner = std::function<void(std::function<void()>)>;

    WebMessagePort();
    ~WebMessagePort();  // closes
    WebMessagePort(WebMessagePort&& other) noexcept;
    WebMessagePort& operator=(WebMessagePort&& other) noexcept;
    WebMessagePort(const WebMessagePort&) = delete;
    WebMessagePort& operator=(const WebMessagePort&) = delete;

    static std::pair<WebMessagePort, WebMessagePort> CreatePair();

    bool IsValid() const { return core_ != nullptr; }
    // Open, not errored, and with a receiver installed.
    bool CanPostMessage() const;
    bool PostMessage(Message message);
    bool HasReceiver() const;
    // The receiver is held (shared) until cleared or the port closes.
    void SetReceiver(std::shared_ptr<MessageReceiver> receiver, Runner runner);
    void ClearReceiver();
    void Close();

    struct Core;

private:
    friend bool PostMessageToPage(CefBrowserHostCore*, const std::string&, std::vector<WebMessagePort>,
                                  const std::string&);
    std::shared_ptr<Core> core_;
};

// Posts a "message" event with the ports to the page's main frame; a
// target other than "" ("*") must be the frame's origin. False when
// nothing was posted (the ports are then closed).
bool PostMessageToPage(CefBrowserHostCore* host, const std::string& message, std::vector<WebMessagePort> ports,
                       const std::string& target_origin);

// The page side's wire form of a message (JSON text), both ways.
std::string EncodePortMessage(const WebMessagePort::Message& message);
bool DecodePortMessage(const std::string& text, WebMessagePort::Message* message);

}  // namespace blink

#endif
