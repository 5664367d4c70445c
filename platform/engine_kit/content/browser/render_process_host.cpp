/*
 * Keeps a process-wide table of renderer hosts and carries messages between each renderer and the
 * filters added to its host. Incoming messages are offered to filters by message class, and
 * outgoing ones go through a sender the host shares with its filters. When the renderer exits or
 * the host is destroyed, the filters are let go and lose that sender. g_lock guards the table and
 * the settings, while mutex_ guards one host's filter list; callbacks run with neither held.
 */
#include "content/browser/render_process_host.h"

#include <algorithm>
#include <mutex>

#include "content/browser/browser_thread.h"

namespace content {

namespace {

// The kit's default ceiling on renderer processes.
constexpr size_t kDefaultMaxRendererProcessCount = 82;

std::mutex g_lock;
std::vector<RenderProcessHost*>& Table()
{
    // Allocated once and never freed, so a host destroyed during static teardown still finds its
    // table.
    static std::vector<RenderProcessHost*>* hosts = new std::vector<RenderProcessHost*>;
    return *hosts;
}
size_t g_max_count = 0;
bool g_in_process = false;
RenderProcessHost::ClientDecision& Client()
{
    static RenderProcessHost::ClientDecision* decision = new RenderProcessHost::ClientDecision;
    return *decision;
}

}  // namespace

BrowserMessageFilter::BrowserMessageFilter(std::vector<uint32_t> message_classes)
    : message_classes_(std::move(message_classes))
{
}

bool BrowserMessageFilter::Send(IPC::Message message)
{
    std::function<bool(IPC::Message)> sender;
    {
        std::lock_guard<std::mutex> lock(sender_mutex_);
        // The copy lets the sender run unlocked, so DropFilters need not wait for a send in
        // progress.
        sender = sender_;
    }
    return sender && sender(std::move(message));
}

bool BrowserMessageFilter::Release() const
{
    if (!count_.Release()) return false;
    const BrowserMessageFilter* self = this;
    // The count is already zero, so the task takes a bare pointer; a counted reference would
    // release the filter a second time. When the task cannot be posted, the filter is deleted on
    // the current thread.
    if (CurrentlyOnUI() || !PostUITask([self] { delete self; })) delete self;
    return true;
}

RenderProcessHost::RenderProcessHost(BrowserContext* context, int id, std::function<bool(IPC::Message)> sender)
    : context_(context), id_(id), sender_(std::move(sender))
{
    std::lock_guard<std::mutex> lock(g_lock);
    Table().push_back(this);
}

RenderProcessHost::~RenderProcessHost()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto& t = Table();
        t.erase(std::remove(t.begin(), t.end(), this), t.end());
    }
    DropFilters();
    user_data_.clear();
}

void RenderProcessHost::DropFilters()
{
    std::vector<CefRefPtr<BrowserMessageFilter>> filters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping leaves the list empty, so a destructor after ProcessExited finds nothing to
        // drop. The references go when the function returns, with no lock held, as the last one
        // may delete a filter.
        filters.swap(filters_);
    }
    // A filter may live on in a task: once its process is gone its sends
    // reach nothing.
    for (const CefRefPtr<BrowserMessageFilter>& filter : filters) {
        std::lock_guard<std::mutex> lock(filter->sender_mutex_);
        filter->sender_ = nullptr;
    }
}

bool RenderProcessHost::Send(IPC::Message message) { return sender_ && sender_(std::move(message)); }

void RenderProcessHost::AddFilter(CefRefPtr<BrowserMessageFilter> filter)
{
    {
        // The sender is set before the filter is listed, so a filter that is offered a message can
        // already answer it.
        std::lock_guard<std::mutex> lock(filter->sender_mutex_);
        filter->sender_ = sender_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.push_back(filter);
}

bool RenderProcessHost::OnMessageFromRenderer(const IPC::Message& message)
{
    std::vector<CefRefPtr<BrowserMessageFilter>> filters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The copied references keep each filter alive through its call, even if DropFilters
        // empties the list meanwhile.
        filters = filters_;
    }
    uint32_t message_class = IPC::IPC_MESSAGE_CLASS(message.type());
    for (const CefRefPtr<BrowserMessageFilter>& filter : filters) {
        const std::vector<uint32_t>& classes = filter->message_classes();
        if (std::find(classes.begin(), classes.end(), message_class) == classes.end()) continue;
        if (filter->OnMessageReceived(message)) return true;
    }
    return false;
}

CefRefPtr<CefBaseRefCounted> RenderProcessHost::GetUserData(const std::string& key) const
{
    auto it = user_data_.find(key);
    return it == user_data_.end() ? nullptr : it->second;
}

void RenderProcessHost::SetUserData(const std::string& key, CefRefPtr<CefBaseRefCounted> data)
{
    user_data_[key] = data;
}

void RenderProcessHost::RemoveUserData(const std::string& key) { user_data_.erase(key); }

void RenderProcessHost::AddObserver(RenderProcessHostObserver* observer) { observers_.push_back(observer); }

void RenderProcessHost::RemoveObserver(RenderProcessHostObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void RenderProcessHost::ProcessExited()
{
    std::vector<RenderProcessHostObserver*> observers = observers_;
    for (RenderProcessHostObserver* observer : observers) observer->RenderProcessExited(this);
    DropFilters();
}

std::vector<RenderProcessHost*> RenderProcessHost::AllHosts()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return Table();
}

size_t RenderProcessHost::GetProcessCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return Table().size();
}

size_t RenderProcessHost::GetMaxRendererProcessCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Zero means not set: after SetMaxRendererProcessCount(5) this gives 5, and after a later 0 it
    // gives 82 again.
    return g_max_count ? g_max_count : kDefaultMaxRendererProcessCount;
}

void RenderProcessHost::SetMaxRendererProcessCount(size_t count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_max_count = count;
}

bool RenderProcessHost::RunRendererInProcess()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_in_process;
}

void RenderProcessHost::SetRunRendererInProcess(bool in_process)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_in_process = in_process;
}

void RenderProcessHost::SetClientDecision(ClientDecision decision)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Client() = std::move(decision);
}

bool RenderProcessHost::AskClient(BrowserContext* context, const std::string& site_url)
{
    ClientDecision decision;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Copied out and called without g_lock because the decision may use GetProcessCount or
        // another getter here, which takes the same non-recursive mutex.
        decision = Client();
    }
    return decision ? decision(context, site_url) : false;
}

}  // namespace content
