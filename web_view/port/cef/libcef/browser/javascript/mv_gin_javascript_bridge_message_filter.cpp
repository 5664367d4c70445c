#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_message_filter.h"

#include <cstring>

#include "base/logging.h"
#include "content/browser/browser_thread.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_dispatcher_host.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"

namespace PEXA {

const base::Feature kMBIMode{"MBIMode", base::FEATURE_DISABLED_BY_DEFAULT};

MvGinJavascriptBridgeMessageFilter::MvGinJavascriptBridgeMessageFilter(content::RenderProcessHost* process)
    : content::BrowserMessageFilter({bridge_msg::kMessageClass})
{
    (void)process;
}

MvGinJavascriptBridgeMessageFilter::~MvGinJavascriptBridgeMessageFilter()
{
    LOG(INFO) << "MvGinJavascriptBridgeMessageFilter dtor";
    std::lock_guard<std::mutex> lock(mutex_);
    hosts_.clear();
}

CefRefPtr<MvGinJavascriptBridgeMessageFilter> MvGinJavascriptBridgeMessageFilter::GetOrCreateForProcess(
    content::RenderProcessHost* process, bool create)
{
    if (!process) return nullptr;
    CefRefPtr<CefBaseRefCounted> data = process->GetUserData(kUserDataKey);
    if (data) return static_cast<MvGinJavascriptBridgeMessageFilter*>(data.get());
    if (!create) return nullptr;
    CefRefPtr<MvGinJavascriptBridgeMessageFilter> filter = new MvGinJavascriptBridgeMessageFilter(process);
    process->AddFilter(filter.get());
    process->AddObserver(filter.get());
    process->SetUserData(kUserDataKey, filter.get());
    return filter;
}

void MvGinJavascriptBridgeMessageFilter::RegisterFrame(MvGinJavascriptBridgeDispatcherHost* host,
                                                       content::RenderFrameHost* frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hosts_[frame->GetRoutingID()] = host;
}

void MvGinJavascriptBridgeMessageFilter::ForgetHost(MvGinJavascriptBridgeDispatcherHost* host)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        it = it->second.get() == host ? hosts_.erase(it) : std::next(it);
    }
}

CefRefPtr<MvGinJavascriptBridgeDispatcherHost> MvGinJavascriptBridgeMessageFilter::HostForCurrentRoutingId(
    int32_t routing_id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hosts_.find(routing_id);
    if (it == hosts_.end()) {
        LOG(WARNING) << "JSBridge host not found, routingID:" << routing_id;
        return nullptr;
    }
    return it->second;
}

bool MvGinJavascriptBridgeMessageFilter::OnMessageReceived(const IPC::Message& message)
{
    if (IPC::IPC_MESSAGE_CLASS(message.type()) != bridge_msg::kMessageClass) return false;
    int32_t second_word = 0;
    bool on_pool = false;
    if (message.payload_size() >= 8) {
        std::memcpy(&second_word, message.payload() + 4, sizeof(second_word));
        on_pool = second_word >= kFirstAutomaticObjectId;
    }
    CefRefPtr<MvGinJavascriptBridgeMessageFilter> self = this;
    IPC::Message copy = message;
    auto task = [self, copy] { self->HandleMessage(copy); };
    if (on_pool) {
        content::PostThreadPoolTask(task, true);
    } else if (!content::PostUITask(task) && message.is_sync()) {
        // No UI thread to answer: the renderer must not wait forever.
        Send(bridge_msg::WriteReplyError(message));
    }
    return true;
}

