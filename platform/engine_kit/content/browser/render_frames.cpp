/*
 * Keeps a page's frames in creation order and tells its observers when frames come and go.
 * Observers enter themselves in the list on construction and leave it on destruction, while frames
 * are owned here and handed out as raw pointers that end with DeleteFrame or with the page. Each
 * event walks a copy of the observer list, so a callback that changes the list does not break the
 * loop's iterators.
 */
#include "content/browser/render_frames.h"

#include <algorithm>

#include "content/browser/browser_thread.h"

namespace content {

bool RenderFrameHost::Send(IPC::Message message)
{
    // The frame's own id replaces whatever routing id the caller had set.
    message.set_routing_id(routing_id_);
    return process_ && process_->Send(std::move(message));
}

WebContentsObserver::WebContentsObserver(WebContentsFrames* web_contents) : web_contents_(web_contents)
{
    if (web_contents_) web_contents_->observers_.push_back(this);
}

WebContentsObserver::~WebContentsObserver()
{
    // Null when the page was destroyed first, as there is then no list left to leave.
    if (!web_contents_) return;
    auto& observers = web_contents_->observers_;
    observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
}

WebContentsFrames::~WebContentsFrames()
{
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->WebContentsDestroyed();
    // The observers still listed outlive the page; clearing their pointer keeps their destructors
    // from reaching into the dead list. It comes after the callbacks, which can still use
    // web_contents().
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
    if (frame_set_up_) frame_set_up_(frame);
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->RenderFrameCreated(frame);
    return frame;
}

void WebContentsFrames::DeleteFrame(int32_t routing_id)
{
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        if ((*it)->GetRoutingID() != routing_id) continue;
        std::vector<WebContentsObserver*> observers = observers_;
        // Observers hear of the frame while it is alive and still in the list; the erase then
        // frees it. An unknown id falls through the loop and tells nobody.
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
