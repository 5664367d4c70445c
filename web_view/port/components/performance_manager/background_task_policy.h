// Keeps the application allowed to run in the background while a page
// plays media or sound and no page is visible. Owned by the browser
// process's performance-manager graph; runs on its sequence.
#ifndef MIVO_PORT_BACKGROUND_TASK_POLICY_H
#define MIVO_PORT_BACKGROUND_TASK_POLICY_H

#include <cstdint>

#include "performance_manager/graph.h"

namespace MIVO {
namespace Pexa {

class BackgroundTaskPolicy : public performance_manager::GraphOwned, public performance_manager::PageNodeObserver {
public:
    BackgroundTaskPolicy() = default;
    BackgroundTaskPolicy(const BackgroundTaskPolicy&) = delete;
    BackgroundTaskPolicy& operator=(const BackgroundTaskPolicy&) = delete;

    // Builds a policy and passes it to the graph (on the graph's sequence).
    static void Create(performance_manager::Graph* graph);

    void OnPassedToGraph(performance_manager::Graph* graph) override;
    void OnTakenFromGraph(performance_manager::Graph* graph) override;
    void OnPageNodeAdded(const performance_manager::PageNode* page_node) override;
    // A page that goes takes its share of the counters with it.
    void OnBeforePageNodeRemoved(const performance_manager::PageNode* page_node) override;
    void OnIsVisibleChanged(const performance_manager::PageNode* page_node) override;
    void OnIsMediaPlayingChanged(const performance_manager::PageNode* page_node) override;
    void OnIsAudibleChanged(const performance_manager::PageNode* page_node) override;

    bool IsBackgroundRunning() const { return bg_running_; }
    int32_t VisiblePageCount() const { return visible_page_num_; }
    int32_t MediaPlayingCount() const { return media_playing_num_; }
    int32_t AudibleCount() const { return audio_state_num_; }

private:
    void Update();

    bool bg_running_ = false;
    int32_t visible_page_num_ = 0;
    int32_t media_playing_num_ = 0;
    int32_t audio_state_num_ = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
