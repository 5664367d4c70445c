// Cycle check against a reference search (Floyd-Warshall reachability) on
// graphs of up to 16 labels built from the input bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/graph_check.h"

// Applies each byte pair both to a GraphCheckCyclic and to an adjacency matrix, then computes the
// matrix's transitive closure and aborts if the two disagree about a cycle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    constexpr int N = 16;
    bool isVertex[N] = {};
    bool edge[N][N] = {};
    qrun::GraphCheckCyclic g;
    for (size_t i = 0; i + 1 < size; i += 2) {
        // The top two bits pick the operation and 1 and 2 both add an edge: 0x45 0x07 adds 5 to 7,
        // while 0xC3 drops the edges leaving 3.
        int op = data[i] >> 6;
        int a = data[i] & 15;
        int b = data[i + 1] & 15;
        if (op == 0) {
            g.AddVetexByLabel(a);
            isVertex[a] = true;
        } else if (op == 3) {
            g.RemoveEdgeByLabel(a);
            for (int k = 0; k < N; ++k) {
                edge[a][k] = false;
            }
        } else {
            g.AddEdgeByLabel(a, b);
            // An edge counts only if its source was added as a vertex before; the target need not
            // be.
            if (isVertex[a]) {
                edge[a][b] = true;
            }
        }
    }
    bool reach[N][N];
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            reach[i][j] = edge[i][j];
        }
    }
    for (int k = 0; k < N; ++k) {
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                reach[i][j] = reach[i][j] || (reach[i][k] && reach[k][j]);
            }
        }
    }
    bool cyclic = false;
    for (int i = 0; i < N; ++i) {
        // The diagonal starts from real edges, so a self-loop is a cycle too.
        cyclic = cyclic || reach[i][i];
    }
    if (g.IsCyclic() != cyclic) {
        abort();
    }
    return 0;
}
