// Any text as a port message from the page: decoding never crashes, and a
// decoded message written again decodes to the same message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/web_message_port.h"

namespace {

bool Same(const blink::WebMessagePort::Message& a, const blink::WebMessagePort::Message& b)
{
    return a.kind == b.kind && a.boolean == b.boolean && a.integer == b.integer &&
           (a.number == b.number || (a.number != a.number && b.number != b.number)) && a.string == b.string &&
           a.bytes == b.bytes && a.error_name == b.error_name && a.error_message == b.error_message &&
           a.strings == b.strings && a.bools == b.bools && a.doubles == b.doubles && a.integers == b.integers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    blink::WebMessagePort::Message message;
    if (!blink::DecodePortMessage(text, &message)) return 0;
    blink::WebMessagePort::Message again;
    if (!blink::DecodePortMessage(blink::EncodePortMessage(message), &again)) std::abort();
    if (!Same(message, again)) std::abort();
    return 0;
}
