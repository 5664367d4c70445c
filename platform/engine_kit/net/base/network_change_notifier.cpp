/*
 * Keeps one current notifier per process and delivers connection type changes on the task runners
 * that observers registered from. Constructing a notifier makes it current and remembers the one
 * before; destroying the current one puts that predecessor back. The static calls look up the
 * current notifier first, so an observer belongs to the notifier that was current when it was
 * added. A change becomes one posted task per entry, and a flag shared between entry and task lets
 * removal cancel notices still queued.
 */
#include "net/base/network_change_notifier.h"

#include <algorithm>

#include "base/logging.h"
#include "base/task.h"

namespace net {
namespace {
// Guards g_notifier only; each notifier's entries have a mutex of their own.
std::mutex g_mutex;
NetworkChangeNotifier* g_notifier = nullptr;
}  // namespace

// One registration. Copies share alive, so clearing it through the list also reaches the tasks
// already posted.
struct NetworkChangeNotifier::Entry {
    ConnectionTypeObserver* observer;
    std::shared_ptr<base::TaskRunner> runner;
    std::shared_ptr<bool> alive;
};

struct NetworkChangeNotifier::Observers {
    std::mutex mutex;
    std::vector<Entry> entries;
};

NetworkChangeNotifier::NetworkChangeNotifier() : observers_(std::make_shared<Observers>())
{
    std::lock_guard<std::mutex> lock(g_mutex);
    previous_ = g_notifier;
    g_notifier = this;
}

NetworkChangeNotifier::~NetworkChangeNotifier()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_notifier == this) g_notifier = previous_;
}

NetworkChangeNotifier* NetworkChangeNotifier::Get()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_notifier;
}

NetworkChangeNotifier::ConnectionType NetworkChangeNotifier::GetConnectionType()
{
    NetworkChangeNotifier* n = Get();
    return n ? n->GetCurrentConnectionType() : CONNECTION_UNKNOWN;
}

void NetworkChangeNotifier::AddConnectionTypeObserver(ConnectionTypeObserver* observer)
{
    NetworkChangeNotifier* n = Get();
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!n || !observer || !runner) {
        LOG(ERROR) << "connection type observer needs a notifier and a task runner";
        return;
    }
    std::lock_guard<std::mutex> lock(n->observers_->mutex);
    n->observers_->entries.push_back({observer, runner, std::make_shared<bool>(true)});
}

void NetworkChangeNotifier::RemoveConnectionTypeObserver(ConnectionTypeObserver* observer)
{
    NetworkChangeNotifier* n = Get();
    if (!n) return;
    std::lock_guard<std::mutex> lock(n->observers_->mutex);
    auto& entries = n->observers_->entries;
    // The scan goes on after a match: an observer added twice has two entries, and both are
    // cancelled and erased.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->observer == observer) {
            *it->alive = false;
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void NetworkChangeNotifier::NotifyConnectionTypeChanged(ConnectionType type)
{
    NetworkChangeNotifier* n = Get();
    if (!n) return;
    // Work on a copy so that the list mutex is not held while tasks are posted.
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(n->observers_->mutex);
        entries = n->observers_->entries;
    }
    for (const Entry& e : entries) {
        ConnectionTypeObserver* observer = e.observer;
        std::shared_ptr<bool> alive = e.alive;
        // Removal happens on the observer's own sequence, so the flag read
        // there is never stale.
        e.runner->PostTask([observer, alive, type] {
            if (*alive) observer->OnConnectionTypeChanged(type);
        });
    }
}

}  // namespace net
