/*
 * Builds, validates and dispatches the two fling-boost messages, which differ in nothing but their
 * ordinal. The remote sends what the encoders produce. On the other end, the lambda given to
 * receiver_ hands each arriving message to DecodeFlingBoost and acts on three outcomes: a decoded
 * message runs a handler, an error is reported as a bad message, and a plain refusal passes the
 * message to the kit's handler. The handlers are looked up when a message arrives, so setting them
 * after Bind still takes effect.
 */
#include "port/third_party/blink/public/mojom/widget/widget_input_handler_mivo.h"

#include "mojo/struct_codec.h"
#include "port/third_party/blink/clockboost_util.h"

namespace blink {
namespace mojom {

namespace {

constexpr uint32_t kEmptyParamsSize = 8;

mojo::Message EncodeEmpty(uint32_t name)
{
    mojo::StructWriter writer(kEmptyParamsSize);
    mojo::Message message;
    message.name = name;
    message.payload = writer.Finish();
    return message;
}

}  // namespace

mojo::Message EncodeEnableFlingBoost() { return EncodeEmpty(kEnableFlingBoost); }
mojo::Message EncodeDisableFlingBoost() { return EncodeEmpty(kDisableFlingBoost); }

bool DecodeFlingBoost(const mojo::Message& message, bool* enable, std::string* error)
{
    // An empty error is how the caller tells a foreign ordinal from a malformed message: 12
    // returns false with no text, 10 with a handle attached returns false with the validation
    // error.
    error->clear();
    if (message.name != kEnableFlingBoost && message.name != kDisableFlingBoost) return false;
    mojo::StructReader reader(message.payload, message.handles.size());
    std::string what;
    if (!reader.ReadRoot(kEmptyParamsSize)) {
        what = reader.error();
    } else if (message.flags & (mojo::kMessageExpectsResponse | mojo::kMessageIsResponse)) {
        what = "unexpected request flags";
    } else if (!message.handles.empty()) {
        what = "unexpected handles";
    }
    if (!what.empty()) {
        *error = mojo::ValidationError(kWidgetInputHandlerName, message.name, what);
        return false;
    }
    *enable = message.name == kEnableFlingBoost;
    return true;
}

WidgetInputHandlerFlingReceiver::WidgetInputHandlerFlingReceiver()
    : enable_(&ClockboostUtil::EnableFlingBoost), disable_(&ClockboostUtil::DisableFlingBoost)
{
}

void WidgetInputHandlerFlingReceiver::set_handlers(std::function<void()> enable, std::function<void()> disable)
{
    enable_ = std::move(enable);
    disable_ = std::move(disable);
}

bool WidgetInputHandlerFlingReceiver::Bind(base::ScopedFD pipe)
{
    return receiver_.Bind(std::move(pipe), [this](mojo::Message message, mojo::Responder responder) {
        bool enable = false;
        std::string error;
        if (DecodeFlingBoost(message, &enable, &error)) {
            // An empty handler swallows its message; it does not fall through to the kit.
            std::function<void()>& handler = enable ? enable_ : disable_;
            if (handler) handler();
            return;
        }
        if (!error.empty()) {
            receiver_.ReportBadMessage(error);
            return;
        }
        if (kit_handler_) kit_handler_(std::move(message), std::move(responder));
    });
}

void WidgetInputHandlerFlingRemote::EnableFlingBoost()
{
    mojo::Message message = EncodeEnableFlingBoost();
    remote_.Send(message.name, std::move(message.payload));
}

void WidgetInputHandlerFlingRemote::DisableFlingBoost()
{
    mojo::Message message = EncodeDisableFlingBoost();
    remote_.Send(message.name, std::move(message.payload));
}

}  // namespace mojom
}  // namespace blink
