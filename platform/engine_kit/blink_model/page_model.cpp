/*
 * Copies a page's element tree, box quads and a few computed styles over the DevTools protocol,
 * then resolves points to elements from that copy without asking the browser again. The tree must
 * be read first, because boxes and styles are written onto its elements, and hit testing passes
 * over an element that lacks either. Styles come as rows matched to elements by position, so the
 * tree's order has to agree with the page's own. Hit testing gives each candidate under the point
 * a paint path and keeps the greatest, then descends into a frame's document. Pointer events take
 * their target from the same test and are offered to the registered hooks.
 */
#include "blink_model/page_model.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "base/logging.h"

using devtools::Json;
using devtools::Reply;

namespace blink_model {
namespace {

// Levels asked for at once. A reply's JSON nests about two levels per tree
// level and the kit refuses replies nested deeper than 64, so deep pages are
// read in slices.
constexpr int kSliceDepth = 14;
// Beyond this the rest of the page stays out of the model (logged).
constexpr size_t kMaxElements = 20000;

constexpr int kElementNode = 1;
constexpr int kDocumentNode = 9;

// The z part of the cross product. With y pointing down it is positive when b lies clockwise of a
// on screen: Cross(1, 0, 0, 1) is 1.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// One reader serves a whole load, so the element count runs across slices and content documents
// alike. The raw pointers in frontier stay good while the tree grows, because moving a unique_ptr
// into its parent's list does not move the element.
struct TreeReader {
    size_t elements = 0;
    bool truncated = false;
    // Elements whose children the reply left out, with their documents.
    std::vector<Element*> frontier;

    // Takes the first element child as the document element and passes over other nodes, such as a
    // doctype. The document element stays null when there is none or when the element limit is
    // already reached.
    std::unique_ptr<Document> ReadDocument(const Json& node, Element* owner)
    {
        auto document = std::make_unique<Document>();
        document->backend_node_id = node.value("backendNodeId", 0);
        document->url = node.value("documentURL", "");
        document->owner = owner;
        if (node.contains("children") && node["children"].is_array()) {
            for (const Json& child : node["children"]) {
                if (child.is_object() && child.value("nodeType", 0) == kElementNode) {
                    document->document_element = ReadElement(child, nullptr, document.get());
                    break;
                }
            }
        }
        return document;
    }

    // Returns null only at the element limit. The element is counted before its children are read,
    // so the limit keeps the earlier part of what is being walked.
    std::unique_ptr<Element> ReadElement(const Json& node, Element* parent, Document* document)
    {
        if (elements >= kMaxElements) {
            truncated = true;
            return nullptr;
        }
        ++elements;
        auto element = std::make_unique<Element>();
        element->parent = parent;
        element->document = document;
        ReadFields(node, element.get());
        ReadChildren(node, element.get());
        return element;
    }

    void ReadFields(const Json& node, Element* element)
    {
        element->backend_node_id = node.value("backendNodeId", 0);
        element->local_name = node.value("localName", "");
        element->frame_id = node.value("frameId", "");
        const Json& attributes = node.contains("attributes") ? node["attributes"] : Json();
        if (attributes.is_array()) {
            // The protocol lists names and values alternately: ["id", "a", "class", "b"] gives two
            // pairs. The i + 1 bound drops a last name that has no value.
            for (size_t i = 0; i + 1 < attributes.size(); i += 2) {
                if (attributes[i].is_string() && attributes[i + 1].is_string()) {
                    element->attributes.emplace_back(attributes[i].get<std::string>(), attributes[i + 1].get<std::string>());
                }
            }
        }
    }

