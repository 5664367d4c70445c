// The page's accessibility tree over the protocol, with the kit's own
// accessibility-focus and hover ids.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "base/logging.h"
#include "kit/ax_tree.h"
#include "kit/browser_host_core.h"

using devtools::Json;

namespace cef_kit {
namespace {

// Keeps a snapshot of the page's accessibility tree and answers a host's queries and actions from
// it. Each query first passes through Refresh, which fetches the full tree and has ParseAxTree
// turn the reply into nodes; WithBounds then asks the browser for a node's box only when a caller
// needs it. Node ids come from one process-wide generator guarded by this mutex, and each manager
// remembers which protocol node got which id, so a node keeps its id from one snapshot to the
// next. The browser host creates the manager when accessibility is turned on, and must detach it
// before letting go of it.
std::mutex g_generator_mutex;
std::function<int64_t()> g_generator;

int64_t NextId()
{
    // The generator is copied under the lock and run outside it: the mutex is not recursive, so a
    // generator that called back into this file would otherwise deadlock.
    std::function<int64_t()> generator;
    {
        std::lock_guard<std::mutex> lock(g_generator_mutex);
        generator = g_generator;
    }
    // Without a generator the id is -1, the same number that stands for "no parent" on the root.
    return generator ? generator() : -1;
}

// Unwraps a protocol value object: {"role": {"value": "button"}} read with "role" gives "button",
// a true gives "true" and a 2 gives "2". A missing member, null, list or object gives "".
std::string ValueText(const Json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_object()) return "";
    auto value = it->find("value");
    if (value == it->end()) return "";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
    if (value->is_number()) return value->dump();
    return "";
}

}  // namespace

void SetAccessibilityIdGenerator(std::function<int64_t()> generator)
{
    std::lock_guard<std::mutex> lock(g_generator_mutex);
    // The first generator that is not empty stays for good; later calls change nothing.
    if (!g_generator) g_generator = std::move(generator);
}

bool HasAccessibilityIdGenerator()
{
    std::lock_guard<std::mutex> lock(g_generator_mutex);
    return static_cast<bool>(g_generator);
}

// Works in two passes: the first indexes the flat node list by protocol id, the second walks it
// from the root and builds the kept nodes. ids is read and extended, so passing the same map again
// gives known nodes their old ids. One malformed entry among those read gives an empty tree, not a
// partial one.
AxTree ParseAxTree(const Json& reply, std::map<std::string, int64_t>* ids, const std::function<int64_t()>& next_id)
{
    AxTree tree;
    if (!reply.is_object() || !reply.contains("nodes") || !reply["nodes"].is_array()) return tree;
    const Json& nodes = reply["nodes"];
    struct Raw {
        // Points into reply, so the index is good only while this call runs.
        const Json* json;
        bool ignored;
        std::vector<std::string> children;
    };
    std::map<std::string, Raw> raw;
    std::string root_id;
    for (const Json& n : nodes) {
        if (raw.size() >= kMaxAxNodes) break;
        if (!n.is_object() || !n.contains("nodeId") || !n["nodeId"].is_string()) return AxTree();
        Raw r{&n, n.contains("ignored") && n["ignored"] == true, {}};
        if (n.contains("childIds")) {
            if (!n["childIds"].is_array()) return AxTree();
            for (const Json& c : n["childIds"]) {
                if (!c.is_string()) return AxTree();
                r.children.push_back(c.get<std::string>());
            }
        }
        std::string id = n["nodeId"].get<std::string>();
        // The first node listed is taken as the root.
        if (root_id.empty()) root_id = id;
        // emplace keeps the first entry when an id is repeated.
        raw.emplace(id, std::move(r));
    }
    if (root_id.empty()) return tree;
    // Walk from the root; an ignored node hands its children to its parent.
    // Each protocol node is visited once (a malformed tree may repeat ids).
    std::map<std::string, bool> visited;
    std::function<void(const std::string&, int64_t, CefAccessibilityNode*, int)> walk =
        [&](const std::string& id, int64_t parent, CefAccessibilityNode* parent_node, int depth) {
            auto it = raw.find(id);
            // Skips children the reply did not include, nodes already walked (which also breaks
            // cycles) and anything deeper than 512 levels, which bounds the recursion. Ignored
            // levels count towards the depth.
            if (it == raw.end() || visited[id] || depth > 512) return;
            visited[id] = true;
            const Raw& r = it->second;
            CefAccessibilityNode* self = parent_node;
            int64_t self_id = parent;
            // The root is kept even when ignored, so the tree has a node to hang the others on.
            // For root A with an ignored child B that holds C, the tree is A and C, with A as C's
            // parent.
            bool keep = !r.ignored || id == root_id;
            if (keep) {
                CefRefPtr<CefAccessibilityNode> node = new CefAccessibilityNode();
                auto known = ids->find(id);
                node->id = known != ids->end() ? known->second : (*ids)[id] = next_id();
                node->parent_id = parent;
                const Json& j = *r.json;
                node->role = ValueText(j, "role");
                node->name = ValueText(j, "name");
                node->value = ValueText(j, "value");
                node->description = ValueText(j, "description");
                if (j.contains("backendDOMNodeId") && j["backendDOMNodeId"].is_number_integer()) {
                    node->backend_node_id = j["backendDOMNodeId"].get<int>();
                }
                if (j.contains("properties") && j["properties"].is_array()) {
                    for (const Json& p : j["properties"]) {
                        if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) continue;
                        node->properties[p["name"].get<std::string>()] = ValueText(p, "value");
                    }
                }
                // Filled from the walk, not copied from childIds, so the list holds just the kept
                // nodes, including those lifted out of ignored ones.
                if (parent_node) parent_node->child_ids.push_back(node->id);
                // Must come before the push_back below: the size now is the index the node is
                // about to get.
                tree.by_id[node->id] = tree.nodes.size();
                // The raw pointer stays good while the vector grows, since tree.nodes holds a
                // reference to the node itself.
                self = node.get();
                self_id = node->id;
                tree.nodes.push_back(node);
            }
            // Children follow their parent, so tree.nodes is in depth-first order with the root at
            // the front; GetRootNode and FindNextFocus rely on this.
            for (const std::string& child : r.children) walk(child, self_id, self, depth + 1);
        };
    walk(root_id, -1, nullptr, 0);
    return tree;
}

