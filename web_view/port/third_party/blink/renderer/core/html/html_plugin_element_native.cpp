/*
 * Decides whether a plug-in element holds native content and passes that decision to its child
 * frame. SetType stores the normalised type in service_type_ and the other methods judge by that
 * field, so changing the type attribute without SetType leaves the decision as it was.
 */
#include "port/third_party/blink/renderer/core/html/html_plugin_element_native.h"

#include "base/logging.h"
#include "kit/native_embed_model.h"

namespace blink {

HTMLPlugInElement::HTMLPlugInElement(const std::string& tag, bool native_embed_mode_enabled)
    : Element(tag), native_embed_mode_enabled_(native_embed_mode_enabled)
{
}

bool HTMLPlugInElement::IsNativeType() const
{
    // The 7 is the length of "native/": "native/map" passes, while "native" and an empty type do
    // not.
    return native_embed_mode_enabled_ && service_type_.compare(0, 7, "native/") == 0;
}

void HTMLPlugInElement::SetType(const std::string& type)
{
    SetAttribute("type", type);
    // The page model applies the same lower-casing and cut.
    cef_kit::NativeEmbedPageModel::IsNativeType(true, type, &service_type_);
    // Has to follow the update of service_type_, which IsNativeType() reads.
    if (tag() == "embed" && IsNativeType()) ++style_recalc_requests_;
}

ObjectContentType HTMLPlugInElement::GetObjectContentType() const
{
    if (service_type_.empty()) return ObjectContentType::kNone;
    return IsNativeType() ? ObjectContentType::kFrame : ObjectContentType::kNone;
}

void HTMLPlugInElement::RequestObject(LocalFrame* child_frame, const std::string& url)
{
    LOG(INFO) << "[NativeEmbed] RequestObject is native type: " << (IsNativeType() ? 1 : 0)
              << ", service type: " << service_type_;
    if (!child_frame) return;
    // Stored just before the child frame navigates, so its next document
    // is chosen with it.
    child_frame->SetIsNativeEmbedFrame(IsNativeType());
    child_frame->set_owner(this);
    child_frame->set_requested_url(url);
}

}  // namespace blink
