// The protocol's accessibility tree (Accessibility.getFullAXTree) as the
// kit's nodes: ignored nodes leave the tree, their children join the
// nearest kept ancestor; ids come from the generator, kept per protocol id.
#ifndef CEF_KIT_AX_TREE_H_
#define CEF_KIT_AX_TREE_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devtools/message.h"
#include "include/cef_accessibility_manager.h"

namespace cef_kit {

// Trees larger than this are cut (the rest is left out).
constexpr size_t kMaxAxNodes = 20000;

struct AxTree {
    std::vector<CefRefPtr<CefAccessibilityNode>> nodes;  // the root first; empty when malformed
    std::map<int64_t, size_t> by_id;
};

// ids: protocol node id -> kit id, kept between reads; next_id makes new ones.
AxTree ParseAxTree(const devtools::Json& reply, std::map<std::string, int64_t>* ids,
                   const std::function<int64_t()>& next_id);

}  // namespace cef_kit

#endif
