// The page's accessibility tree (the browser's, read over the protocol) with
// the kit's accessibility-focus and hover ids, for a platform accessibility
// service. UI thread.
#ifndef CEF_INCLUDE_CEF_ACCESSIBILITY_MANAGER_H_
#define CEF_INCLUDE_CEF_ACCESSIBILITY_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_types.h"

class CefAccessibilityNode : public CefBaseRefCounted {
public:
    int64_t id = -1;
    int64_t parent_id = -1;  // -1 for the root
    std::vector<int64_t> child_ids;
    std::string role;         // "button", "textbox", "RootWebArea", ...
    std::string name;         // the node's text
    std::string value;        // a field's value
    std::string description;
    std::string input_type;   // "text", "password", ... for fields
    std::map<std::string, std::string> properties;  // "focusable" -> "true", "checked" -> "true", ...
    int backend_node_id = 0;  // the DOM node, 0 when none
    CefRect bounds;           // device-independent pixels of the page
    bool Has(const std::string& property) const
    {
        auto it = properties.find(property);
        return it != properties.end() && it->second != "false" && it->second != "";
    }
    IMPLEMENT_REFCOUNTING(CefAccessibilityNode);
};

class CefAccessibilityManager : public CefBaseRefCounted {
public:
    using EventCallback = std::function<void(int64_t accessibility_id, uint32_t event_type)>;
    virtual CefRefPtr<CefAccessibilityNode> GetRootNode() = 0;
    // A node by its id; null when none has it.
    virtual CefRefPtr<CefAccessibilityNode> GetNode(int64_t id) = 0;
    // The node with the page's input focus, null when none.
    virtual CefRefPtr<CefAccessibilityNode> GetFocusedNode() = 0;
    virtual int64_t GetAccessibilityFocusId() = 0;
    virtual void SetAccessibilityFocusId(int64_t id) = 0;
    virtual int64_t GetHoveredId() = 0;
    virtual void SetHoveredId(int64_t id) = 0;
    // The node a hover at (x, y) (device-independent pixels) is over.
    virtual CefRefPtr<CefAccessibilityNode> HitTest(int x, int y) = 0;
    // The nearest focusable node from node in a direction: 1 up, 2 down,
    // 3 left, 4 right by geometry; any other value the next in tree order.
    virtual CefRefPtr<CefAccessibilityNode> FindNextFocus(CefRefPtr<CefAccessibilityNode> node, int direction) = 0;
    // A click at the node's centre.
    virtual bool DoDefaultAction(CefRefPtr<CefAccessibilityNode> node) = 0;
    // DOM focus on the node.
    virtual bool SetFocus(CefRefPtr<CefAccessibilityNode> node) = 0;
    virtual bool HasEventCallback() = 0;
    virtual void SetEventCallback(EventCallback callback) = 0;
    virtual void SendEvent(int64_t id, uint32_t event_type) = 0;
    // Whether node lies in the tree under ancestor (itself included).
    virtual bool InTree(CefRefPtr<CefAccessibilityNode> ancestor, CefRefPtr<CefAccessibilityNode> node) = 0;
};

namespace cef_kit {
// The process-wide generator of accessibility ids; only the first is kept.
// Without one every id is -1.
void SetAccessibilityIdGenerator(std::function<int64_t()> generator);
bool HasAccessibilityIdGenerator();
}  // namespace cef_kit

#endif