    // Used for a node met during the walk and again for the top node of a later slice. In the
    // second case the element exists with its fields read and only its children are still to come.
    void ReadChildren(const Json& node, Element* element)
    {
        if (node.contains("contentDocument") && node["contentDocument"].is_object() &&
            node["contentDocument"].value("nodeType", 0) == kDocumentNode) {
            element->content_document = ReadDocument(node["contentDocument"], element);
        }
        bool listed = node.contains("children") && node["children"].is_array();
        if (!listed) {
            // Nodes are counted but not listed: the slice ended here. LoadTree asks for this
            // element again, and its pseudo elements are read then too, since this return comes
            // before them.
            if (node.value("childNodeCount", 0) > 0) frontier.push_back(element);
            return;
        }
        // Light-tree elements only: text and comments are never hit
        // targets, and shadow trees stay behind their hosts. Pseudo
        // elements are hit targets of their own: ::marker and ::before
        // come before the children, the others after them.
        std::vector<const Json*> before, after;
        if (node.contains("pseudoElements") && node["pseudoElements"].is_array()) {
            for (const Json& pseudo : node["pseudoElements"]) {
                if (!pseudo.is_object()) continue;
                std::string type = pseudo.value("pseudoType", "");
                (type == "marker" || type == "before" ? before : after).push_back(&pseudo);
            }
        }
        // The order in which children are appended becomes the tree order, which settles paint
        // ties, so ::before has to go in ahead of the real children and ::after behind them.
        for (const Json* pseudo : before) AddPseudo(*pseudo, element);
        for (const Json& child : node["children"]) {
            if (!child.is_object() || child.value("nodeType", 0) != kElementNode) continue;
            std::unique_ptr<Element> read = ReadElement(child, element, element->document);
            // Null means the limit was reached, so the remaining siblings are given up as well;
            // the children already added stay.
            if (!read) return;
            element->children.push_back(std::move(read));
        }
        for (const Json* pseudo : after) AddPseudo(*pseudo, element);
    }

