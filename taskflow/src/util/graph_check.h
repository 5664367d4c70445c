// Cycle check over labelled dependence edges, for outside callers.
#ifndef QRUN_UTIL_GRAPH_CHECK_H
#define QRUN_UTIL_GRAPH_CHECK_H

#include <cstdint>
#include <list>
#include <map>

namespace qrun {

// visited stays set once the search reaches the vertex; inStack holds only while the vertex is on
// the path being followed.
struct VertexStatus {
    bool visited = false;
    bool inStack = false;
};

class __attribute__((visibility("default"))) GraphCheckCyclic {
public:
    void AddVetexByLabel(uint64_t label);
    void AddEdgeByLabel(uint64_t from, uint64_t to);
    void RemoveEdgeByLabel(uint64_t label);
    uint32_t VertexNum() const;
    uint32_t EdgeNum() const;
    bool IsCyclic() const;

private:
    bool IsCyclicDfs(uint64_t label, std::map<uint64_t, VertexStatus>& status) const;
    // Successors stay in insertion order, duplicates included; a target need not be a key itself.
    std::map<uint64_t, std::list<uint64_t>> successors;
};

}  // namespace qrun

#endif
