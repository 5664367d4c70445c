// Datagrams of the widget input pipe through the kit's message parser and
// the port's fling messages 10 and 11: a message is either the port's and
// decodes, the port's and refused with a validation error naming it, or
// the kit's and left alone; a decoded one encodes back to a message that
// decodes the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mojo/message.h"
#include "port/third_party/blink/public/mojom/widget/widget_input_handler_mivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mojo::Message message;
    std::string error;
    if (!mojo::Message::Parse(data, size, {}, &message, &error)) return 0;
    bool ours = message.name == blink::mojom::kEnableFlingBoost || message.name == blink::mojom::kDisableFlingBoost;
    bool enable = false;
    error.clear();
    bool decoded = blink::mojom::DecodeFlingBoost(message, &enable, &error);
    if (!ours && (decoded || !error.empty())) std::abort();
    if (ours && !decoded) {
        std::string prefix = "Validation failed for blink.mojom.WidgetInputHandler method " +
                             std::to_string(message.name) + ": ";
        if (error.rfind(prefix, 0) != 0 || error.size() == prefix.size()) std::abort();
    }
    if (decoded) {
        if (enable != (message.name == blink::mojom::kEnableFlingBoost)) std::abort();
        mojo::Message again = enable ? blink::mojom::EncodeEnableFlingBoost() : blink::mojom::EncodeDisableFlingBoost();
        bool enable_again = !enable;
        if (!blink::mojom::DecodeFlingBoost(again, &enable_again, &error) || enable_again != enable) std::abort();
    }
    return 0;
}
