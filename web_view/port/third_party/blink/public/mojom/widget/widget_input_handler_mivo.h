// The port's two messages on blink.mojom.WidgetInputHandler (browser to
// renderer). The kit's first ten messages keep ordinals 0 to 9 and its later
// ones follow from 12:
//
//   10  EnableFlingBoost    no parameters, no reply
//   11  DisableFlingBoost   no parameters, no reply
//
// Each carries the empty parameter struct: 8 bytes, size 8 and version 0
// (a later version may be longer). Handles or reply flags make it malformed.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_PUBLIC_MOJOM_WIDGET_WIDGET_INPUT_HANDLER_MIVO_H
#define MIVO_PORT_THIRD_PARTY_BLINK_PUBLIC_MOJOM_WIDGET_WIDGET_INPUT_HANDLER_MIVO_H

#include <cstdint>
#include <functional>
#include <string>

#include "base/scoped_fd.h"
#include "mojo/bindings.h"
#include "mojo/message.h"

namespace blink {
namespace mojom {

constexpr char kWidgetInputHandlerName[] = "blink.mojom.WidgetInputHandler";
constexpr uint32_t kEnableFlingBoost = 10;
constexpr uint32_t kDisableFlingBoost = 11;
// The first of the kit's messages after the port's.
constexpr uint32_t kWidgetInputHandlerKitResumes = 12;

mojo::Message EncodeEnableFlingBoost();
mojo::Message EncodeDisableFlingBoost();
// True for a well-formed 10 or 11; false with the validation error for a
// malformed one. Other ordinals are not the port's: false, error empty.
bool DecodeFlingBoost(const mojo::Message& message, bool* enable, std::string* error);

// The renderer's end for the port's messages: 10 and 11 run the handlers
// (by default the renderer's fling boosts); the kit's own messages go to
// kit_handler when set, else are left alone. A malformed 10 or 11 closes
// the pipe with its validation error.
class WidgetInputHandlerFlingReceiver {
public:
    WidgetInputHandlerFlingReceiver();
    WidgetInputHandlerFlingReceiver(const WidgetInputHandlerFlingReceiver&) = delete;
    WidgetInputHandlerFlingReceiver& operator=(const WidgetInputHandlerFlingReceiver&) = delete;

    bool Bind(base::ScopedFD pipe);
    void set_handlers(std::function<void()> enable, std::function<void()> disable);
    void set_kit_handler(mojo::Receiver::Handler handler) { kit_handler_ = std::move(handler); }
    mojo::Receiver& receiver() { return receiver_; }

private:
    std::function<void()> enable_;
    std::function<void()> disable_;
    mojo::Receiver::Handler kit_handler_;
    mojo::Receiver receiver_;
};

// The browser's end: what the input router sends.
class WidgetInputHandlerFlingRemote {
public:
    virtual ~WidgetInputHandlerFlingRemote() = default;
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    virtual void EnableFlingBoost();
    virtual void DisableFlingBoost();
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

}  // namespace mojom
}  // namespace blink

#endif
