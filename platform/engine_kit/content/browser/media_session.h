// The media face of a web contents: its media session (found or created per
// web contents) and the lookup of a web contents from one of its render
// frames, (render process id, render frame id).
#ifndef ENGINE_KIT_CONTENT_BROWSER_MEDIA_SESSION_H
#define ENGINE_KIT_CONTENT_BROWSER_MEDIA_SESSION_H

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "base/feature_list.h"

namespace content {

// Platform audio focus taken with the session (on by default).
extern const base::Feature kAudioFocusMediaSession;

class MediaSession;

// Asks the platform for audio focus for one media session, which owns it.
class AudioFocusDelegate {
public:
    enum class AudioFocusResult : int32_t { kSuccess = 0, kFailed = 1 };
    enum class AudioFocusType : int32_t { kGain = 0, kGainTransient = 1, kGainTransientMayDuck = 2 };
    virtual ~AudioFocusDelegate() = default;
    virtual AudioFocusResult RequestAudioFocus(AudioFocusType type) = 0;
    virtual void AbandonAudioFocus() = 0;
    virtual AudioFocusType GetCurrentFocusType() const = 0;
    virtual void MediaSessionInfoChanged() = 0;
    virtual std::string request_id() const = 0;

    // The platform's delegate maker; the session asks it once.
    using Factory = std::function<std::unique_ptr<AudioFocusDelegate>(const std::shared_ptr<MediaSession>&)>;
    static void SetFactory(Factory factory);
    static std::unique_ptr<AudioFocusDelegate> Create(const std::shared_ptr<MediaSession>& session);
};

// A stream the session's port code tracks; the session keeps it weakly.
class MediaSessionStream {
public:
    virtual ~MediaSessionStream() = default;
};

class MediaSession : public std::enable_shared_from_this<MediaSession> {
public:
    enum class State : int32_t { kActive = 0, kSuspended = 1, kInactive = 2 };
    enum class SuspendType : int32_t { kUI = 0, kSystem = 1, kContent = 2 };

    State state() const;
    // An active session becomes suspended; a suspended one active again.
    void Suspend(SuspendType type);
    void Resume(SuspendType type);
    // Media started playing in the session (inactive becomes active).
    void OnPlaybackStarted();
    // Platform focus for playback through the delegate (made on first use);
    // false when the platform refused it.
    bool RequestSystemAudioFocus();
    void AbandonSystemAudioFocus();
    int suspend_count() const;
    int resume_count() const;

    // Port fields. Seconds, 0 = no platform-driven resume.
    int32_t audio_resume_interval() const;
    void set_audio_resume_interval(int32_t seconds);
    bool audio_exclusive() const;
    void set_audio_exclusive(bool exclusive);
    bool suspended_by_stream() const;
    void set_suspended_by_stream(bool suspended);
    // The active output streams (UI thread); an expired entry is a stream
    // that is gone.
    std::vector<std::weak_ptr<MediaSessionStream>>& active_streams() { return active_streams_; }

private:
    mutable std::mutex lock_;
    State state_ = State::kActive;
    int suspends_ = 0;
    int resumes_ = 0;
    int32_t audio_resume_interval_ = 0;
    bool audio_exclusive_ = false;
    bool suspended_by_stream_ = false;
    std::vector<std::weak_ptr<MediaSessionStream>> active_streams_;
    std::unique_ptr<AudioFocusDelegate> delegate_;  // UI thread
};

class WebContents;

// Told of the page's audio muting and of the page's end (UI thread).
class WebContentsObserver {
public:
    virtual ~WebContentsObserver() = default;
    virtual void DidUpdateAudioMutingState(bool /*muted*/) {}
    virtual void WebContentsDestroyed() {}
};

class WebContents : public std::enable_shared_from_this<WebContents> {
public:
    // Data a port keeps on a web contents under a fixed key; owned by it.
    class UserData {
    public:
        virtual ~UserData() = default;
    };

    static std::shared_ptr<WebContents> Create();
    // Observers are told WebContentsDestroyed here.
    ~WebContents();

    // UI thread. Observers are not owned and stay until removed.
    void AddObserver(WebContentsObserver* observer);
    void RemoveObserver(WebContentsObserver* observer);
    bool IsAudioMuted() const { return audio_muted_; }
    // Tells every observer when the state changes.
    void SetAudioMuted(bool muted);
    // The data under key, or null; setting replaces and frees the old data.
    UserData* GetUserData(const std::string& key) const;
    void SetUserData(const std::string& key, std::unique_ptr<UserData> data);

    // Platform players that are audible now; the page is audible while
    // one is. UI thread.
    void IncrementAudiblePlatformPlayers();
    void DecrementAudiblePlatformPlayers();
    int32_t audible_platform_players() const { return audible_platform_players_; }
    bool IsCurrentlyAudible() const { return currently_audible_; }

    // The session of this web contents, made on first use.
    std::shared_ptr<MediaSession> GetOrCreateMediaSession();
    // Makes the frame findable until the web contents goes.
    void AddRenderFrame(int32_t render_process_id, int32_t render_frame_id);
    // The web contents holding the frame, or null.
    static std::shared_ptr<WebContents> FromRenderFrame(int32_t render_process_id, int32_t render_frame_id);

private:
    WebContents() = default;
    std::mutex lock_;
    std::shared_ptr<MediaSession> session_;
    std::vector<std::pair<int32_t, int32_t>> frames_;
    std::vector<WebContentsObserver*> observers_;
    std::vector<std::pair<std::string, std::unique_ptr<UserData>>> user_data_;
    bool audio_muted_ = false;
    int32_t audible_platform_players_ = 0;
    bool currently_audible_ = false;

    void RecomputeAudible();
};

}  // namespace content

#endif
