// The kit's table of renderer hosts and its rule for reusing one. The
// port's budget (ShouldTryToUseExistingProcessHost) is the platform port's.
#ifndef ENGINE_KIT_CONTENT_BROWSER_RENDER_PROCESS_HOST_H
#define ENGINE_KIT_CONTENT_BROWSER_RENDER_PROCESS_HOST_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace content {

class BrowserContext {
public:
    explicit BrowserContext(bool off_the_record) : off_the_record_(off_the_record) {}
    bool IsOffTheRecord() const { return off_the_record_; }

private:
    bool off_the_record_;
};

class RenderProcessHost {
public:
    // Registered in the table until destroyed (UI thread).
    explicit RenderProcessHost(BrowserContext* context);
    ~RenderProcessHost();
    RenderProcessHost(const RenderProcessHost&) = delete;
    RenderProcessHost& operator=(const RenderProcessHost&) = delete;

    BrowserContext* GetBrowserContext() const { return context_; }
    bool IsInitializedAndNotDead() const { return initialized_ && alive_; }
    void SetInitialized(bool initialized) { initialized_ = initialized; }
    void SetAlive(bool alive) { alive_ = alive; }

    static std::vector<RenderProcessHost*> AllHosts();
    static size_t GetProcessCount();
    static size_t GetMaxRendererProcessCount();
    static void SetMaxRendererProcessCount(size_t count);  // 0: the kit's default
    static bool RunRendererInProcess();
    static void SetRunRendererInProcess(bool in_process);
    // The port's rule: whether a new page of the context should try an
    // existing renderer.
    static bool ShouldTryToUseExistingProcessHost(BrowserContext* context, const std::string& site_url);
    // The content-browser client's decision, last (the kit's: false).
    using ClientDecision = std::function<bool(BrowserContext*, const std::string&)>;
    static void SetClientDecision(ClientDecision decision);
    static bool AskClient(BrowserContext* context, const std::string& site_url);

private:
    BrowserContext* context_;
    bool initialized_ = false;
    bool alive_ = false;
};

}  // namespace content

#endif
