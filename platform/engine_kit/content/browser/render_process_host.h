// Renderer processes as the browser side sees them: each host's channel,
// message filters, user data and exit observers, and the kit's table of
// hosts with its rule for reusing one. The port's budget
// (ShouldTryToUseExistingProcessHost) is the platform port's.
#ifndef ENGINE_KIT_CONTENT_BROWSER_RENDER_PROCESS_HOST_H
#define ENGINE_KIT_CONTENT_BROWSER_RENDER_PROCESS_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_base.h"
#include "ipc/ipc_message.h"

namespace content {

class BrowserContext {
public:
    explicit BrowserContext(bool off_the_record) : off_the_record_(off_the_record) {}
    bool IsOffTheRecord() const { return off_the_record_; }

private:
    bool off_the_record_;
};

class RenderProcessHost;

// Takes the messages of some message classes off a process's channel on
// the IO thread. Counted with atomic counts; the last release deletes it on
// the UI thread ("OnDestruct").
class BrowserMessageFilter : public CefBaseRefCounted {
public:
    explicit BrowserMessageFilter(std::vector<uint32_t> message_classes);
    const std::vector<uint32_t>& message_classes() const { return message_classes_; }
    // IO thread; true when the message was taken.
    virtual bool OnMessageReceived(const IPC::Message& message) = 0;
    // Any thread: the message goes to the renderer end of the channel.
    bool Send(IPC::Message message);

    void AddRef() const override { count_.AddRef(); }
    bool Release() const override;
    bool HasOneRef() const override { return count_.HasOneRef(); }
    bool HasAtLeastOneRef() const override { return count_.HasAtLeastOneRef(); }

protected:
    ~BrowserMessageFilter() override = default;

private:
    friend class RenderProcessHost;
    std::vector<uint32_t> message_classes_;
    std::mutex sender_mutex_;
    std::function<bool(IPC::Message)> sender_;
    CefRefCount count_;
};

class RenderProcessHostObserver {
public:
    virtual ~RenderProcessHostObserver() = default;
    virtual void RenderProcessExited(RenderProcessHost* host) = 0;
};

class RenderProcessHost {
public:
    // Registered in the kit's table until destroyed (UI thread). context may
    // be null; sender: where messages to the renderer go (any thread).
    RenderProcessHost(BrowserContext* context, int id, std::function<bool(IPC::Message)> sender);
    ~RenderProcessHost();
    RenderProcessHost(const RenderProcessHost&) = delete;
    RenderProcessHost& operator=(const RenderProcessHost&) = delete;

    int GetID() const { return id_; }
    BrowserContext* GetBrowserContext() const { return context_; }
    bool IsInitializedAndNotDead() const { return initialized_ && alive_; }
    void SetInitialized(bool initialized) { initialized_ = initialized; }
    void SetAlive(bool alive) { alive_ = alive; }
    bool Send(IPC::Message message);
    void AddFilter(CefRefPtr<BrowserMessageFilter> filter);
    // IO thread: the channel's incoming message; true when a filter took it.
    bool OnMessageFromRenderer(const IPC::Message& message);

    CefRefPtr<CefBaseRefCounted> GetUserData(const std::string& key) const;
    void SetUserData(const std::string& key, CefRefPtr<CefBaseRefCounted> data);
    void RemoveUserData(const std::string& key);

    void AddObserver(RenderProcessHostObserver* observer);
    void RemoveObserver(RenderProcessHostObserver* observer);
    // The renderer ended: observers hear it, then the filters are dropped.
    void ProcessExited();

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
    void DropFilters();

    BrowserContext* context_;
    bool initialized_ = false;
    bool alive_ = false;
    int id_;
    std::function<bool(IPC::Message)> sender_;
    mutable std::mutex mutex_;  // filters; the rest is UI-thread state
    std::vector<CefRefPtr<BrowserMessageFilter>> filters_;
    std::map<std::string, CefRefPtr<CefBaseRefCounted>> user_data_;
    std::vector<RenderProcessHostObserver*> observers_;
};

}  // namespace content

#endif