    // Pseudo elements count toward the same limit as real ones. A pseudoType of "before" gives the
    // name "::before", and is_pseudo lets LoadStyles keep them out of the row matching.
    void AddPseudo(const Json& node, Element* parent)
    {
        if (elements >= kMaxElements) {
            truncated = true;
            return;
        }
        ++elements;
        auto pseudo = std::make_unique<Element>();
        pseudo->parent = parent;
        pseudo->document = parent->document;
        pseudo->backend_node_id = node.value("backendNodeId", 0);
        pseudo->local_name = "::" + node.value("pseudoType", "");
        pseudo->is_pseudo = true;
        parent->children.push_back(std::move(pseudo));
    }
};

// Pre-order: an element comes before its descendants. Content documents are not entered, which
// keeps each document's list and tree order its own.
void Collect(const Element* element, std::vector<Element*>* out)
{
    out->push_back(const_cast<Element*>(element));
    for (const auto& child : element->children) Collect(child.get(), out);
}

// Visits an element first and then, if it owns a content document, everything in that document
// before the next element. The element list is taken before the visits start, so a visitor must
// not add or remove elements.
template <typename Visit>
void ForEachElement(Document& document, const Visit& visit)
{
    for (Element* element : document.Elements()) {
        visit(*element);
        if (element->content_document) ForEachElement(*element->content_document, visit);
    }
}

const char kStyleWorld[] = "__kit_page_model";
// Run on a document: the hit-test styles of its elements in tree order.
const char kReadStyles[] =
    "function() { return Array.from(this.querySelectorAll('*'), e => { const s = getComputedStyle(e);"
    " return [s.position, s.zIndex, s.display, s.overflowX, s.overflowY, s.pointerEvents, s.visibility,"
    " s.opacity, s.transform, s.filter, s.isolation]; }); }";

// Accepts null and an unread style, answering false for both, so a caller can pass a parent
// unchecked.
bool IsFlexOrGrid(const Element* element)
{
    if (!element || !element->has_style) return false;
    const std::string& d = element->style.display;
    return d == "flex" || d == "inline-flex" || d == "grid" || d == "inline-grid";
}

bool IsStackingContext(const Element& e)
{
    // Every document's root counts, so paint paths start afresh in each document and never cross a
    // frame boundary.
    if (!e.parent) return true;  // the root
    if (!e.has_style) return false;
    const HitStyle& s = e.style;
    if (s.isolated || s.position == "fixed" || s.position == "sticky") return true;
    // z-index counts on positioned elements and on flex and grid items.
    return s.z_index != "auto" && (s.position != "static" || IsFlexOrGrid(e.parent));
}

// Positioned elements and stacking contexts paint as one layer above the
// normal flow of their stacking context.
bool IsLayered(const Element& e)
{
    // A relative element with z-index auto is layered without being a stacking context: flow
    // content stays inside it, while layered descendants are ordered in the next context further
    // up.
    return IsStackingContext(e) || (e.has_style && e.style.position != "static");
}

using PaintStep = std::array<long, 3>;  // layer, z-index, tree order

// Layers from the back: 0 negative z-index, 1 normal flow, 2 z-index zero or auto, 3 positive. For
// tree order 7, z-index -1 gives {0, -1, 7}, a static block {1, 0, 7} and a positioned element
// with z-index 5 {3, 5, 7}.
PaintStep StepOf(const Element& e)
{
    if (!IsLayered(e)) return {1, 0, e.tree_order};
    long z = 0;
    if (IsStackingContext(e) && e.has_style && e.style.z_index != "auto") z = std::strtol(e.style.z_index.c_str(), nullptr, 10);
    return {z < 0 ? 0 : z == 0 ? 2 : 3, z, e.tree_order};
}

// The paint order as a path of steps from the root: a layered element
// paints within its stacking context, a flow element within its nearest
// layer; a longer path with an equal prefix paints later.
std::vector<PaintStep> PaintPath(const Element& e)
{
    // The climb ends at the root at the latest, since the root is both layered and a stacking
    // context. Only the root itself has no container.
    const Element* container = e.parent;
    bool layered = IsLayered(e);
    while (container && !(layered ? IsStackingContext(*container) : IsLayered(*container))) container = container->parent;
    // Say the root is {2, 0, 0} and holds a relative box with z-index 1 at order 1. A static span
    // in that box at order 2 gets {2, 0, 0}, {3, 1, 1}, {1, 0, 2}. A static block at order 9 under
    // the root gets {2, 0, 0}, {1, 0, 9} and loses to both, because 1 is below 3 in the second
    // step.
    std::vector<PaintStep> path = container ? PaintPath(*container) : std::vector<PaintStep>();
    path.push_back(StepOf(e));
    return path;
}

// Overflow clips of the ancestors: a fixed element escapes them, an
// absolutely positioned one escapes those of static ancestors outside its
// containing block (approximated by skipping static clippers).
bool ClippedAway(const Element& e, double x, double y)
{
    if (e.has_style && e.style.position == "fixed") return false;
    bool absolute = e.has_style && e.style.position == "absolute";
    for (const Element* a = e.parent; a; a = a->parent) {
        // The root's and the body's overflow belong to the viewport.
        bool viewport = !a->parent || (a->local_name == "body" && !a->parent->parent);
        if (viewport || !a->has_box || !a->has_style) continue;
        // One axis other than visible is enough, and the point is then tested against the whole
        // padding box, in both directions.
        bool clips = a->style.overflow_x != "visible" || a->style.overflow_y != "visible";
        if (!clips) continue;
        if (absolute && a->style.position == "static") continue;
        // Overflow clips at the padding edge, so the ancestor's border lies outside the clip.
        if (!a->box.padding.Contains(x, y)) return true;
    }
    return false;
}

}  // namespace

bool Quad::Contains(double x, double y) const
{
    const std::array<double, 8>& p = points;
    // Twice the signed area, used only for its sign: positive when the corners run clockwise on
    // screen, negative for a mirrored box. The square from (0, 0) to (10, 10) gives 200.
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        area += Cross(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
    }
    // A box collapsed to a line or a point contains nothing. Without this test, points on that
    // line could pass the edge checks.
    if (area == 0) return false;
    double sign = area > 0 ? 1 : -1;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        // Multiplying by the sign makes the inner side positive for either winding. In the 10 by
        // 10 square, (0, 0) gives 0 on edges 0 and 3 and is inside; (10, 5) gives 0 on edge 1 and
        // is outside.
        double c = sign * Cross(p[2 * j] - p[2 * i], p[2 * j + 1] - p[2 * i + 1], x - p[2 * i], y - p[2 * i + 1]);
        // Edges 0 and 3 (top, left) are inside, 1 and 2 (right, bottom) not.
        if (c < 0 || (c == 0 && (i == 1 || i == 2))) return false;
    }
    return true;
}

