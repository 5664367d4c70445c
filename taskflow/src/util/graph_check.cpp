/*
 * Keeps a directed graph as a map from each label to the list of its successors and searches it
 * depth first for a cycle. A vertex has to be added before edges leaving it, as edges from an
 * unknown label are dropped. The search keeps its marks in a map local to each query, so a query
 * leaves the graph unchanged. No lock is taken, so callers sharing a graph must serialise changes
 * with other use.
 */
#include "util/graph_check.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace qrun {

// Adding a known label again keeps its existing edges.
void GraphCheckCyclic::AddVetexByLabel(uint64_t label)
{
    successors.emplace(label, std::list<uint64_t>());
}

// The target is not checked and duplicates are kept, each counting in EdgeNum.
void GraphCheckCyclic::AddEdgeByLabel(uint64_t from, uint64_t to)
{
    auto it = successors.find(from);
    if (it != successors.end()) {
        it->second.push_back(to);
    }
}

// Clears only the edges leaving label; edges into it and the vertex itself remain.
void GraphCheckCyclic::RemoveEdgeByLabel(uint64_t label)
{
    auto it = successors.find(label);
    if (it != successors.end()) {
        it->second.clear();
    }
}

uint32_t GraphCheckCyclic::VertexNum() const
{
    return static_cast<uint32_t>(successors.size());
}

uint32_t GraphCheckCyclic::EdgeNum() const
{
    size_t n = 0;
    for (const auto& v : successors) {
        n += v.second.size();
    }
    return static_cast<uint32_t>(n);
}

bool GraphCheckCyclic::IsCyclic() const
{
    std::map<uint64_t, VertexStatus> status;
    for (const auto& v : successors) {
        status[v.first];
    }
    for (const auto& v : successors) {
        if (!status[v.first].visited && IsCyclicDfs(v.first, status)) {
            return true;
        }
    }
    return false;
}

// A cycle is an edge to a vertex still on the current path. With 1->2, 1->3 and 2->3, vertex 3 is
// finished when 1 reaches it again, so there is none; adding 3->1 meets 1 in the stack and returns
// true.
bool GraphCheckCyclic::IsCyclicDfs(uint64_t label, std::map<uint64_t, VertexStatus>& status) const
{
    // An explicit stack of (vertex, next successor) keeps long chains from
    // exhausting the caller's stack; the visiting order is the recursive one.
    static const std::list<uint64_t> none;
    if (status[label].visited) {
        return false;
    }
    using Frame = std::pair<uint64_t, std::list<uint64_t>::const_iterator>;
    std::vector<Frame> stack;
    auto succOf = [this](uint64_t v) -> const std::list<uint64_t>& {
        auto it = successors.find(v);
        // A target never added as a vertex has no entry and counts as having no successors.
        return it == successors.end() ? none : it->second;
    };
    status[label].visited = true;
    status[label].inStack = true;
    stack.emplace_back(label, succOf(label).begin());
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::list<uint64_t>& succ = succOf(top.first);
        if (top.second == succ.end()) {
            status[top.first].inStack = false;
            stack.pop_back();
            continue;
        }
        uint64_t w = *top.second;
        // Advanced before the push below, which may reallocate the stack and leave top dangling.
        ++top.second;
        VertexStatus& ws = status[w];
        if (ws.inStack) {
            return true;
        }
        if (!ws.visited) {
            ws.visited = true;
            ws.inStack = true;
            stack.emplace_back(w, succOf(w).begin());
        }
    }
    return false;
}

}  // namespace qrun