namespace {

class KitAccessibilityManager : public CefAccessibilityManager {
public:
    explicit KitAccessibilityManager(CefBrowserHostCore* host) : host_(host) {}
    // The manager is reference counted and a client may hold it longer than the host lives. Once
    // detached it sends nothing more: queries read the last snapshot and actions return false.
    void Detach() { host_ = nullptr; }

    CefRefPtr<CefAccessibilityNode> GetRootNode() override
    {
        Refresh();
        return tree_.nodes.empty() ? nullptr : WithBounds(tree_.nodes.front());
    }
    CefRefPtr<CefAccessibilityNode> GetNode(int64_t id) override
    {
        Refresh();
        auto it = tree_.by_id.find(id);
        return it == tree_.by_id.end() ? nullptr : WithBounds(tree_.nodes[it->second]);
    }
    CefRefPtr<CefAccessibilityNode> GetFocusedNode() override
    {
        Refresh();
        for (const auto& node : tree_.nodes) {
            // The root is passed over even when it reports focus, so the result is a focused node
            // inside the page or null.
            if (node->Has("focused") && node != tree_.nodes.front()) return WithBounds(node);
        }
        return nullptr;
    }
    // The accessibility focus and the hovered id are only stored here; nothing is sent to the
    // page. SetFocus is what moves the page's own focus.
    int64_t GetAccessibilityFocusId() override { return accessibility_focus_; }
    void SetAccessibilityFocusId(int64_t id) override { accessibility_focus_ = id; }
    int64_t GetHoveredId() override { return hovered_; }
    void SetHoveredId(int64_t id) override { hovered_ = id; }
    CefRefPtr<CefAccessibilityNode> HitTest(int x, int y) override
    {
        if (!host_) return nullptr;
        devtools::Reply r = host_->Call("DOM.getNodeForLocation", {{"x", x}, {"y", y}});
        if (!r.ok || !r.result.contains("backendNodeId")) return nullptr;
        int backend = r.result.value("backendNodeId", 0);
        Refresh();
        for (const auto& node : tree_.nodes) {
            // The location reply names a DOM node, so the match is by backend id. A hit on a node
            // that the tree left out, such as an ignored one, gives null.
            if (node->backend_node_id == backend) return node;
        }
        return nullptr;
    }
    // Directions 1 to 4 are up, down, left and right and pick the nearest focusable node by
    // centre. Any other value picks the next focusable node in tree order, without wrapping round
    // at the end.
    CefRefPtr<CefAccessibilityNode> FindNextFocus(CefRefPtr<CefAccessibilityNode> from, int direction) override
    {
        if (!from) return nullptr;
        Refresh();
        WithBounds(from);
        double fx = from->bounds.x + from->bounds.width / 2.0, fy = from->bounds.y + from->bounds.height / 2.0;
        CefRefPtr<CefAccessibilityNode> best;
        double best_distance = 0;
        bool after = false;
        for (const auto& node : tree_.nodes) {
            // Compared by id, not by pointer, because from may belong to an earlier snapshot.
            if (node->id == from->id) {
                after = true;
                continue;
            }
            if (!node->Has("focusable")) continue;
            if (direction < 1 || direction > 4) {
                if (after) return WithBounds(node);
                continue;
            }
            WithBounds(node);
            double x = node->bounds.x + node->bounds.width / 2.0, y = node->bounds.y + node->bounds.height / 2.0;
            bool ahead = (direction == 1 && y < fy) || (direction == 2 && y > fy) || (direction == 3 && x < fx) ||
                         (direction == 4 && x > fx);
            if (!ahead) continue;
            double distance = std::hypot(x - fx, y - fy);
            // From centre (50, 50) going down, a node centred at (50, 90) is 40 away and one at
            // (80, 90) is 50 away, so the first wins. On a tie the earlier node in the tree stays.
            if (!best || distance < best_distance) best = node, best_distance = distance;
        }
        return best;
    }
    bool DoDefaultAction(CefRefPtr<CefAccessibilityNode> node) override
    {
        if (!host_ || !node) return false;
        WithBounds(node);
        // The click lands in the middle of the box: bounds of x 10, y 20, width 101 and height 40
        // give (60, 40).
        int x = node->bounds.x + node->bounds.width / 2, y = node->bounds.y + node->bounds.height / 2;
        for (const char* type : {"mousePressed", "mouseReleased"}) {
            host_->Send("Input.dispatchMouseEvent",
                        {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}});
        }
        // The action may change the page, so the next query fetches again even within the 50 ms
        // window.
        dirty_ = true;
        return true;
    }
    bool SetFocus(CefRefPtr<CefAccessibilityNode> node) override
    {
        if (!host_ || !node || node->backend_node_id == 0) return false;
        devtools::Reply r = host_->Call("DOM.focus", {{"backendNodeId", node->backend_node_id}});
        dirty_ = true;
        return r.ok;
    }
    bool HasEventCallback() override { return static_cast<bool>(callback_); }
    void SetEventCallback(EventCallback callback) override { callback_ = std::move(callback); }
    void SendEvent(int64_t id, uint32_t event_type) override
    {
        if (callback_) callback_(id, event_type);
    }
    bool InTree(CefRefPtr<CefAccessibilityNode> ancestor, CefRefPtr<CefAccessibilityNode> node) override
    {
        if (!ancestor || !node) return false;
        int64_t id = node->id;
        // Climbs parent ids from node, which counts as inside itself. The step limit ends the
        // climb if the parent ids form a loop.
        for (size_t steps = 0; steps <= tree_.nodes.size(); ++steps) {
            if (id == ancestor->id) return true;
            auto it = tree_.by_id.find(id);
            if (it == tree_.by_id.end()) return false;
            int64_t parent = tree_.nodes[it->second]->parent_id;
            if (parent == id) return false;
            id = parent;
            if (id == -1 && ancestor->id != -1) return false;
        }
        return false;
    }
    void MarkDirty() { dirty_ = true; }

private:
    void Refresh()
    {
        if (!host_) return;
        auto now = std::chrono::steady_clock::now();
        // The tree of one query is read once; the page may change between queries.
        if (!dirty_ && now - fetched_ < std::chrono::milliseconds(50)) return;
        // On failure the old tree, its time and dirty_ stay as they were, so callers get the last
        // snapshot.
        devtools::Reply r = host_->Call("Accessibility.getFullAXTree");
        if (!r.ok) {
            LOG(ERROR) << "accessibility tree unavailable: " << r.error;
            return;
        }
        tree_ = ParseAxTree(r.result, &ids_, NextId);
        // This is the time before the request, so a reply that took 30 ms is reused for about 20
        // ms more.
        fetched_ = now;
        dirty_ = false;
    }
    // The field's type attribute ("password", ...), from its DOM node.
    void ReadInputType(CefAccessibilityNode* node)
    {
        if (!node->input_type.empty() || (node->role != "textbox" && node->role != "searchbox")) return;
        // Set before asking, so a failed call or a field with no type attribute reads as "text"
        // and is not asked about again in this snapshot.
        node->input_type = "text";
        devtools::Reply r = host_->Call("DOM.describeNode", {{"backendNodeId", node->backend_node_id}});
        if (!r.ok || !r.result.contains("node")) return;
        const Json& attributes = r.result["node"].value("attributes", Json::array());
        if (!attributes.is_array()) return;
        // Attributes come as one flat list of names and values: in ["id", "q", "type", "password"]
        // the match is at index 2 and the value at 3.
        for (size_t i = 0; i + 1 < attributes.size(); i += 2) {
            if (attributes[i] == "type" && attributes[i + 1].is_string()) node->input_type = attributes[i + 1];
        }
    }
    CefRefPtr<CefAccessibilityNode> WithBounds(CefRefPtr<CefAccessibilityNode> node)
    {
        if (!host_ || !node || node->backend_node_id == 0) return node;
        ReadInputType(node.get());
        // Bounds already read are kept for the life of the node object; a new snapshot makes new
        // objects and so reads them afresh.
        if (node->bounds.width > 0) return node;
        devtools::Reply r = host_->Call("DOM.getBoxModel", {{"backendNodeId", node->backend_node_id}});
        if (!r.ok || !r.result.contains("model")) return node;
        const Json& quad = r.result["model"].value("border", Json::array());
        if (!quad.is_array() || quad.size() != 8) return node;
        double xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            if (!quad[2 * i].is_number() || !quad[2 * i + 1].is_number()) return node;
            xs[i] = quad[2 * i].get<double>();
            ys[i] = quad[2 * i + 1].get<double>();
        }
        // The quad is four x, y corners, which a transform may have rotated, so the box is the
        // upright rectangle around them. Width is rounded from the unrounded edges: 10.4 to 50.6
        // gives x 10 and width 40.
        double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
        double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
        node->bounds = CefRect(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                               static_cast<int>(std::lround(right - left)), static_cast<int>(std::lround(bottom - top)));
        return node;
    }

    CefBrowserHostCore* host_;
    AxTree tree_;
    std::map<std::string, int64_t> ids_;
    std::chrono::steady_clock::time_point fetched_;
    bool dirty_ = true;
    int64_t accessibility_focus_ = 0;
    int64_t hovered_ = 0;
    EventCallback callback_;
    IMPLEMENT_REFCOUNTING(KitAccessibilityManager);
};

}  // namespace
}  // namespace cef_kit

void CefBrowserHostCore::SetAccessibilityState(int state)
{
    // Only 1 turns accessibility on; any other state turns it off, and repeating the current state
    // does nothing.
    bool on = state == 1;
    if (on == accessibility_on_) return;
    accessibility_on_ = on;
    if (on) {
        Call("Accessibility.enable");
        Call("DOM.enable");
        accessibility_ = new cef_kit::KitAccessibilityManager(this);
    } else {
        // Detached before the reference is dropped, as a client may still hold the manager.
        if (accessibility_) static_cast<cef_kit::KitAccessibilityManager*>(accessibility_.get())->Detach();
        accessibility_ = nullptr;
        Send("Accessibility.disable");
    }
}

// Cuts the manager off without telling the browser. accessibility_on_ is left alone, and
// GetAccessibilityManager returns null from here on because the pointer is cleared.
void CefBrowserHostCore::DetachAccessibility()
{
    if (accessibility_) static_cast<cef_kit::KitAccessibilityManager*>(accessibility_.get())->Detach();
    accessibility_ = nullptr;
}

CefRefPtr<CefAccessibilityManager> CefBrowserHostCore::GetAccessibilityManager()
{
    return accessibility_on_ && !closed_ ? accessibility_ : nullptr;
}
