/*
 * Keeps a tree of owned elements in step with the document that holds it, and ends a document's
 * context. Parents own their children; a subtree learns its document when it is hung under a
 * connected element or becomes the root. Context observers are raw pointers, so whoever registers
 * must unregister before dying.
 */
#include "port/third_party/blink/renderer/core/dom/document_native.h"

#include <algorithm>

namespace blink {

std::string Element::GetAttribute(const std::string& name) const
{
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

Element* Element::AppendChild(std::unique_ptr<Element> child)
{
    Element* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    if (document_) raw->SetDocumentInSubtree(document_, this);
    return raw;
}

std::unique_ptr<Element> Element::RemoveChild(Element* child)
{
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Element>& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Element> removed = std::move(*it);
    children_.erase(it);
    removed->parent_ = nullptr;
    return removed;
}

Element* Element::FindDescendant(const std::string& tag) const
{
    for (const std::unique_ptr<Element>& child : children_) {
        if (child->tag() == tag) return child.get();
        if (Element* found = child->FindDescendant(tag)) return found;
    }
    return nullptr;
}

void Element::SetDocumentInSubtree(Document* document, Element* insertion_point)
{
    // Set before the hook runs, so isConnected() is already true inside InsertedInto. Descendants
    // get the same insertion point as the top of the subtree, not their own parent.
    document_ = document;
    InsertedInto(insertion_point);
    for (const std::unique_ptr<Element>& child : children_) child->SetDocumentInSubtree(document, insertion_point);
}

DocumentClass ChooseDocumentClass(bool view_source_mode, bool native_embed_frame, const std::string& mime_type)
{
    if (view_source_mode) return DocumentClass::kViewSource;
    if (native_embed_frame) return DocumentClass::kNative;
    if (mime_type == "text/html" || mime_type == "application/xhtml+xml") return DocumentClass::kHTML;
    if (mime_type.compare(0, 6, "image/") == 0) return DocumentClass::kImage;
    if (mime_type.compare(0, 5, "text/") == 0) return DocumentClass::kText;
    return DocumentClass::kPlugin;
}

Document::Document(LocalFrame* frame) : frame_(frame) {}

Document::~Document()
{
    // The context ends while the elements still exist, so those observing it can react. The root
    // is then dropped explicitly because context_observers_ is declared after root_ and would
    // otherwise be destroyed first, while dying elements still unregister from it.
    DestroyContext();
    root_.reset();
}

Element* Document::AppendRoot(std::unique_ptr<Element> root)
{
    root_ = std::move(root);
    root_->SetDocumentInSubtree(this, nullptr);
    return root_.get();
}

void Document::DestroyContext()
{
    if (context_destroyed_) return;
    // Set first, so an observer calling back in here does not start a second round.
    context_destroyed_ = true;
    // Observers may unregister while they hear it.
    std::set<ContextLifecycleObserver*> observers = context_observers_;
    for (ContextLifecycleObserver* observer : observers) {
        // An observer removed by an earlier one may be gone, so the live set is asked again.
        if (context_observers_.count(observer)) observer->ContextDestroyed();
    }
}

}  // namespace blink
