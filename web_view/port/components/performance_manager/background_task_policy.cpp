/*
 * Counts visible, media-playing and audible pages from the graph's page events and turns the
 * counts into one request for background running. Each page event adjusts its counter and then
 * calls Update, which compares the wanted state with bg_running_ and calls the platform adapter
 * only when they differ. The counters have no lock, so all events must arrive on the graph's
 * sequence.
 */
#include "port/components/performance_manager/background_task_policy.h"

#include <memory>
#include <string>

#include "base/logging.h"
#include "service_adapters.h"

namespace MIVO {
namespace Pexa {
namespace {

const std::string& Prefix()
{
    static const std::string* prefix = new std::string("[BGTASKPOLICY]");
    return *prefix;
}

// Stops at zero, so a surplus "down" cannot make a counter negative. Update tests the visible
// count for exactly 0, and a negative count would block background running.
void Step(int32_t& count, bool up)
{
    if (up) {
        ++count;
    } else if (count > 0) {
        --count;
    }
}

const char* Text(bool value) { return value ? "true" : "false"; }

}  // namespace

void BackgroundTaskPolicy::Create(performance_manager::Graph* graph)
{
    // The graph becomes the owner. With a null graph no policy is built.
    if (graph) graph->PassToGraph(std::make_unique<BackgroundTaskPolicy>());
}

void BackgroundTaskPolicy::OnPassedToGraph(performance_manager::Graph* graph)
{
    LOG(INFO) << Prefix() << " OnPassedToGraph";
    if (!graph) {
        LOG(ERROR) << Prefix() << " graph is null";
        return;
    }
    graph->RegisterObject(this);
    // Page events reach the policy only from here on, so the counters start with pages reported
    // after this call.
    graph->AddPageNodeObserver(this);
}

void BackgroundTaskPolicy::OnTakenFromGraph(performance_manager::Graph* graph)
{
    if (!graph) {
        LOG(ERROR) << Prefix() << " graph is null";
        return;
    }
    // Undoes OnPassedToGraph in reverse order: the page events end first, then the object
    // registration.
    graph->RemovePageNodeObserver(this);
    graph->UnregisterObject(this);
}

void BackgroundTaskPolicy::OnPageNodeAdded(const performance_manager::PageNode* page_node)
{
    if (!page_node) {
        LOG(ERROR) << Prefix() << " page_node is null";
        return;
    }
    LOG(INFO) << Prefix() << " OnPageNodeAdded";
    ++visible_page_num_;
    Update();
}

void BackgroundTaskPolicy::OnBeforePageNodeRemoved(const performance_manager::PageNode* page_node)
{
    if (!page_node) {
        LOG(ERROR) << Prefix() << " page_node is null";
        return;
    }
    LOG(INFO) << Prefix() << " OnBeforePageNodeRemoved";
    // The node can still be asked for its state here, before its removal. Only states that hold
    // now are subtracted: a hidden page playing audible media lowers the media and audible counts
    // and leaves the visible count alone.
    if (page_node->IsVisible()) Step(visible_page_num_, false);
    if (page_node->IsMediaPlaying()) Step(media_playing_num_, false);
    if (page_node->IsAudible()) Step(audio_state_num_, false);
    Update();
}

void BackgroundTaskPolicy::OnIsVisibleChanged(const performance_manager::PageNode* page_node)
{
    if (!page_node) {
        LOG(ERROR) << Prefix() << " page_node is null";
        return;
    }
    // The node already holds its new state, so its value gives the direction of the step; the
    // media and audible handlers work the same way.
    Step(visible_page_num_, page_node->IsVisible());
    LOG(INFO) << Prefix() << " OnIsVisibleChanged " << Text(page_node->IsVisible())
              << ", visible_page_num: " << visible_page_num_;
    Update();
}

void BackgroundTaskPolicy::OnIsMediaPlayingChanged(const performance_manager::PageNode* page_node)
{
    if (!page_node) {
        LOG(ERROR) << Prefix() << " page_node is null";
        return;
    }
    Step(media_playing_num_, page_node->IsMediaPlaying());
    LOG(INFO) << Prefix() << " OnIsMediaPlayingChanged " << Text(page_node->IsMediaPlaying())
              << ", media_playing_num: " << media_playing_num_;
    Update();
}

void BackgroundTaskPolicy::OnIsAudibleChanged(const performance_manager::PageNode* page_node)
{
    if (!page_node) {
        LOG(ERROR) << Prefix() << " page_node is null";
        return;
    }
    Step(audio_state_num_, page_node->IsAudible());
    LOG(INFO) << Prefix() << " OnIsAudibleChanged " << Text(page_node->IsAudible())
              << ", audio_state_num: " << audio_state_num_;
    Update();
}

void BackgroundTaskPolicy::Update()
{
    // Either kind of playback is enough. A visible page playing media (1 visible, 1 playing) needs
    // nothing; once hidden (0 visible, 1 playing) the request to start goes out, and showing it
    // again sends the request to stop.
    bool wanted = visible_page_num_ == 0 && (media_playing_num_ > 0 || audio_state_num_ > 0);
    if (wanted == bg_running_) {
        LOG(INFO) << Prefix() << " no change";
        return;
    }
    // The two states differ at this point, so the opposite of bg_running_ is the wanted state.
    bool start = !bg_running_;
    bool ok = BackgroundTaskAdapter::RequestBackgroundRunning(start, BackgroundModeAdapter::AUDIO_PLAYBACK);
    bg_running_ = start;
    if (ok) {
        LOG(INFO) << Prefix() << " request bg task success, reason: " << (start ? 0 : 1);
    } else {
        LOG(ERROR) << Prefix() << " request bg task failed";
    }
}

}  // namespace Pexa
}  // namespace MIVO
