/*
 * Ties one BackgroundTaskPolicy to the lifetime of this object by posting its handover and its
 * return to the graph as tasks.
 */
#include "port/components/performance_manager/performance_manager_lifetime.h"

#include <memory>

#include "performance_manager/graph.h"
#include "port/components/performance_manager/background_task_policy.h"

namespace MIVO {
namespace Pexa {

PerformanceManagerLifetime::PerformanceManagerLifetime()
{
    // A lambda holding the unique_ptr itself could not be copied; the shared_ptr around it makes
    // the task copyable while the policy keeps a single owner.
    auto policy = std::make_shared<std::unique_ptr<BackgroundTaskPolicy>>(std::make_unique<BackgroundTaskPolicy>());
    // Taken before the task can move the policy out; the address stays the same after the move.
    policy_ = policy->get();
    performance_manager::Graph::Get().PostTask(
        [policy](performance_manager::Graph* graph) { graph->PassToGraph(std::move(*policy)); });
}

PerformanceManagerLifetime::~PerformanceManagerLifetime()
{
    performance_manager::Graph& graph = performance_manager::Graph::Get();
    graph.PostTask([policy = policy_](performance_manager::Graph* g) { g->TakeFromGraph(policy); });
    // Without this wait the destructor could return while the removal is still queued.
    graph.Flush();
}

}  // namespace Pexa
}  // namespace MIVO