void MvGinJavascriptBridgeMessageFilter::HandleMessage(const IPC::Message& message)
{
    int32_t routing_id = message.routing_id();
    CefRefPtr<MvGinJavascriptBridgeDispatcherHost> host = HostForCurrentRoutingId(routing_id);
    switch (message.type()) {
        case bridge_msg::kGetMethods: {
            int32_t object_id = 0;
            if (!bridge_msg::ReadGetMethods(message, &object_id)) break;
            Send(bridge_msg::WriteGetMethodsReply(message, host ? host->OnGetMethods(object_id)
                                                                : std::set<std::string>()));
            return;
        }
        case bridge_msg::kHasMethod: {
            int32_t object_id = 0;
            std::string method;
            if (!bridge_msg::ReadHasMethod(message, &object_id, &method)) break;
            Send(bridge_msg::WriteHasMethodReply(message, host && host->OnHasMethod(object_id, method)));
            return;
        }
        case bridge_msg::kInvokeMethod: {
            int32_t object_id = 0;
            std::string method;
            base::Value::List args;
            if (!bridge_msg::ReadInvokeMethod(message, &object_id, &method, &args)) break;
            base::Value::List result;
            MvGinJavascriptBridgeError error = kMvGinJavascriptBridgeNoError;
            if (host) {
                host->OnInvokeMethod(routing_id, object_id, method, args, &result, &error);
            } else {
                result.push_back(base::Value());
                error = kMvGinJavascriptBridgeRenderFrameDeleted;
            }
            Send(bridge_msg::WriteInvokeMethodReply(message, result, error));
            return;
        }
        case bridge_msg::kObjectWrapperDeleted: {
            int32_t object_id = 0;
            if (!bridge_msg::ReadObjectWrapperDeleted(message, &object_id)) break;
            if (host) host->OnObjectWrapperDeleted(routing_id, object_id);
            return;
        }
        default: return;
    }
    message.set_dispatch_error();
    LOG(ERROR) << "MvGinJavascriptBridgeMessageFilter: unreadable message of type " << message.type();
    if (message.is_sync()) Send(bridge_msg::WriteReplyError(message));
}

void MvGinJavascriptBridgeMessageFilter::RenderProcessExited(content::RenderProcessHost* process)
{
    process->RemoveObserver(this);
    process->RemoveUserData(kUserDataKey);
}

MvGinJavascriptBridgeObjectDeletionMessageFilter::MvGinJavascriptBridgeObjectDeletionMessageFilter(
    content::RenderProcessHost* process)
    : content::BrowserMessageFilter({bridge_msg::kMessageClass})
{
    (void)process;
}

CefRefPtr<MvGinJavascriptBridgeObjectDeletionMessageFilter>
MvGinJavascriptBridgeObjectDeletionMessageFilter::GetOrCreateForProcess(content::RenderProcessHost* process,
                                                                        bool create)
{
    if (!process) return nullptr;
    CefRefPtr<CefBaseRefCounted> data = process->GetUserData(kUserDataKey);
    if (data) return static_cast<MvGinJavascriptBridgeObjectDeletionMessageFilter*>(data.get());
    if (!create) return nullptr;
    CefRefPtr<MvGinJavascriptBridgeObjectDeletionMessageFilter> filter =
        new MvGinJavascriptBridgeObjectDeletionMessageFilter(process);
    process->AddFilter(filter.get());
    process->AddObserver(filter.get());
    process->SetUserData(kUserDataKey, filter.get());
    return filter;
}

void MvGinJavascriptBridgeObjectDeletionMessageFilter::RegisterFrame(MvGinJavascriptBridgeDispatcherHost* host,
                                                                     content::RenderFrameHost* frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hosts_[frame->GetRoutingID()] = host;
}

void MvGinJavascriptBridgeObjectDeletionMessageFilter::ForgetHost(MvGinJavascriptBridgeDispatcherHost* host)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        it = it->second.get() == host ? hosts_.erase(it) : std::next(it);
    }
}

void MvGinJavascriptBridgeObjectDeletionMessageFilter::RenderProcessExited(content::RenderProcessHost* process)
{
    process->RemoveObserver(this);
    process->RemoveUserData(kUserDataKey);
}

}  // namespace PEXA