// The smallest upright rectangle around the quad. Corners (5, 0), (10, 5), (5, 10), (0, 5) give x
// 0, y 0, width 10, height 10.
Rect Quad::Bounds() const
{
    double min_x = points[0], max_x = points[0], min_y = points[1], max_y = points[1];
    for (int i = 1; i < 4; ++i) {
        min_x = std::min(min_x, points[2 * i]);
        max_x = std::max(max_x, points[2 * i]);
        min_y = std::min(min_y, points[2 * i + 1]);
        max_y = std::max(max_y, points[2 * i + 1]);
    }
    return {min_x, min_y, max_x - min_x, max_y - min_y};
}

// A failure part way leaves the numbers already stored in the quad, so its points mean something
// only after true.
bool Quad::FromJson(const Json& value, Quad* quad)
{
    if (!value.is_array() || value.size() != 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        if (!value[i].is_number()) return false;
        quad->points[i] = value[i].get<double>();
    }
    return true;
}

// Compares names exactly, case included. The pointer leads into the element's own list and lasts
// no longer than that list stays unchanged.
const std::string* Element::GetAttribute(const std::string& name) const
{
    for (const auto& attribute : attributes) {
        if (attribute.first == name) return &attribute.second;
    }
    return nullptr;
}

bool Element::IsFrameOwner() const
{
    return local_name == "iframe" || local_name == "frame" || local_name == "object" || local_name == "embed";
}

// Walks the tree and builds a new list on every call, so keep the result when it is needed more
// than once.
std::vector<Element*> Document::Elements() const
{
    std::vector<Element*> out;
    if (document_element) Collect(document_element.get(), &out);
    return out;
}

Element* Document::GetElementById(const std::string& id) const
{
    for (Element* element : Elements()) {
        const std::string* value = element->GetAttribute("id");
        if (value && *value == id) return element;
    }
    return nullptr;
}

Page::Page(CefRefPtr<CefBrowserHostCore> host) : host_(std::move(host)) {}

bool Page::Usable() const
{
    return host_ && !host_->is_closed() && !host_->is_lost();
}

// The new tree is built apart and replaces the old one only at the end, which is how a failed read
// keeps the old model. A success destroys the old tree, and with it every Element and Document
// pointer taken from it.
bool Page::LoadTree()
{
    if (!Usable()) return false;
    // The pierce option makes the reply include the documents inside frames, which ReadChildren
    // looks for under contentDocument.
    Reply r = host_->Call("DOM.getDocument", {{"depth", kSliceDepth}, {"pierce", true}});
    if (!r.ok || !r.result.contains("root") || !r.result["root"].is_object()) {
        LOG(ERROR) << "page model: no document: " << (r.ok ? r.result.dump() : r.error);
        return false;
    }
    TreeReader reader;
    std::unique_ptr<Document> main = reader.ReadDocument(r.result["root"], nullptr);
    // The slices below the first.
    while (!reader.frontier.empty() && !reader.truncated) {
        // Taking the last entry makes the order of slices irregular. That does no harm, because
        // children are attached to their own element and tree order is numbered only after all
        // slices are in.
        Element* element = reader.frontier.back();
        reader.frontier.pop_back();
        Reply slice = host_->Call("DOM.describeNode",
                                  {{"backendNodeId", element->backend_node_id}, {"depth", kSliceDepth}, {"pierce", true}});
        // A slice that fails costs only the children below this element; the load goes on with the
        // rest.
        if (!slice.ok || !slice.result.contains("node") || !slice.result["node"].is_object()) continue;
        reader.ReadChildren(slice.result["node"], element);
    }
    if (reader.truncated) LOG(ERROR) << "page model: the page has over " << kMaxElements << " elements; the rest is left out";
    std::vector<Document*> documents;
    documents.push_back(main.get());
    ForEachElement(*main, [&](Element& e) {
        if (e.content_document) documents.push_back(e.content_document.get());
    });
    for (Document* document : documents) {
        // Numbering restarts at 0 in each document, as positions are compared only within one
        // document.
        int order = 0;
        for (Element* e : document->Elements()) e->tree_order = order++;
    }
    main_ = std::move(main);
    return true;
}

