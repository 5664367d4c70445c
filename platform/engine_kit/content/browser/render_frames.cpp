#include "content/browser/render_frames.h"

#include <algorithm>

#include "content/browser/browser_thread.h"

namespace content {

BrowserMessageFilter::BrowserMessageFilter(std::vector<uint32_t> message_classes)
    : message_classes_(std::move(message_classes))
{
}

bool BrowserMessageFilter::Send(IPC::Message message)
{
    std::function<bool(IPC::Message)> sender;
    {
        std::lock_guard<std::mutex> lock(sender_mutex_);
        sender = sender_;
    }
    return sender && sender(std::move(message));
}

bool BrowserMessageFilter::Release() const
{
    if (!count_.Release()) return false;
    const BrowserMessageFilter* self = this;
    if (CurrentlyOnUI() || !PostUITask([self] { delete self; })) delete self;
    return true;
}

RenderProcessHost::RenderProcessHost(int id, std::function<bool(IPC::Message)> sender)
    : id_(id), sender_(std::move(sender))
{
}

RenderProcessHost::~RenderProcessHost()
{
    std::vector<CefRefPtr<BrowserMessageFilter>> filters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        filters.swap(filters_);
    }
    user_data_.clear();
}

bool RenderProcessHost::Send(IPC::Message message) { return sender_ && sender_(std::move(message)); }

void RenderProcessHost::AddFilter(CefRefPtr<BrowserMessageFilter> filter)
{
    {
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
    std::vector<CefRefPtr<BrowserMessageFilter>> filters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        filters.swap(filters_);
    }
}

bool RenderFrameHost::Send(IPC::Message message)
{
    message.set_routing_id(routing_id_);
    return process_ && process_->Send(std::move(message));
}

WebContentsObserver::WebContentsObserver(WebContentsFrames* web_contents) : web_contents_(web_contents)
{
    if (web_contents_) web_contents_->observers_.push_back(this);
}

WebContentsObserver::~WebContentsObserver()
{
    if (!web_contents_) return;
    auto& observers = web_contents_->observers_;
    observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
}

WebContentsFrames::~WebContentsFrames()
{
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->WebContentsDestroyed();
    for (WebContentsObserver* observer : observers_) observer->web_contents_ = nullptr;
    observers_.clear();
    user_data_.clear();
}

RenderFrameHost* WebContentsFrames::GetPrimaryMainFrame() const { return frames_.empty() ? nullptr : frames_[0].get(); }

std::vector<RenderFrameHost*> WebContentsFrames::GetFrames() const
{
    std::vector<RenderFrameHost*> frames;
    for (const auto& frame : frames_) frames.push_back(frame.get());
    return frames;
}

RenderFrameHost* WebContentsFrames::FindFrameByRoutingId(int32_t routing_id) const
{
    for (const auto& frame : frames_) {
        if (frame->GetRoutingID() == routing_id) return frame.get();
    }
    return nullptr;
}

RenderFrameHost* WebContentsFrames::CreateFrame(RenderProcessHost* process, int32_t routing_id, RenderFrameHost* parent)
{
    frames_.push_back(std::make_unique<RenderFrameHost>(process, routing_id, parent));
    RenderFrameHost* frame = frames_.back().get();
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->RenderFrameCreated(frame);
    return frame;
}

void WebContentsFrames::DeleteFrame(int32_t routing_id)
{
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        if ((*it)->GetRoutingID() != routing_id) continue;
        std::vector<WebContentsObserver*> observers = observers_;
        for (WebContentsObserver* observer : observers) observer->RenderFrameDeleted(it->get());
        frames_.erase(it);
        return;
    }
}

void WebContentsFrames::RenderViewHostChanged(RenderProcessHost* new_process)
{
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->RenderViewHostChanged(new_process);
}

CefRefPtr<CefBaseRefCounted> WebContentsFrames::GetUserData(const std::string& key) const
{
    auto it = user_data_.find(key);
    return it == user_data_.end() ? nullptr : it->second;
}

void WebContentsFrames::SetUserData(const std::string& key, CefRefPtr<CefBaseRefCounted> data) { user_data_[key] = data; }

}  // namespace content
