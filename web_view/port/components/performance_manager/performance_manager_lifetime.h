// The engine's objects in the browser process's performance-manager graph,
// for one run of the engine: passed to the graph after start-up, taken back
// after the kit's teardown at shutdown.
#ifndef MIVO_PORT_PERFORMANCE_MANAGER_LIFETIME_H
#define MIVO_PORT_PERFORMANCE_MANAGER_LIFETIME_H

namespace MIVO {
namespace Pexa {

class BackgroundTaskPolicy;

class PerformanceManagerLifetime {
public:
    PerformanceManagerLifetime();
    // Waits until the graph gave the policy back and destroyed it.
    ~PerformanceManagerLifetime();
    PerformanceManagerLifetime(const PerformanceManagerLifetime&) = delete;
    PerformanceManagerLifetime& operator=(const PerformanceManagerLifetime&) = delete;

private:
    BackgroundTaskPolicy* policy_;  // owned by the graph
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PORT_PERFORMANCE_MANAGER_LIFETIME_H
