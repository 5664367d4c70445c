/*
 * Runs the performance graph on one thread that takes tasks from a queue in posting order. Page
 * reports from any thread become tasks that change pages_ and tell the observers, so the page,
 * object and observer lists need no lock; lock_ covers only the queue, the stop flag and the id
 * counter. Destruction posts a last cleanup task, sets the stop flag and joins the thread once the
 * queue is drained.
 */
#include "performance_manager/graph.h"

#include <algorithm>

namespace performance_manager {

Graph::Graph() : thread_([this] { Run(); }) {}

Graph::~Graph()
{
    // Cleanup is posted, not done here, so it follows the tasks already queued and touches owned_
    // and pages_ on their own thread.
    PostTask([](Graph* graph) {
        // Objects go in reverse order of passing. The returned pointer is dropped, which destroys
        // the object after its OnTakenFromGraph. Testing owned_ afresh each round also covers
        // objects that a callback takes or passes.
        while (!graph->owned_.empty()) {
            GraphOwned* object = graph->owned_.back().get();
            graph->TakeFromGraph(object);
        }
        graph->pages_.clear();
    });
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

Graph& Graph::Get()
{
    // Never deleted, so the destructor and its join don't run at process exit.
    static auto* graph = new Graph();
    return *graph;
}

void Graph::Run()
{
    for (;;) {
        std::function<void(Graph*)> task;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
            // The stop flag alone does not end the loop: queued tasks run first, the destructor's
            // cleanup among them.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs with lock_ released, so a task can itself call PostTask or AddPage without
        // deadlock.
        task(this);
    }
}

void Graph::PostTask(std::function<void(Graph*)> task)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void Graph::Flush()
{
    std::mutex done_lock;
    std::condition_variable done_signal;
    bool done = false;
    // The task can refer to these locals because Flush does not return before it has run.
    // Notifying under done_lock keeps the waiter from leaving, and destroying the signal, during
    // notify_all. On the graph's own thread this would wait for itself.
    PostTask([&](Graph*) {
        std::lock_guard<std::mutex> guard(done_lock);
        done = true;
        done_signal.notify_all();
    });
    std::unique_lock<std::mutex> guard(done_lock);
    done_signal.wait(guard, [&] { return done; });
}

void Graph::PassToGraph(std::unique_ptr<GraphOwned> object)
{
    GraphOwned* raw = object.get();
    // Stored before the callback, so OnPassedToGraph already finds the object owned; raw is needed
    // because the move empties object.
    owned_.push_back(std::move(object));
    raw->OnPassedToGraph(this);
}

std::unique_ptr<GraphOwned> Graph::TakeFromGraph(GraphOwned* object)
{
    auto it = std::find_if(owned_.begin(), owned_.end(),
                           [object](const std::unique_ptr<GraphOwned>& o) { return o.get() == object; });
    if (it == owned_.end()) return nullptr;
    std::unique_ptr<GraphOwned> taken = std::move(*it);
    // Erased before the callback, so no iterator into owned_ is in use if OnTakenFromGraph changes
    // the list.
    owned_.erase(it);
    taken->OnTakenFromGraph(this);
    return taken;
}

void Graph::RegisterObject(GraphOwned* object)
{
    if (!IsRegistered(object)) registered_.push_back(object);
}

void Graph::UnregisterObject(GraphOwned* object)
{
    registered_.erase(std::remove(registered_.begin(), registered_.end(), object), registered_.end());
}

bool Graph::IsRegistered(GraphOwned* object) const
{
    return std::find(registered_.begin(), registered_.end(), object) != registered_.end();
}

void Graph::AddPageNodeObserver(PageNodeObserver* observer)
{
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void Graph::RemovePageNodeObserver(PageNodeObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

int64_t Graph::AddPage()
{
    // The id is drawn on the caller's thread so it can be returned before the node exists. Later
    // reports with it queue behind this add and find the page.
    int64_t id;
    {
        std::lock_guard<std::mutex> guard(lock_);
        id = next_id_++;
    }
    PostTask([id](Graph* graph) {
        auto node = std::make_unique<PageNode>();
        node->id_ = id;
        const PageNode* raw = node.get();
        graph->pages_[id] = std::move(node);
        // Observers() returns a copy, so a callback may add or remove observers without upsetting
        // the loop.
        for (PageNodeObserver* observer : graph->Observers()) observer->OnPageNodeAdded(raw);
    });
    return id;
}

void Graph::RemovePage(int64_t id)
{
    PostTask([id](Graph* graph) {
        auto it = graph->pages_.find(id);
        if (it == graph->pages_.end()) return;
        // Observers are told before the erase, while the node can still be read.
        for (PageNodeObserver* observer : graph->Observers()) observer->OnBeforePageNodeRemoved(it->second.get());
        graph->pages_.erase(it);
    });
}

void Graph::Change(int64_t id, bool PageNode::*field, bool value, void (PageNodeObserver::*notify)(const PageNode*))
{
    PostTask([id, field, value, notify](Graph* graph) {
        auto it = graph->pages_.find(id);
        // An unchanged value is dropped without notice: a new page starts visible, so
        // SetVisible(id, true) on it reaches no observer, while SetVisible(id, false) does.
        if (it == graph->pages_.end() || (*it->second).*field == value) return;
        (*it->second).*field = value;
        for (PageNodeObserver* observer : graph->Observers()) (observer->*notify)(it->second.get());
    });
}

void Graph::SetVisible(int64_t id, bool visible)
{
    Change(id, &PageNode::visible_, visible, &PageNodeObserver::OnIsVisibleChanged);
}

void Graph::SetAudible(int64_t id, bool audible)
{
    Change(id, &PageNode::audible_, audible, &PageNodeObserver::OnIsAudibleChanged);
}

void Graph::SetMediaPlaying(int64_t id, bool playing)
{
    Change(id, &PageNode::media_playing_, playing, &PageNodeObserver::OnIsMediaPlayingChanged);
}

}  // namespace performance_manager
