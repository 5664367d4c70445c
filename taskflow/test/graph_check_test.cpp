// Cycle check over labelled edges.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "util/graph_check.h"

namespace {

using Edges = std::vector<std::pair<uint64_t, uint64_t>>;

// Builds a separate graph for each row and checks both counts beside the verdict, so a row also
// pins down which vertices and edges were accepted.
TEST(GraphCheckCyclicTest, Cases)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> vertices;
        Edges edges;
        bool cyclic;
    } cases[] = {
        {"empty", {}, {}, false},
        {"no edges", {1, 2, 3}, {}, false},
        {"self edge", {7}, {{7, 7}}, true},
        {"triangle", {1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}, true},
        {"triangle other order", {3, 1, 2}, {{3, 1}, {2, 3}, {1, 2}}, true},
        {"diamond", {1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, false},
        {"edge to a non-vertex", {1}, {{1, 9}}, false},
        {"cycle reached late", {1, 2, 3, 4}, {{1, 2}, {3, 4}, {4, 3}}, true},
        {"duplicate edge", {1, 2}, {{1, 2}, {1, 2}}, false},
    };
    for (const Case& c : cases) {
        qrun::GraphCheckCyclic g;
        for (uint64_t v : c.vertices) {
            g.AddVetexByLabel(v);
        }
        for (const auto& e : c.edges) {
            g.AddEdgeByLabel(e.first, e.second);
        }
        EXPECT_EQ(g.IsCyclic(), c.cyclic) << c.name;
        // An edge creates no vertex: with vertex 1 and the edge 1 to 9 the count stays 1. Labels
        // within a row must be distinct, since a repeated one is not added again.
        EXPECT_EQ(g.VertexNum(), c.vertices.size()) << c.name;
        // Parallel edges count separately, so 1 to 2 given twice yields 2.
        EXPECT_EQ(g.EdgeNum(), c.edges.size()) << c.name;
    }
}

TEST(GraphCheckCyclicTest, EditsAndLongChains)
{
    qrun::GraphCheckCyclic g;
    for (uint64_t v = 1; v <= 3; ++v) {
        g.AddVetexByLabel(v);
    }
    g.AddEdgeByLabel(1, 2);
    g.AddEdgeByLabel(2, 3);
    g.AddEdgeByLabel(3, 1);
    g.AddEdgeByLabel(42, 1);  // unknown source: ignored
    g.AddVetexByLabel(1);     // present: unchanged
    EXPECT_EQ(g.EdgeNum(), 3u);
    EXPECT_TRUE(g.IsCyclic());
    // Removes the edges that leave label 3, not those that enter it: 3 to 1 goes, 2 to 3 stays,
    // and the count falls from 3 to 2.
    g.RemoveEdgeByLabel(3);
    g.RemoveEdgeByLabel(99);
    EXPECT_EQ(g.EdgeNum(), 2u);
    EXPECT_FALSE(g.IsCyclic());

    // A chain deeper than any thread stack would allow a recursive walk.
    qrun::GraphCheckCyclic chain;
    constexpr uint64_t N = 200000;
    for (uint64_t v = 0; v < N; ++v) {
        chain.AddVetexByLabel(v);
        // The target vertex v + 1 does not exist yet; only the source has to. The last edge points
        // at 200000, which never becomes a vertex.
        chain.AddEdgeByLabel(v, v + 1);
    }
    EXPECT_FALSE(chain.IsCyclic());
    chain.AddEdgeByLabel(N - 1, 0);
    EXPECT_TRUE(chain.IsCyclic());
}

}  // namespace
