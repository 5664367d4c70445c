#include "content/browser/render_process_host.h"

#include <algorithm>
#include <mutex>

namespace content {

namespace {

// The kit's default ceiling on renderer processes.
constexpr size_t kDefaultMaxRendererProcessCount = 82;

std::mutex g_lock;
std::vector<RenderProcessHost*>& Table()
{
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

RenderProcessHost::RenderProcessHost(BrowserContext* context) : context_(context)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Table().push_back(this);
}

RenderProcessHost::~RenderProcessHost()
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto& t = Table();
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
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
        decision = Client();
    }
    return decision ? decision(context, site_url) : false;
}

}  // namespace content
