// The performance-manager graph of the browser process: its page nodes
// (visible, audible, playing media) and the objects and observers it owns.
// Everything runs on the graph's one sequence, a thread of its own; page
// changes may be reported from any thread and are posted there in order.
#ifndef PERFORMANCE_MANAGER_GRAPH_H_
#define PERFORMANCE_MANAGER_GRAPH_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace performance_manager {

class Graph;

class PageNode {
public:
    int64_t id() const { return id_; }
    bool IsVisible() const { return visible_; }
    bool IsAudible() const { return audible_; }
    bool IsMediaPlaying() const { return media_playing_; }

private:
    friend class Graph;
    int64_t id_ = 0;
    bool visible_ = true;
    bool audible_ = false;
    bool media_playing_ = false;
};

// Notifications on the graph's sequence; the node is valid for the call.
class PageNodeObserver {
public:
    virtual ~PageNodeObserver() = default;
    virtual void OnPageNodeAdded(const PageNode* page_node) { (void)page_node; }
    virtual void OnBeforePageNodeRemoved(const PageNode* page_node) { (void)page_node; }
    virtual void OnIsVisibleChanged(const PageNode* page_node) { (void)page_node; }
    virtual void OnIsAudibleChanged(const PageNode* page_node) { (void)page_node; }
    virtual void OnIsMediaPlayingChanged(const PageNode* page_node) { (void)page_node; }
};

// An object the graph owns from PassToGraph until TakeFromGraph or the
// graph's end.
class GraphOwned {
public:
    virtual ~GraphOwned() = default;
    virtual void OnPassedToGraph(Graph* graph) = 0;
    virtual void OnTakenFromGraph(Graph* graph) = 0;
};

class Graph {
public:
    Graph();
    // Takes back every owned object, then stops the sequence.
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // The browser process's graph, made on first use.
    static Graph& Get();

    // Runs task on the graph's sequence (any thread).
    void PostTask(std::function<void(Graph*)> task);
    // Waits until every task posted before the call ran (not on the sequence).
    void Flush();
    bool OnGraphSequence() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Sequence only.
    void PassToGraph(std::unique_ptr<GraphOwned> object);
    std::unique_ptr<GraphOwned> TakeFromGraph(GraphOwned* object);
    void RegisterObject(GraphOwned* object);
    void UnregisterObject(GraphOwned* object);
    bool IsRegistered(GraphOwned* object) const;
    void AddPageNodeObserver(PageNodeObserver* observer);
    void RemovePageNodeObserver(PageNodeObserver* observer);
    size_t PageCount() const { return pages_.size(); }

    // Page reports, any thread; a page id unknown to the graph is ignored.
    int64_t AddPage();
    void RemovePage(int64_t id);
    void SetVisible(int64_t id, bool visible);
    void SetAudible(int64_t id, bool audible);
    void SetMediaPlaying(int64_t id, bool playing);

private:
    void Run();
    void Change(int64_t id, bool PageNode::*field, bool value, void (PageNodeObserver::*notify)(const PageNode*));
    std::vector<PageNodeObserver*> Observers() const { return observers_; }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void(Graph*)>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
    int64_t next_id_ = 1;  // under lock_

    // Sequence state.
    std::vector<std::unique_ptr<GraphOwned>> owned_;
    std::vector<GraphOwned*> registered_;
    std::vector<PageNodeObserver*> observers_;
    std::map<int64_t, std::unique_ptr<PageNode>> pages_;
};

}  // namespace performance_manager

#endif