// Makes one protocol call per accepted element, so a filter saves real time on large pages.
// Elements it rejects keep whatever box an earlier call gave them.
void Page::LoadBoxes(const std::function<bool(const Element&)>& filter)
{
    if (!main_ || !Usable()) return;
    ForEachElement(*main_, [&](Element& e) {
        if (filter && !filter(e)) return;
        Reply r = host_->Call("DOM.getBoxModel", {{"backendNodeId", e.backend_node_id}});
        // No layout (display: none, or gone meanwhile): no box.
        e.has_box = r.ok && r.result.contains("model") && r.result["model"].is_object();
        if (!e.has_box) return;
        const Json& model = r.result["model"];
        // All four quads must parse for the box to count. The chain stops at the first failure, so
        // the other quads may then be stale and has_box must be checked before using any of them.
        e.has_box = Quad::FromJson(model["content"], &e.box.content) && Quad::FromJson(model["padding"], &e.box.padding) &&
                    Quad::FromJson(model["border"], &e.box.border) && Quad::FromJson(model["margin"], &e.box.margin);
        e.box.width = model.value("width", 0);
        e.box.height = model.value("height", 0);
    });
}

void Page::LoadStyles()
{
    if (!main_ || !Usable()) return;
    std::vector<Document*> documents;
    documents.push_back(main_.get());
    ForEachElement(*main_, [&](Element& e) {
        // The isolated world of a frame is created by frame id, so a content document whose owner
        // has none cannot be asked.
        if (e.content_document && !e.frame_id.empty()) documents.push_back(e.content_document.get());
    });
    for (Document* document : documents) {
        std::vector<Element*> all = document->Elements();
        // Cleared before any call is made, so a document that fails at a later step ends up
        // without styles instead of with old ones.
        for (Element* e : all) e->has_style = false;
        std::vector<Element*> elements;
        // querySelectorAll('*') does not return pseudo elements, so they are taken out before rows
        // and elements are paired by index.
        std::copy_if(all.begin(), all.end(), std::back_inserter(elements), [](Element* e) { return !e->is_pseudo; });
        // The page's own script may have replaced getComputedStyle: ask in
        // a world of the kit's, in the document's own frame.
        int context = 0;
        if (!document->owner) {
            context = host_->WorldContext(kStyleWorld);
        } else {
            Reply world = host_->Call("Page.createIsolatedWorld", {{"frameId", document->owner->frame_id}, {"worldName", kStyleWorld}});
            context = world.ok ? world.result.value("executionContextId", 0) : 0;
        }
        if (context <= 0) continue;
        // Resolving the document node in that context yields the object that kReadStyles receives
        // as this.
        Reply node = host_->Call("DOM.resolveNode", {{"backendNodeId", document->backend_node_id}, {"executionContextId", context}});
        std::string object_id = node.ok && node.result.contains("object") ? node.result["object"].value("objectId", "") : "";
        if (object_id.empty()) continue;
        Reply r = host_->Call("Runtime.callFunctionOn", {{"objectId", object_id}, {"functionDeclaration", kReadStyles}, {"returnByValue", true}});
        // Released before the reply is examined, so the early continue below cannot leave the page
        // holding the object.
        host_->Send("Runtime.releaseObject", {{"objectId", object_id}});
        const Json& rows = r.ok && r.result.contains("result") ? r.result["result"].value("value", Json()) : Json();
        // Styles go by tree order: a page that changed meanwhile gets none.
        if (!rows.is_array() || rows.size() != elements.size()) {
            LOG(ERROR) << "page model: the styles of " << document->url << " do not match its tree";
            continue;
        }
        for (size_t i = 0; i < elements.size(); ++i) {
            const Json& row = rows[i];
            // The indexes below follow the order of the list in kReadStyles, eleven values per
            // element; the script, this size and the indexes have to change together. An element
            // with a malformed row stays without a style.
            if (!row.is_array() || row.size() != 11) continue;
            auto text = [&](size_t k) { return row[k].is_string() ? row[k].get<std::string>() : std::string(); };
            HitStyle& style = elements[i]->style;
            style.position = text(0);
            style.z_index = text(1);
            style.display = text(2);
            style.overflow_x = text(3);
            style.overflow_y = text(4);
            style.pointer_events = text(5) != "none";
            style.visible = text(6) == "visible";
            // Opacity "0.5" sets this by itself; "1" with transform and filter "none" and
            // isolation "auto" does not.
            style.isolated = std::strtod(text(7).c_str(), nullptr) < 1 || text(8) != "none" || text(9) != "none" ||
                             text(10) == "isolate";
            elements[i]->has_style = true;
        }
        // A pseudo element takes its host's inherited styles and flows.
        for (Element* e : all) {
            if (!e->is_pseudo || !e->parent->has_style) continue;
            e->style = HitStyle();
            e->style.pointer_events = e->parent->style.pointer_events;
            e->style.visible = e->parent->style.visible;
            e->has_style = true;
        }
    }
}

