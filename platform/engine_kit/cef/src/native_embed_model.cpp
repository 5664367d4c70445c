/*
 * Keeps a list of the main frame's embed and object elements whose type starts with "native/", and
 * hands pointer events that land on them to a dispatch callback instead of the page. A script in
 * an isolated world calls a binding when such elements change; the binding queues one UI task,
 * which rebuilds the list from the browser's DOM tree and boxes. Pointer events are hit-tested by
 * the browser, and the node id it returns is looked up in that list, so routing is only as fresh
 * as the last refresh. Ids given to embeds are stored apart from the list and survive its
 * rebuilding.
 */
#include "kit/native_embed_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/logging.h"
#include "include/cef_task.h"

using devtools::Json;
using devtools::Reply;

namespace cef_kit {
namespace {

// The binding, the start script and Evaluate all have to name this same world, or the script would
// not find the binding it calls.
const char kModelWorld[] = "__kit_native_embed";
// The script text below spells this name out too, so the two change together.
const char kChangedBinding[] = "__kitNativeEmbedChanged";

// Reports DOM and layout changes of embeds, at most one per task, and
// only when what the model reads of them (the owners, their attributes and
// boxes) differs from the last report: pages that animate other elements
// every frame would otherwise keep the model reading the page. A new
// document's first change always reports (the last page's owners go). No
// report at install: a read while a navigation is pending waits on the
// UI thread's own answer to the request.
const char kChangeShim[] =
    "(() => { if (window.__kitNativeEmbedWatch) return; window.__kitNativeEmbedWatch = true;"
    " let pending = false, last = null, next = 0; const keys = new WeakMap();"
    " const state = () => Array.from(document.querySelectorAll('embed, object'), e => {"
    "  if (!keys.has(e)) keys.set(e, ++next);"
    "  const r = e.getBoundingClientRect(), c = getComputedStyle(e);"
    "  return JSON.stringify([keys.get(e), e.localName, e.getAttribute('type'), e.getAttribute('src'),"
    "   e.getAttribute('data'), e.id, r.x, r.y, r.width, r.height, e.getClientRects().length,"
    "   c.paddingLeft, c.paddingTop, c.paddingRight, c.paddingBottom,"
    "   c.borderLeftWidth, c.borderTopWidth, c.borderRightWidth, c.borderBottomWidth]); }).join('\\n');"
    " const report = () => { if (pending) return; pending = true;"
    "  setTimeout(() => { pending = false; const now = state(); if (now === last) return; last = now;"
    "   __kitNativeEmbedChanged(''); }, 0); };"
    " const sizes = new ResizeObserver(report);"
    " const observeAll = () => document.querySelectorAll('embed, object').forEach(e => sizes.observe(e));"
    " new MutationObserver(() => { observeAll(); report(); })"
    "  .observe(document, {subtree: true, childList: true, attributes: true});"
    " addEventListener('scroll', report, true); addEventListener('resize', report); observeAll(); })()";

NativeEmbedRect ToRect(const blink_model::Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

// The script's 'embed, object' selector must list the same tags: a tag added only here would be
// read, but a change to its box alone would not be reported.
bool IsOwnerTag(const blink_model::Element& e)
{
    return e.local_name == "embed" || e.local_name == "object";
}

// Grows a box outward to whole pixels, rounding the right and bottom edges rather than the size: x
// 10.4 with width 20.3 ends at 30.7, so it becomes left 10, width 21.
NativeEmbedRect Enclosing(const NativeEmbedRect& r)
{
    double left = std::floor(r.x), top = std::floor(r.y);
    return {left, top, std::ceil(r.x + r.width) - left, std::ceil(r.y + r.height) - top};
}

}  // namespace

// Rounds to nearest, with halves away from zero: 100.5 gives 101.
int32_t NativeEmbedOwner::layout_width() const
{
    return static_cast<int32_t>(std::lround(content_box.width));
}

int32_t NativeEmbedOwner::layout_height() const
{
    return static_cast<int32_t>(std::lround(content_box.height));
}

NativeEmbedPageModel::NativeEmbedPageModel(CefRefPtr<CefBrowserHostCore> host) : host_(host), page_(host) {}

NativeEmbedPageModel::~NativeEmbedPageModel()
{
    // The touch filter and the binding both hold a bare pointer to this model, so they are taken
    // off the host before it goes.
    if (!host_) return;
    host_->SetTouchInputFilter(nullptr);
    if (shim_installed_) host_->RemoveBinding(kChangedBinding);
}

// Drops parameters and case before testing the prefix: "Native/Map;v=1" gives "native/map". Spaces
// are not trimmed, so a leading one prevents a match. service_type is written even when the answer
// is false.
bool NativeEmbedPageModel::IsNativeType(bool mode_enabled, const std::string& type_attribute, std::string* service_type)
{
    std::string type = type_attribute.substr(0, type_attribute.find(';'));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (service_type) *service_type = type;
    return mode_enabled && type.rfind("native/", 0) == 0;
}

void NativeEmbedPageModel::SetNativeEmbedModeEnabled(bool enabled)
{
    page_.settings().native_embed_mode_enabled = enabled;
    // Installed at most once per successful binding. Turning the mode off leaves the script in
    // place; its notices then only lead to refreshes that clear the list.
    if (enabled && !shim_installed_ && host_) {
        shim_installed_ = host_->AddBinding(kChangedBinding, [this](const std::string&) { OnPageChanged(); }, kModelWorld);
        host_->AddDocumentStartScript(kChangeShim, kModelWorld);
        // The start script serves documents loaded later; this run covers the one already open.
        // The script's own window flag makes a second run in the same document harmless.
        Evaluate(kChangeShim, nullptr);
    }
    Refresh();
}

// Runs a script in the model's world and waits for the reply. With a null value the result is not
// serialized; on failure the caller's value is left as it was.
bool NativeEmbedPageModel::Evaluate(const std::string& expression, Json* value)
{
    if (!host_ || host_->is_closed() || host_->is_lost()) return false;
    int context = host_->WorldContext(kModelWorld);
    if (context <= 0) return false;
    Reply r = host_->Call("Runtime.evaluate", {{"expression", expression}, {"contextId", context}, {"returnByValue", value != nullptr}});
    if (!r.ok || r.result.contains("exceptionDetails")) {
        LOG(ERROR) << "native embed model script failed: " << (r.ok ? r.result["exceptionDetails"].dump() : r.error);
        return false;
    }
    if (value && r.result.contains("result")) *value = r.result["result"].value("value", Json());
    return true;
}

// Builds the new list aside and swaps it in at the end, so a failed tree load returns false and
// keeps the previous owners. With the mode off, an empty list is the correct result and counts as
// success.
bool NativeEmbedPageModel::Refresh()
{
    if (!native_embed_mode_enabled()) {
        owners_.clear();
        return true;
    }
    ++page_reads_;
    if (!page_.LoadTree()) return false;
    page_.LoadBoxes(IsOwnerTag);
    std::vector<NativeEmbedOwner> owners;
    // The main frame's owners, in tree order.
    for (const blink_model::Element* e : page_.main_document()->Elements()) {
        if (!IsOwnerTag(*e)) continue;
        NativeEmbedOwner owner;
        owner.tag = e->local_name;
        const std::string* type = e->GetAttribute("type");
        // A missing type attribute is treated as empty, which is not native. The mode was already
        // checked above, hence the constant true.
        if (!IsNativeType(true, type ? *type : "", &owner.service_type)) continue;
        const std::string* source = e->GetAttribute(owner.tag == "embed" ? "src" : "data");
        const std::string* id = e->GetAttribute("id");
        owner.native_source = source ? *source : "";
        owner.embed_element_id = id ? *id : "";
        owner.backend_node_id = e->backend_node_id;
        // An element without a box (display: none) has no layout and stays out.
        if (!e->has_box || owner.backend_node_id == 0) continue;
        owner.content_box = ToRect(e->box.content.Bounds());
        owner.border_box = ToRect(e->box.border.Bounds());
        // The list is rebuilt from nothing each time, so an id assigned earlier is put back here
        // by node id.
        auto embed_id = native_embed_ids_.find(owner.backend_node_id);
        if (embed_id != native_embed_ids_.end()) owner.native_embed_id = embed_id->second;
        owners.push_back(std::move(owner));
    }
    owners_ = std::move(owners);
    return true;
}

// The pointer refers into the list and dangles after the next successful refresh. With duplicate
// element ids the first in tree order wins.
NativeEmbedOwner* NativeEmbedPageModel::FindOwnerByElementId(const std::string& embed_element_id)
{
    for (NativeEmbedOwner& owner : owners_) {
        if (owner.embed_element_id == embed_element_id) return &owner;
    }
    return nullptr;
}

// Records the id even when no current owner has this node, so that a later refresh can pick it up.
void NativeEmbedPageModel::SetNativeEmbedId(int backend_node_id, int32_t native_embed_id)
{
    native_embed_ids_[backend_node_id] = native_embed_id;
    for (NativeEmbedOwner& owner : owners_) {
        if (owner.backend_node_id == backend_node_id) owner.native_embed_id = native_embed_id;
    }
}

void NativeEmbedPageModel::OnPageChanged()
{
    ++change_notices_;
    // Each refresh reads the whole page with several blocking calls: the
    // notices queued behind a pending refresh fold into it, and those that
    // come while it runs give one more after it, not one each.
    if (refresh_queued_) return;
    refresh_queued_ = true;
    // The task may run after the model is destroyed; the weak pointer tells it so before it
    // touches any member.
    std::weak_ptr<bool> alive = alive_;
    CefPostTask(TID_UI, [this, alive] {
        if (alive.expired()) return;
        refresh_queued_ = false;
        Refresh();
        // Runs whether or not the refresh succeeded, so the callback may see the previous owners.
        if (change_callback_) change_callback_();
    });
}

const NativeEmbedOwner* NativeEmbedPageModel::HitTestModel(double x, double y) const
{
    // Later owners paint over earlier ones.
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it) {
        if (it->border_box.Contains(x, y)) return &*it;
    }
    return nullptr;
}

// Returns the browser's node id at a point, or 0 when there is none or the call fails. Refresh
// leaves out owners with id 0, so 0 matches no owner.
int NativeEmbedPageModel::HitTestBrowser(double x, double y)
{
    if (!host_ || host_->is_closed() || host_->is_lost()) return 0;
    // Rounds down rather than towards zero, so -0.5 becomes -1 and stays outside the page instead
    // of landing on pixel 0.
    Reply r = host_->Call("DOM.getNodeForLocation", {{"x", static_cast<int>(std::floor(x))},
                                                     {"y", static_cast<int>(std::floor(y))},
                                                     {"includeUserAgentShadowDOM", false}});
    return r.ok ? r.result.value("backendNodeId", 0) : 0;
}

// Finds the node under the event, dispatches it if that node is an owner, and tells the caller
// whether the page should be kept from seeing it. Captures are recorded only for touches left to
// the page.
PointerEventResult NativeEmbedPageModel::HandlePointerEvent(const PointerEvent& event)
{
    if (!native_embed_mode_enabled()) return PointerEventResult::kNotHandled;
    auto capture = capture_.find(event.pointer_id);
    // Pointer-up is hit-tested too in native-embed mode.
    bool hit_test = event.type == PointerType::kDown || event.type == PointerType::kUp || capture == capture_.end();
    // A captured move keeps the node its touch went down on, so a drag begun on the page stays
    // with the page while crossing an embed.
    int target = hit_test ? HitTestBrowser(event.x, event.y) : capture->second.backend_node_id;
    const NativeEmbedOwner* owner = nullptr;
    for (const NativeEmbedOwner& candidate : owners_) {
        if (candidate.backend_node_id == target) owner = &candidate;
    }
    // The node's frame: the owner's model frame is flagged; no node, no
    // frame, and the mark stays.
    if (target != 0) hit_native_frame_ = owner != nullptr;
    int type = static_cast<int>(event.type);
    if (hit_native_frame_ && owner) {
        last_embed_id_ = std::to_string(owner->native_embed_id);
        last_offset_ = Enclosing(owner->border_box);
        in_progress_ = true;
        last_type_ = type;
        if (dispatch_) dispatch_(event, last_embed_id_, last_offset_, false);
    } else if (!hit_native_frame_ && last_type_ == static_cast<int>(PointerType::kMove) && in_progress_) {
        // Tells the last embed once that the pointer has left it: after a move on the embed, the
        // first event on the page is dispatched with true and the old id and box. Clearing the
        // flag stops a repeat, and an up on the embed leaves a last type that does not match.
        in_progress_ = false;
        last_type_ = type;
        if (dispatch_) dispatch_(event, last_embed_id_, last_offset_, true);
    }
    if (hit_native_frame_) return PointerEventResult::kHandledSuppressed;
    // The page's own handling: a touch down captures its pointer to the
    // target until it ends.
    if (event.type == PointerType::kDown) {
        capture_[event.pointer_id] = {target};
    } else if (event.type == PointerType::kUp || event.type == PointerType::kCancel) {
        capture_.erase(event.pointer_id);
    }
    return PointerEventResult::kNotHandled;
}

void NativeEmbedPageModel::AttachToTouchInput()
{
    if (!host_) return;
    host_->SetTouchInputFilter([this](const std::vector<CefTouchEvent>& events) {
        // The whole batch is withheld from the page only if every touch in it was suppressed: one
        // finger on an embed and one on the page gives false, as does an empty batch. The loop
        // does not stop early, because each event must update the pointer state.
        bool all_suppressed = !events.empty();
        for (const CefTouchEvent& touch : events) {
            PointerEvent event;
            event.pointer_id = touch.id;
            event.x = event.screen_x = touch.x;
            event.y = event.screen_y = touch.y;
            switch (touch.type) {
                case CEF_TET_PRESSED: event.type = PointerType::kDown; break;
                case CEF_TET_RELEASED: event.type = PointerType::kUp; break;
                case CEF_TET_MOVED: event.type = PointerType::kMove; break;
                case CEF_TET_CANCELLED: event.type = PointerType::kCancel; break;
            }
            if (HandlePointerEvent(event) != PointerEventResult::kHandledSuppressed) all_suppressed = false;
        }
        return all_suppressed;
    });
}

}  // namespace cef_kit
