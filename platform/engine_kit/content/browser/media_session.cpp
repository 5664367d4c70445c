/*
 * Holds a page's media state and a process-wide table that leads from a render frame's ids to its
 * web contents. A web contents makes its session on first demand, and the session makes its audio
 * focus delegate from the registered factory when focus is first requested. Session state moves
 * between active, suspended and inactive under the session's lock, which is not held while the
 * delegate is called. The frame table holds weak pointers, so being listed there does not keep a
 * page alive.
 */
#include "content/browser/media_session.h"

#include <algorithm>
#include <map>

namespace content {
namespace {

struct FrameTable {
    std::mutex lock;
    std::map<std::pair<int32_t, int32_t>, std::weak_ptr<WebContents>> frames;
};

FrameTable& Frames()
{
    // Deliberately not freed, so a web contents destroyed during process exit still finds the
    // table and its lock.
    static FrameTable* table = new FrameTable;
    return *table;
}

std::mutex g_factory_lock;
AudioFocusDelegate::Factory g_factory;

}  // namespace

const base::Feature kAudioFocusMediaSession{"AudioFocusMediaSession", base::FEATURE_ENABLED_BY_DEFAULT};

void AudioFocusDelegate::SetFactory(Factory factory)
{
    std::lock_guard<std::mutex> hold(g_factory_lock);
    g_factory = std::move(factory);
}

std::unique_ptr<AudioFocusDelegate> AudioFocusDelegate::Create(const std::shared_ptr<MediaSession>& session)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> hold(g_factory_lock);
        // Copied so that the factory runs without the lock and may itself call SetFactory.
        factory = g_factory;
    }
    return factory ? factory(session) : nullptr;
}

bool MediaSession::RequestSystemAudioFocus()
{
    // shared_from_this needs the session to be owned by a shared_ptr already. A null delegate is
    // not remembered, so the next request asks the factory again.
    if (!delegate_) delegate_ = AudioFocusDelegate::Create(shared_from_this());
    // Without a platform delegate focus is the session's own.
    if (!delegate_) return true;
    bool granted = delegate_->RequestAudioFocus(AudioFocusDelegate::AudioFocusType::kGain) ==
                   AudioFocusDelegate::AudioFocusResult::kSuccess;
    if (granted) OnPlaybackStarted();
    return granted;
}

void MediaSession::AbandonSystemAudioFocus()
{
    // Called before the lock is taken, since a delegate that read the session's state in return
    // would otherwise deadlock.
    if (delegate_) delegate_->AbandonAudioFocus();
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State::kInactive;
}

MediaSession::State MediaSession::state() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void MediaSession::Suspend(SuspendType)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Only a real change counts: two Suspend calls in a row raise the count by one, and an
    // inactive session ignores both Suspend and Resume.
    if (state_ != State::kActive) return;
    state_ = State::kSuspended;
    ++suspends_;
}

void MediaSession::Resume(SuspendType)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kSuspended) return;
    state_ = State::kActive;
    ++resumes_;
}

void MediaSession::OnPlaybackStarted()
{
    std::lock_guard<std::mutex> hold(lock_);
    // A suspended session stays suspended here; Resume is what makes it active again.
    if (state_ == State::kInactive) state_ = State::kActive;
}

int MediaSession::suspend_count() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return suspends_;
}

int MediaSession::resume_count() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return resumes_;
}

int32_t MediaSession::audio_resume_interval() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return audio_resume_interval_;
}

void MediaSession::set_audio_resume_interval(int32_t seconds)
{
    std::lock_guard<std::mutex> hold(lock_);
    audio_resume_interval_ = seconds;
}

bool MediaSession::audio_exclusive() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return audio_exclusive_;
}

void MediaSession::set_audio_exclusive(bool exclusive)
{
    std::lock_guard<std::mutex> hold(lock_);
    audio_exclusive_ = exclusive;
}

bool MediaSession::suspended_by_stream() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return suspended_by_stream_;
}

void MediaSession::set_suspended_by_stream(bool suspended)
{
    std::lock_guard<std::mutex> hold(lock_);
    suspended_by_stream_ = suspended;
}

std::shared_ptr<WebContents> WebContents::Create()
{
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because AddRenderFrame stores weak_from_this.
    return std::shared_ptr<WebContents>(new WebContents);
}

WebContents::~WebContents()
{
    // Observers may remove themselves while being told.
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->WebContentsDestroyed();
    observers_.clear();
    user_data_.clear();
    FrameTable& table = Frames();
    std::lock_guard<std::mutex> hold(table.lock);
    for (const auto& frame : frames_) {
        auto it = table.frames.find(frame);
        // This object's own weak pointers have expired by the time its destructor runs. An entry
        // that is still live belongs to another web contents that registered the same ids, and it
        // stays.
        if (it != table.frames.end() && it->second.expired()) table.frames.erase(it);
    }
}

void WebContents::AddObserver(WebContentsObserver* observer)
{
    // Null and repeated observers are ignored, so each is told once per event.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void WebContents::RemoveObserver(WebContentsObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void WebContents::SetAudioMuted(bool muted)
{
    if (muted == audio_muted_) return;
    audio_muted_ = muted;
    // Looping over a copy lets observers add or remove themselves during the call without
    // invalidating the iteration.
    std::vector<WebContentsObserver*> observers = observers_;
    for (WebContentsObserver* observer : observers) observer->DidUpdateAudioMutingState(muted);
}

WebContents::UserData* WebContents::GetUserData(const std::string& key) const
{
    for (const auto& entry : user_data_) {
        if (entry.first == key) return entry.second.get();
    }
    return nullptr;
}

void WebContents::SetUserData(const std::string& key, std::unique_ptr<UserData> data)
{
    for (auto& entry : user_data_) {
        if (entry.first == key) {
            // Pointers that GetUserData returned earlier for this key dangle from here on.
            entry.second = std::move(data);
            return;
        }
    }
    user_data_.emplace_back(key, std::move(data));
}

void WebContents::IncrementAudiblePlatformPlayers()
{
    ++audible_platform_players_;
    RecomputeAudible();
}

void WebContents::DecrementAudiblePlatformPlayers()
{
    // Stops at zero, so a surplus decrement cannot cancel out a later increment.
    if (audible_platform_players_ > 0) --audible_platform_players_;
    RecomputeAudible();
}

void WebContents::RecomputeAudible()
{
    currently_audible_ = audible_platform_players_ > 0;
}

std::shared_ptr<MediaSession> WebContents::GetOrCreateMediaSession()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!session_) session_ = std::make_shared<MediaSession>();
    return session_;
}

void WebContents::AddRenderFrame(int32_t render_process_id, int32_t render_frame_id)
{
    {
        FrameTable& table = Frames();
        std::lock_guard<std::mutex> hold(table.lock);
        // Registering the same ids again points them at the newest web contents. The table's lock
        // is released before lock_ is taken, so the two are not nested.
        table.frames[{render_process_id, render_frame_id}] = weak_from_this();
    }
    std::lock_guard<std::mutex> hold(lock_);
    frames_.emplace_back(render_process_id, render_frame_id);
}

std::shared_ptr<WebContents> WebContents::FromRenderFrame(int32_t render_process_id, int32_t render_frame_id)
{
    FrameTable& table = Frames();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.frames.find({render_process_id, render_frame_id});
    // A listed web contents that is already being destroyed gives null; otherwise the caller gets
    // a reference that keeps it alive.
    return it == table.frames.end() ? nullptr : it->second.lock();
}

}  // namespace content
