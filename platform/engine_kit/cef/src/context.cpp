/*
 * Runs the process-wide engine context, from CefInitialize to CefShutdown. Context::Create sets up
 * a UI task queue driven by a message pump and one worker thread, but the headless browser itself
 * is started only when EnsureConnection is first called. Protocol events are then posted to the UI
 * queue, where OnEvent routes them by session or target to the page host registered for it. New
 * windows arrive paused and are held, released or closed through a few small tables of target ids.
 * Destroy takes all of this down in a fixed order, and the free Cef functions at the end are thin
 * entries into the same context.
 */
#include "src/kit_context.h"

#include <unistd.h>

#include <cmath>
#include <mutex>

#include "base/logging.h"
#include "components/keyed_service/keyed_service.h"
#include "devtools/remote_debugging_server.h"
#include "services/network/network_service.h"
#include "kit/device_emulation.h"
#include "kit/kit.h"
#include "kit/page_bridge.h"
#include "src/main_delegate.h"
#include "src/request_context.h"

namespace cef_kit {
namespace {

// Guards g_context and g_command_line; the hooks have locks of their own.
std::mutex g_context_mutex;
Context* g_context = nullptr;
CefRefPtr<CefCommandLine> g_command_line;
BrowserHostFactory g_host_factory;
// Waits here until Context::Create moves it out, so a pump set later has no effect on a running
// context.
std::unique_ptr<base::MessagePump> g_pending_pump;
CefRefPtr<CefRequestContext> g_global_request_context;

class ClosureTask : public CefTask {
public:
    explicit ClosureTask(std::function<void()> closure) : closure_(std::move(closure)) {}
    void Execute() override
    {
        // The closure is kept after the call, so the task can be executed again; an empty one is
        // ignored.
        if (closure_) closure_();
    }

private:
    std::function<void()> closure_;
    IMPLEMENT_REFCOUNTING(ClosureTask);
};

// The only engine switches the headless browser is given (everything else
// in the engine's list is for the port, or meaningless to this browser).
bool PassedToBrowser(const std::string& arg)
{
    static const char* const kPrefixes[] = {"--js-flags=", "--log-net-log=", "--net-log-capture-mode=",
                                            "--renderer-process-limit=", "--disk-cache-size="};
    if (arg == "--no-sandbox") return true;
    for (const char* prefix : kPrefixes) {
        // A match at position 0 means "starts with". The '=' belongs to each prefix, so
        // "--disk-cache-size=100" passes and a bare "--disk-cache-size" does not.
        if (arg.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::mutex g_network_hook_lock;
NetworkContextCreatedHook g_network_hook;
std::mutex g_closing_hook_lock;
BrowserClosingHook g_closing_hook;
BrowserShutdownHook g_shutdown_hook;  // under g_closing_hook_lock

}  // namespace

CefRefPtr<CefCommandLine> GlobalCommandLine()
{
    std::lock_guard<std::mutex> lock(g_context_mutex);
    // The process command line exists from the first ask, as the
    // framework's does: code that runs before start-up fills it.
    if (!g_command_line) g_command_line = CefCommandLine::CreateCommandLine();
    return g_command_line;
}

void SetGlobalCommandLineForTesting(CefRefPtr<CefCommandLine> command_line)
{
    std::lock_guard<std::mutex> lock(g_context_mutex);
    g_command_line = command_line;
}

void SetBrowserHostFactory(BrowserHostFactory factory) { g_host_factory = std::move(factory); }

void SetUiMessagePump(std::unique_ptr<base::MessagePump> pump) { g_pending_pump = std::move(pump); }

// Gives -1 while there is no context or no browser has been started.
int BrowserProcessId()
{
    Context* c = Context::Get();
    return c && c->connection() ? c->connection()->browser_pid() : -1;
}

Context* Context::Get()
{
    std::lock_guard<std::mutex> lock(g_context_mutex);
    return g_context;
}

bool Context::Create(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app)
{
    std::string program = settings.browser_subprocess_path.empty() ? devtools::kDefaultBrowserProgram
                                                                   : settings.browser_subprocess_path.ToString();
    // Tested before anything is allocated, so a failure leaves no context behind. The check takes
    // a path and does not search PATH.
    if (::access(program.c_str(), X_OK) != 0) {
        LOG(ERROR) << "headless browser not found: " << program;
        return false;
    }
    // Owned through g_context from the point where it is published below until Destroy deletes it.
    Context* c = new Context();
    c->ui_thread_ = std::this_thread::get_id();
    c->settings_ = settings;
    c->app_ = app;
    c->pump_ = g_pending_pump ? std::move(g_pending_pump) : base::CreateMessagePumpForUI();
    // A platform pump runs the UI work from the thread's own loop from now
    // on; the kit's pump waits for CefRunMessageLoop or CefDoMessageLoopWork.
    c->pump_->Attach(c);

    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(args.argc, args.argv);
    if (app) {
        // Called before the switches are picked out, so that what the application adds or changes
        // is filtered and passed on like the rest.
        app->OnBeforeCommandLineProcessing("", command_line);
    }
    std::vector<CefString> argv;
    command_line->GetArgv(argv);
    // Starts at 1 to skip the program.
    for (size_t i = 1; i < argv.size(); ++i) {
        std::string a = argv[i].ToString();
        if (PassedToBrowser(a)) c->browser_switches_.push_back(a);
    }
    // Capture devices exist only for an engine that allows media streams:
    // the browser's fake ones, which the kit's device registry names.
    if (command_line->HasSwitch("enable-media-stream")) {
        c->browser_switches_.push_back("--use-fake-device-for-media-stream");
        c->browser_switches_.push_back("--use-fake-ui-for-media-stream");
    }
    if (!settings.javascript_flags.empty()) {
        c->browser_switches_.push_back("--js-flags=" + settings.javascript_flags.ToString());
    }
    {
        // Published only once its fields are filled, since Context::Get hands it to other threads
        // from here on.
        std::lock_guard<std::mutex> lock(g_context_mutex);
        g_command_line = command_line;
        g_context = c;
    }
    if (settings.log_severity == LOGSEVERITY_DISABLE) {
        logging::SetMinLogLevel(logging::LOGGING_FATAL);
    } else if (settings.log_severity != LOGSEVERITY_DEFAULT) {
        // Shifts the scale so that LOGSEVERITY_INFO becomes 0 and each step above it one more; the
        // default severity leaves the level alone.
        logging::SetMinLogLevel(static_cast<logging::LogSeverity>(settings.log_severity - LOGSEVERITY_INFO));
    }
    // The data the engine needs before anything runs; a step may stop the
    // process (a snapshot found nowhere).
    RunMainDelegateStartup(command_line);
    // Runs due tasks in batches and sleeps in between. Tasks posted before the thread exists
    // simply wait in the queue for its first pass.
    c->worker_ = std::thread([c] {
        pthread_setname_np(pthread_self(), "kit_worker");
        for (;;) {
            int64_t delay;
            std::vector<std::function<void()>> due = c->worker_tasks_.TakeDue(&delay);
            // Run without worker_mutex_, so that a task may itself call PostWorker.
            for (auto& task : due) task();
            std::unique_lock<std::mutex> lock(c->worker_mutex_);
            // Read under the lock that StopWorker sets it under, so the wait below can't miss a
            // stop. The batch already taken has run by then; later tasks have not.
            if (c->worker_stop_) return;
            // A task may have posted another, so the queue is asked again before sleeping.
            if (!due.empty()) continue;
            // A negative delay means nothing is queued; otherwise it is the number of milliseconds
            // until the next task.
            if (delay < 0) {
                c->worker_cv_.wait(lock);
            } else {
                c->worker_cv_.wait_for(lock, std::chrono::milliseconds(delay));
            }
        }
    });
    if (app) {
        CefRefPtr<CefBrowserProcessHandler> handler = app->GetBrowserProcessHandler();
        if (handler) {
            // Queued instead of called, so the handler runs from the UI loop when the context is
            // complete.
            c->PostUi([handler] { handler->OnContextInitialized(); });
        }
    }
    return true;
}

// Tears the context down; without one it does nothing, so a second call does no harm. Both hooks
// are copied first and called without their lock, which lets them set hooks themselves.
void Context::Destroy()
{
    Context* c = Get();
    if (!c) return;
    BrowserClosingHook closing;
    BrowserShutdownHook shut_down;
    {
        std::lock_guard<std::mutex> hold(g_closing_hook_lock);
        closing = g_closing_hook;
        shut_down = g_shutdown_hook;
    }
    // Runs while the pages and the connection still exist.
    if (closing) closing();
    // A copy, because closing a host can unregister it and so change by_session_ in the middle of
    // the loop. It also keeps the hosts alive until this function returns.
    std::map<std::string, CefRefPtr<CefBrowserHostCore>> hosts = c->by_session_;
    for (auto& entry : hosts) {
        entry.second->CloseBrowser(true);
    }
    c->by_session_.clear();
    c->ResetConnection();
    c->StopWorker();
    // Comes after the worker is joined, as a worker task could still post to the UI queue until
    // then.
    c->ui_tasks_.Clear();
    {
        std::lock_guard<std::mutex> lock(g_context_mutex);
        g_context = nullptr;
        g_command_line = nullptr;
    }
    // Released after g_context is cleared, so the destructor finds no context to send through.
    g_global_request_context = nullptr;
    delete c;
    // Called when the context is already deleted: Context::Get returns null inside this hook.
    if (shut_down) shut_down();
}

void Context::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock(worker_mutex_);
        worker_stop_ = true;
        worker_cv_.notify_all();
    }
    // Joined with the lock released, since the worker needs it to see the stop flag. Must not be
    // called on the worker itself, which can't join itself.
    if (worker_.joinable()) worker_.join();
    worker_tasks_.Clear();
}

void Context::PostUi(std::function<void()> task, int64_t delay_ms)
{
    ui_tasks_.Post(std::move(task), delay_ms);
    // Comes after the post, so that the pump finds the task when it wakes.
    pump_->ScheduleWork();
}

// On the UI thread the task has finished when this returns; from another thread it is only queued,
// and without a context it is dropped.
void RunOnUi(std::function<void()> task)
{
    Context* c = Context::Get();
    if (c && c->OnUiThread()) {
        task();
    } else if (c) {
        c->PostUi(std::move(task));
    }
}

void Context::PostWorker(std::function<void()> task, int64_t delay_ms)
{
    worker_tasks_.Post(std::move(task), delay_ms);
    std::lock_guard<std::mutex> lock(worker_mutex_);
    // Wakes a sleeping worker so it can work out its wait anew: one sleeping 5000 ms is woken by a
    // task due in 10 ms and then sleeps for 10.
    worker_cv_.notify_all();
}

// Runs at most two batches and tells the pump when to come back, so tasks that keep posting tasks
// can't hold the loop for ever.
base::MessagePump::NextWorkInfo Context::DoWork()
{
    int64_t delay;
    std::vector<std::function<void()>> due = ui_tasks_.TakeDue(&delay);
    for (auto& task : due) task();
    if (!due.empty()) {
        // Tasks may have posted more; look again at once.
        std::vector<std::function<void()>> more = ui_tasks_.TakeDue(&delay);
        for (auto& task : more) task();
        // The second batch may have posted as well, so the pump is asked to return at once instead
        // of trusting the delay measured before it ran.
        if (!more.empty()) delay = 0;
    }
    base::MessagePump::NextWorkInfo info;
    if (delay == 0) {
        info.delayed_run_time = base::MessagePump::NextWorkInfo::kReadyNow;
    } else if (delay > 0) {
        // Milliseconds to microseconds: a delay of 16 gives now + 16000. A negative delay leaves
        // the default value in place.
        info.delayed_run_time = base::MonotonicMicros() + delay * 1000;
    }
    return info;
}


void SetNetworkContextCreatedHook(NetworkContextCreatedHook hook)
{
    std::lock_guard<std::mutex> hold(g_network_hook_lock);
    g_network_hook = std::move(hook);
}

void SetBrowserClosingHook(BrowserClosingHook hook)
{
    std::lock_guard<std::mutex> hold(g_closing_hook_lock);
    g_closing_hook = std::move(hook);
}

void SetBrowserShutdownHook(BrowserShutdownHook hook)
{
    std::lock_guard<std::mutex> hold(g_closing_hook_lock);
    g_shutdown_hook = std::move(hook);
}

void NotifyNetworkContextCreated(CefRefPtr<CefRequestContext> context)
{
    NetworkContextCreatedHook hook;
    {
        std::lock_guard<std::mutex> hold(g_network_hook_lock);
        // Copied so the hook runs without the lock and may replace itself.
        hook = g_network_hook;
    }
    if (hook) hook(context);
}

void Context::ResetConnection()
{
    std::shared_ptr<devtools::Connection> old;
    {
        std::lock_guard<std::mutex> hold(connection_lock_);
        // The swap leaves the last release to the end of the function, outside the lock, so
        // tearing the connection down does not block others who want it.
        old.swap(connection_);
    }
}

void Context::RunLoop() { pump_->Run(this); }

void Context::QuitLoop() { pump_->Quit(); }

// Returns the running browser's connection or launches a browser, null when that fails. Scale and
// size count only for a launch: a live connection is returned whatever is asked. The pointer is
// borrowed and ends with ResetConnection.
devtools::Connection* Context::EnsureConnection(double scale, int width, int height)
{
    if (connection_ && connection_->alive()) {
        return connection_.get();
    }
    ResetConnection();
    // Target ids in these tables belong to the browser that is gone and would mean nothing to the
    // new one.
    held_targets_.clear();
    released_early_.clear();
    closed_early_.clear();
    auto_attached_.clear();
    auto_attach_ = false;
    devtools::LaunchOptions options;
    if (!settings_.browser_subprocess_path.empty()) {
        options.program = settings_.browser_subprocess_path.ToString();
    }
    // Zero or negative values fall back to scale 1.0 and 800 by 600; BrowserContextId relies on
    // this when it passes 1.0, 0, 0.
    options.device_scale_factor = scale > 0 ? scale : 1.0;
    options.window_width = width > 0 ? width : 800;
    options.window_height = height > 0 ? height : 600;
    options.begin_frame_control = settings_.begin_frame_control != 0;
    options.extra_switches = browser_switches_;
    // The embedder's network settings reach the browser only at launch.
    launching_ = true;
    content::NotifyNetworkServiceStarting();
    // Read after the notification above, so that settings made in answer to it are included.
    options.local_state = content::GetNetworkService()->LocalStateJson();
    devtools::Connection::Callbacks callbacks;
    // These callbacks hold a bare this, so the connection has to be dropped before the context is
    // deleted, as Destroy does.
    callbacks.post = [this](std::function<void()> task) { PostUi(std::move(task)); };
    callbacks.on_event = [this](const devtools::Message& m) { OnEvent(m); };
    callbacks.on_lost = [this](const std::string& reason) { OnLost(reason); };
    callbacks.on_stderr = [](const std::string& line) { LOG(INFO) << "browser: " << line; };
    callbacks.on_event_io = [](const devtools::Message& m) { return OnPageBridgeIoEvent(m); };
    std::string error;
    std::shared_ptr<devtools::Connection> started = devtools::Connection::Start(options, std::move(callbacks), &error);
    {
        std::lock_guard<std::mutex> hold(connection_lock_);
        connection_ = started;
    }
    launching_ = false;
    if (!connection_) {
        LOG(ERROR) << "cannot start the headless browser: " << error;
        // The queued fetches are told of the failure too, otherwise they would stay queued with no
        // browser to serve them.
        RunQueuedHiddenFetches(false);
        return nullptr;
    }
    browser_scale_ = options.device_scale_factor;
    devtools::Reply r = connection_->Call("Target.setDiscoverTargets", {{"discover", true}});
    if (!r.ok) {
        LOG(ERROR) << "browser did not accept target discovery: " << r.error;
    }
    // Every new target starts paused: a window a page opens stays so until
    // its opener's client decides, the others are let go at once.
    r = connection_->Call("Target.setAutoAttach",
                          {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
    if (!r.ok) LOG(ERROR) << "browser did not accept holding new windows: " << r.error;
    // CloseTarget reads this to know whether an attach event is still to be expected for a target.
    auto_attach_ = r.ok;
    // What the network service's start asked to fetch (preconnects) goes
    // out now that there is a browser to fetch from.
    RunQueuedHiddenFetches(true);
    // The global context's network context now exists: the embedder hands
    // its cookies over before any page of the context loads.
    NotifyNetworkContextCreated(CefRequestContext::GetGlobalContext());
    return connection_.get();
}

// Routes by address: a message with a session id goes to the host of that session, or failing that
// to the relay and then the resume handler. One without belongs to the browser as a whole and is
// matched by target id.
void Context::OnEvent(const devtools::Message& message)
{
    if (!message.session_id.empty()) {
        auto host = FindBySession(message.session_id);
        if (host) {
            host->OnProtocolEvent(message);
        } else if (!content::RelayDevToolsEvent(message)) {
            OnResumePageEvent(message);
        }
        return;
    }
    if (message.method.rfind("Browser.download", 0) == 0) {
        OnDownloadEvent(message);
        return;
    }
    // The browser's own session: target events name their page.
    const devtools::Json& p = message.body;
    std::string target;
    if (p.contains("targetInfo") && p["targetInfo"].is_object()) {
        target = p["targetInfo"].value("targetId", "");
    } else if (p.contains("targetId") && p["targetId"].is_string()) {
        target = p["targetId"].get<std::string>();
    }
    if (message.method == "Target.attachedToTarget") {
        OnAutoAttached(p);
        return;
    }
    // Only the end of a page's own session ends the page.
    if (message.method == "Target.detachedFromTarget" && !FindBySession(p.value("sessionId", ""))) return;
    // Only clears the tables and goes on, so the host of the target still hears of its end below.
    if (message.method == "Target.targetDestroyed") {
        held_targets_.erase(target);
        released_early_.erase(target);
        closed_early_.erase(target);
        auto_attached_.erase(target);
    }
    if (message.method == "Target.targetCreated" && p.contains("targetInfo") && p["targetInfo"].is_object() &&
        p["targetInfo"].contains("openerId")) {
        auto opener = FindByTarget(p["targetInfo"].value("openerId", ""));
        // A window whose opener is not one of the registered pages is ignored here.
        if (opener) opener->HandlePopupCreated(p["targetInfo"]);
        return;
    }
    if (!target.empty()) {
        auto host = FindByTarget(target);
        if (host) host->OnTargetEvent(message);
    }
}

// Decides whether a newly attached target stays paused. Held are only pages still waiting whose
// opener is a registered page; workers, other types and pages without an opener are resumed at
// once.
void Context::OnAutoAttached(const devtools::Json& p)
{
    std::string session = p.value("sessionId", "");
    const devtools::Json info = p.contains("targetInfo") && p["targetInfo"].is_object() ? p["targetInfo"] : devtools::Json();
    std::string target = info.is_object() ? info.value("targetId", "") : "";
    // The browser attaches as a target is made, before anyone can name it:
    // later announcements of the target are the kit's (or a client's) own.
    if (target.empty() || FindBySession(session) || !auto_attached_.insert(target).second) return;
    if (auto_attached_.size() > 4096) auto_attached_.clear();  // ends never announced
    std::string opener = info.value("openerId", "");
    // The erase is tried last and uses up an early release: if ReleaseHeldTarget("T") came first,
    // T is not held and runs straight away.
    bool held = p.value("waitingForDebugger", false) && info.value("type", "") == "page" && !opener.empty() &&
                FindByTarget(opener) && !released_early_.erase(target);
    if (!held) {
        ResumeAutoAttached(session);
        if (closed_early_.erase(target) && connection_) {
            connection_->Send("Target.closeTarget", {{"targetId", target}}, "", nullptr);
        }
        return;
    }
    // Bounded: a window whose end was never announced is forgotten.
    if (held_targets_.size() >= 64) held_targets_.erase(held_targets_.begin());
    held_targets_[target] = session;
    // Must follow the insert above: CloseTarget then finds the target held and takes its path for
    // paused windows.
    if (closed_early_.erase(target)) CloseTarget(target);
}

void Context::ResumeAutoAttached(const std::string& session_id)
{
    // The local copy keeps the connection through the send, while the reply handler has only a
    // weak one, so a waiting reply can't keep its own connection alive.
    std::shared_ptr<devtools::Connection> connection = connection_;
    if (session_id.empty() || !connection) return;
    // Detached only once resumed: a session detached first loses the resume.
    std::weak_ptr<devtools::Connection> weak = connection;
    connection->Send("Runtime.runIfWaitingForDebugger", devtools::Json::object(), session_id,
                     [weak, session_id](devtools::Reply) {
                         if (auto c = weak.lock()) c->Send("Target.detachFromTarget", {{"sessionId", session_id}}, "", nullptr);
                     });
}

// Lets a held window run. If its attach has not been seen yet, the decision is stored, at most 64
// of them, and OnAutoAttached applies it.
void Context::ReleaseHeldTarget(const std::string& target_id)
{
    auto it = held_targets_.find(target_id);
    if (it == held_targets_.end()) {
        if (released_early_.size() >= 64) released_early_.erase(released_early_.begin());
        released_early_.insert(target_id);
        return;
    }
    std::string session = it->second;
    held_targets_.erase(it);
    ResumeAutoAttached(session);
}

// Closes a target in one of three ways: noted for later if its attach is still to come, closed
// directly if it is not held, or let run with its requests blocked and then closed if it is.
void Context::CloseTarget(const std::string& target_id)
{
    std::shared_ptr<devtools::Connection> connection = connection_;
    if (!connection || target_id.empty()) return;
    auto it = held_targets_.find(target_id);
    if (it == held_targets_.end()) {
        // Decided before the browser's attach was seen: closed when it comes.
        if (auto_attach_ && !auto_attached_.count(target_id)) {
            if (closed_early_.size() >= 64) closed_early_.erase(closed_early_.begin());
            closed_early_.insert(target_id);
            return;
        }
        connection->Send("Target.closeTarget", {{"targetId", target_id}}, "", nullptr);
        return;
    }
    // Closed while paused, a window can leave its renderer paused, the
    // opener's too when they share it: it is let run with every request
    // held back, then closed.
    std::string session = it->second;
    held_targets_.erase(it);
    std::weak_ptr<devtools::Connection> weak = connection;
    auto close = [weak, target_id](devtools::Reply) {
        if (auto c = weak.lock()) c->Send("Target.closeTarget", {{"targetId", target_id}}, "", nullptr);
    };
    // Each step is sent from the reply to the one before: block requests, resume, close. The
    // replies are not examined, so a refused step does not stop the close; only a vanished
    // connection does.
    connection->Send("Fetch.enable", {{"patterns", devtools::Json::array({{{"urlPattern", "*"}}})}}, session,
                     [weak, session, close](devtools::Reply) {
                         auto c = weak.lock();
                         if (c) c->Send("Runtime.runIfWaitingForDebugger", devtools::Json::object(), session, close);
                     });
}

void Context::OnLost(const std::string& reason)
{
    LOG(ERROR) << "headless browser lost (" << reason << "); every page is terminated";
    std::map<std::string, CefRefPtr<CefBrowserHostCore>> hosts;
    // Swapped out first, so that hosts which unregister or open pages while being told do not
    // disturb the loop.
    hosts.swap(by_session_);
    for (auto& entry : hosts) {
        entry.second->OnBrowserLost();
    }
    // Joining the connection's thread is fine here: it only posts.
    ResetConnection();
}

// by_session_ has no lock of its own, so registering and the lookups below belong on the UI
// thread; only page_targets_ is guarded.
void Context::Register(CefRefPtr<CefBrowserHostCore> host)
{
    by_session_[host->session_id()] = host;
    std::lock_guard<std::mutex> hold(page_targets_lock_);
    page_targets_.insert(host->target_id());
}

void Context::Unregister(CefBrowserHostCore* host)
{
    auto it = by_session_.find(host->session_id());
    // Compares the pointer as well, so a host can't remove another one that was registered later
    // under the same session.
    if (it != by_session_.end() && it->second.get() == host) {
        by_session_.erase(it);
        std::lock_guard<std::mutex> hold(page_targets_lock_);
        page_targets_.erase(host->target_id());
    }
}

CefRefPtr<CefBrowserHostCore> Context::FindBySession(const std::string& session) const
{
    auto it = by_session_.find(session);
    return it == by_session_.end() ? nullptr : it->second;
}

// Scans every page, as the map is keyed by session and not by target; null if none matches.
CefRefPtr<CefBrowserHostCore> Context::FindByTarget(const std::string& target) const
{
    for (const auto& entry : by_session_) {
        if (entry.second->target_id() == target) return entry.second;
    }
    return nullptr;
}

// Returns a snapshot holding references, so callers can close pages while walking through it.
std::vector<CefRefPtr<CefBrowserHostCore>> Context::Hosts() const
{
    std::vector<CefRefPtr<CefBrowserHostCore>> hosts;
    for (const auto& entry : by_session_) hosts.push_back(entry.second);
    return hosts;
}

// Several pages can share a context; the first open one in session id order is returned.
CefRefPtr<CefBrowserHostCore> Context::FindByRequestContext(CefRequestContext* context) const
{
    for (const auto& entry : by_session_) {
        if (entry.second->GetRequestContext().get() == context && !entry.second->is_closed()) return entry.second;
    }
    return nullptr;
}

CefRefPtr<CefBrowserHostCore> Context::CreateHost(const CefBrowserHostCore::CreateParams& params)
{
    if (g_host_factory) {
        return g_host_factory(params);
    }
    return new CefBrowserHostCore(params);
}

// The cast relies on request contexts being made only as RequestContextImpl, as both
// GetGlobalContext and CreateContext do.
std::string Context::BrowserContextFor(CefRefPtr<CefRequestContext> context)
{
    if (!context) return "";
    return static_cast<RequestContextImpl*>(context.get())->BrowserContextId();
}

CefString RequestContextImpl::GetCachePath()
{
    // A context of its own answers with the path it was given; the global one uses the settings'
    // cache_path and, if that is empty, root_cache_path.
    if (!global_) return cache_path_;
    Context* context = Context::Get();
    if (!context) return CefString();
    std::string path = context->settings().cache_path.ToString();
    return path.empty() ? context->settings().root_cache_path : CefString(path);
}

RequestContextImpl::~RequestContextImpl()
{
    // Its services point into it.
    BrowserContextDependencyManager::GetInstance()->DestroyBrowserContextServices(this);
    cef_kit::SetBrowserContextProxySource(this, nullptr);
    // No id means no browser context was ever made for this object, so there is nothing to dispose
    // of.
    if (browser_context_id_.empty()) return;
    Context* c = Context::Get();
    if (c && c->connection()) {
        c->connection()->Send("Target.disposeBrowserContext", {{"browserContextId", browser_context_id_}}, "",
                              nullptr);
    }
}

// Makes the browser context on first need, launching the browser if necessary, and remembers its
// id. The global context has none and gives an empty id. A failure gives an empty id too but is
// not remembered, so the next call tries again.
std::string RequestContextImpl::BrowserContextId()
{
    if (global_ || !browser_context_id_.empty()) return browser_context_id_;
    Context* c = Context::Get();
    devtools::Connection* connection = c ? c->EnsureConnection(1.0, 0, 0) : nullptr;
    if (!connection) return "";
    // The browser context must outlast a detach; the destructor disposes of it by id.
    devtools::Json params = {{"disposeOnDetach", false}};
    // The context's own proxy settings, else the platform's, at the time
    // the browser context is made.
    std::string proxy_server, proxy_bypass;
    cef_kit::GetBrowserContextProxyFor(this, &proxy_server, &proxy_bypass);
    if (!proxy_server.empty()) {
        params["proxyServer"] = proxy_server;
        if (!proxy_bypass.empty()) params["proxyBypassList"] = proxy_bypass;
    }
    devtools::Reply r = connection->Call("Target.createBrowserContext", params);
    if (!r.ok || !r.result.contains("browserContextId")) {
        LOG(ERROR) << "cannot make a browser context: " << r.error;
        return "";
    }
    browser_context_id_ = r.result["browserContextId"].get<std::string>();
    // Comes after the id is stored, so a hook that asks for the id gets it instead of making a
    // second browser context.
    NotifyNetworkContextCreated(this);
    return browser_context_id_;
}

std::string BrowserContextIdOf(CefRefPtr<CefRequestContext> context)
{
    Context* c = Context::Get();
    return c ? c->BrowserContextFor(context) : "";
}

}  // namespace cef_kit

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext()
{
    // Made on first use, and made anew if asked for after Destroy has dropped it.
    if (!cef_kit::g_global_request_context) {
        cef_kit::g_global_request_context = new cef_kit::RequestContextImpl(true, "");
    }
    return cef_kit::g_global_request_context;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings)
{
    // Does not touch the browser; that waits for BrowserContextId.
    return new cef_kit::RequestContextImpl(false, settings.cache_path.ToString());
}

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure)
{
    return new cef_kit::ClosureTask(std::move(closure));
}

// TID_UI goes to the UI queue and all other ids share the one worker thread. True means queued,
// not run: Destroy drops what is still waiting.
bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c || !task) return false;
    // The captured reference keeps the task alive until it has run or is dropped.
    auto run = [task] { task->Execute(); };
    if (thread_id == TID_UI) {
        c->PostUi(run, delay_ms);
    } else {
        c->PostWorker(run, delay_ms);
    }
    return true;
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) { return CefPostDelayedTask(thread_id, task, 0); }