// Only a failed tree read makes this false. Boxes or styles that could not be read just leave
// their elements out of hit testing.
bool Page::Load()
{
    if (!LoadTree()) return false;
    LoadBoxes();
    LoadStyles();
    return true;
}

const Element* Page::FindByBackendId(int backend_node_id) const
{
    const Element* found = nullptr;
    // 0 is what an element holds when the reply gave no id, so it must not match. The walk does
    // not stop at a match, but the first one is kept.
    if (main_ && backend_node_id != 0) {
        ForEachElement(*main_, [&](Element& e) {
            if (!found && e.backend_node_id == backend_node_id) found = &e;
        });
    }
    return found;
}

const Element* Page::HitTestDocument(const Document& document, double x, double y) const
{
    const Element* best = nullptr;
    std::vector<PaintStep> best_path;
    for (const Element* e : document.Elements()) {
        if (!e->has_box || !e->has_style || !e->style.pointer_events || !e->style.visible) continue;
        if (!e->box.border.Contains(x, y) || ClippedAway(*e, x, y)) continue;
        std::vector<PaintStep> path = PaintPath(*e);
        // Vectors compare step by step from the root, and a longer one wins over its own prefix,
        // so a child in normal flow beats the parent that contains it.
        if (!best || path > best_path) {
            best = e;
            best_path = std::move(path);
        }
    }
    // Only the content box leads into the frame; a point on the owner's border or padding stays
    // with the owner. The point is passed on unchanged because boxes in every document use the
    // main frame's viewport coordinates. The inner answer is null only if that document has no
    // document element, and the owner is returned then.
    if (best && best->content_document && best->box.content.Contains(x, y)) {
        if (const Element* inner = HitTestDocument(*best->content_document, x, y)) return inner;
    }
    return best ? best : document.document_element.get();
}

const Element* Page::HitTest(double x, double y) const
{
    return main_ ? HitTestDocument(*main_, x, y) : nullptr;
}

int Page::AddPointerEventHook(PointerEventHook hook)
{
    // Ids start at 1 and are not reused, so the map's key order is also the order in which hooks
    // were added.
    int id = next_hook_++;
    hooks_[id] = std::move(hook);
    return id;
}

void Page::RemovePointerEventHook(int id)
{
    hooks_.erase(id);
}

bool Page::DispatchPointerEvent(const PointerEvent& event) const
{
    const Element* target = HitTest(event.x, event.y);
    // A copy: a hook may remove itself.
    std::map<int, PointerEventHook> hooks = hooks_;
    for (const auto& hook : hooks) {
        if (hook.second(event, target)) return true;
    }
    return false;
}

}  // namespace blink_model
