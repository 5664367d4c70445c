/*
 * Both parser entry points run one guarded builder, so the tree appears with the first bytes or,
 * for an empty load, at the finish. The native element's load is scheduled before it joins the
 * tree, and the body owns it while the document keeps a raw pointer.
 */
#include "port/third_party/blink/renderer/core/html/media/native_document.h"

#include "base/logging.h"
#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"

namespace blink {

void NativeDocumentParser::AppendBytes(const char* data, size_t length)
{
    (void)data;
    (void)length;
    CreateDocumentStructure();
}

void NativeDocumentParser::Finish()
{
    CreateDocumentStructure();
    finished_ = true;
}

void NativeDocumentParser::CreateDocumentStructure()
{
    LOG(INFO) << "[NativeEmbed] NativeDocumentParser CreateDocumentStructure";
    if (stopped_ || detached_ || structure_built_) return;
    structure_built_ = true;
    Element* root = document_->AppendRoot(std::make_unique<Element>("html"));
    LocalFrame* frame = document_->GetFrame();
    // A detached frame leaves the bare root alone; a null frame counts as attached.
    if (frame && frame->IsDetached()) return;

    auto head = std::make_unique<Element>("head");
    auto meta = std::make_unique<Element>("meta");
    meta->SetAttribute("name", "viewport");
    meta->SetAttribute("content", "width=device-width");
    head->AppendChild(std::move(meta));

    auto element = std::make_unique<HTMLNativeElement>(document_);
    element->SetAttribute("width", "100%");
    element->SetAttribute("height", "100%");
    element->ScheduleLoadResource();
    document_->native_element_ = element.get();

    auto body = std::make_unique<Element>("body");
    body->AppendChild(std::move(element));
    root->AppendChild(std::move(head));
    // The frame is checked again after the head goes in. If it is detached by now, the unattached
    // body dies on return with the native element, so the stored pointer is cleared.
    if (!(frame && frame->IsDetached())) root->AppendChild(std::move(body));
    else document_->native_element_ = nullptr;
}

bool NativeDocument::DispatchKeyDown(Element* target)
{
    return target && target->FindDescendant("native") != nullptr;
}

}  // namespace blink