bool CefPostTask(CefThreadId thread_id, std::function<void()> closure)
{
    return CefPostDelayedTask(thread_id, CefCreateClosureTask(std::move(closure)), 0);
}

bool CefCurrentlyOn(CefThreadId thread_id)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c) return false;
    if (thread_id == TID_UI) return c->OnUiThread();
    // True on the worker for any id but TID_UI, to match how CefPostDelayedTask shares that
    // thread.
    return c->OnWorkerThread();
}

// Returns -1 to tell the caller to carry on as the browser process, and 1 for a command line with
// a part such as "--type=renderer", since no child role is run here.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info)
{
    (void)application;
    (void)windows_sandbox_info;
    for (int i = 1; i < args.argc; ++i) {
        if (args.argv && args.argv[i] && std::string(args.argv[i]).rfind("--type=", 0) == 0) {
            LOG(ERROR) << "child processes are the headless browser's own; cannot run " << args.argv[i];
            return 1;
        }
    }
    return -1;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info)
{
    (void)windows_sandbox_info;
    if (cef_kit::Context::Get()) {
        LOG(ERROR) << "CefInitialize called twice";
        return false;
    }
    if (settings.multi_threaded_message_loop) {
        LOG(ERROR) << "a multi-threaded message loop is not supported; the calling thread is the UI thread";
        return false;
    }
    if (application) {
        // Done before Create, and so before a browser can be launched or the application's first
        // UI task can run.
        cef_kit::RegisterSchemesOf(application);
    }
    return cef_kit::Context::Create(args, settings, application);
}

void CefShutdown() { cef_kit::Context::Destroy(); }

void CefRunMessageLoop()
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (c) c->RunLoop();
}

void CefQuitMessageLoop()
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (c) c->QuitLoop();
}

void CefDoMessageLoopWork()
{
    cef_kit::Context* c = cef_kit::Context::Get();
    // Makes one pass and ignores the time DoWork reports, so a caller that drives the loop this
    // way has to keep calling for delayed tasks to run.
    if (c) c->DoWork();
}
