// The plug-in element (the common base of <embed> and <object>) with the
// native-embed operations: its native type, source and element id, the
// qualifying test, the content type of a native object and the object
// request that loads the child frame flagged as a native-embed frame.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_HTML_HTML_PLUGIN_ELEMENT_NATIVE_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_HTML_HTML_PLUGIN_ELEMENT_NATIVE_H

#include <string>

#include "port/third_party/blink/renderer/core/dom/document_native.h"

namespace blink {

enum class ObjectContentType { kNone, kImage, kFrame, kPlugin, kExternalPlugin };

class HTMLPlugInElement : public Element {
public:
    // tag: "embed" or "object"; native_embed_mode_enabled: the document's
    // nativeEmbedModeEnabled setting.
    HTMLPlugInElement(const std::string& tag, bool native_embed_mode_enabled);

    // The type attribute, lower-cased and cut at the first ";".
    const std::string& GetNativeType() const { return service_type_; }
    // src of an <embed>, data of an <object>, as written.
    std::string GetNativeSource() const { return GetAttribute(tag() == "object" ? "data" : "src"); }
    std::string GetEmbedElementId() const { return GetAttribute("id"); }
    // Setting on and the service type begins with "native/".
    bool IsNativeType() const;

    // Sets the type attribute; on an <embed> a qualifying type asks for the
    // plug-in update again ("Plugin Changed").
    void SetType(const std::string& type);
    int style_recalc_requests() const { return style_recalc_requests_; }

    // The content type when none of the kit's own rules matched.
    ObjectContentType GetObjectContentType() const;
    // Loads the URL into the child frame (frame content types); logs
    // whether the object is native and flags the frame so.
    void RequestObject(LocalFrame* child_frame, const std::string& url);

private:
    bool native_embed_mode_enabled_;
    std::string service_type_;
    int style_recalc_requests_ = 0;
};

}  // namespace blink

#endif
