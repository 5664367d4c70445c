// The channel "js_injection.mojom.JsCommunication": its ordinals and the
// payload of each call (FORMAT.md beside the bridge's messages).
#ifndef MIVO_PORT_JS_INJECTION_JS_COMMUNICATION_MOJOM_H
#define MIVO_PORT_JS_INJECTION_JS_COMMUNICATION_MOJOM_H

#include <cstdint>
#include <string>

#include "mojo/message.h"
#include "port/js_injection/origin_matcher.h"

namespace js_injection {
namespace mojom {

constexpr char kJsCommunicationName[] = "js_injection.mojom.JsCommunication";

enum Ordinal : uint32_t {
    kSetJsObjects = 0,
    kAddDocumentStartScript = 1,
    kRemoveDocumentStartScript = 2,
    kAddDocumentEndScript = 3,
    kRemoveDocumentEndScript = 4,
};

struct DocumentStartJavaScript {
    int32_t script_id = 0;
    std::u16string script;
    OriginMatcher matcher;
};

mojo::Message EncodeSetJsObjects();
mojo::Message EncodeScript(Ordinal ordinal, const DocumentStartJavaScript& script);
mojo::Message EncodeRemove(Ordinal ordinal, int32_t script_id);

// False for a malformed payload, a rule that fails its check included.
bool DecodeSetJsObjects(const mojo::Message& message);
bool DecodeScript(const mojo::Message& message, DocumentStartJavaScript* out);
bool DecodeRemove(const mojo::Message& message, int32_t* script_id);

}  // namespace mojom
}  // namespace js_injection

#endif
