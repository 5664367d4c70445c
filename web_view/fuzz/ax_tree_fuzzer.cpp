// Accessibility trees as the protocol gives them into the kit's tree: every
// kept node's parent and children are in the tree, ids stay stable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/ax_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    devtools::Json reply = devtools::Json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    std::map<std::string, int64_t> ids;
    int64_t next = 1;
    cef_kit::AxTree tree = cef_kit::ParseAxTree(reply, &ids, [&] { return next++; });
    if (tree.nodes.size() > cef_kit::kMaxAxNodes || tree.nodes.size() != tree.by_id.size()) std::abort();
    for (const auto& node : tree.nodes) {
        if (node != tree.nodes.front() && !tree.by_id.count(node->parent_id)) std::abort();
        for (int64_t child : node->child_ids) {
            if (!tree.by_id.count(child) || tree.nodes[tree.by_id[child]]->parent_id != node->id) std::abort();
        }
    }
    // A second read gives the same ids.
    cef_kit::AxTree again = cef_kit::ParseAxTree(reply, &ids, [&] { return next++; });
    if (again.nodes.size() != tree.nodes.size()) std::abort();
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (again.nodes[i]->id != tree.nodes[i]->id) std::abort();
    }
    return 0;
}
