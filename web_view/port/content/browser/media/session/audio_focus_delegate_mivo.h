// Platform audio focus for a page's media session: requested before the
// page plays, abandoned when it stops; the platform suspends and resumes
// the session when another application takes or returns focus.
#ifndef MIVO_PEXA_PORT_CONTENT_BROWSER_MEDIA_SESSION_AUDIO_FOCUS_DELEGATE_MIVO_H
#define MIVO_PEXA_PORT_CONTENT_BROWSER_MEDIA_SESSION_AUDIO_FOCUS_DELEGATE_MIVO_H

#include <memory>
#include <string>

#include "audio_system_manager_adapter.h"
#include "base/task.h"
#include "content/browser/media_session.h"

namespace content {

class AudioInterruptCallback : public MIVO::Pexa::AudioManagerCallbackAdapter {
public:
    AudioInterruptCallback(std::weak_ptr<MediaSession> session, std::shared_ptr<base::TaskRunner> ui_runner);
    void OnSuspend() override;
    void OnResume() override;

private:
    std::weak_ptr<MediaSession> session_;
    std::shared_ptr<base::TaskRunner> ui_runner_;
};

class AudioFocusDelegateMIVO : public AudioFocusDelegate {
public:
    explicit AudioFocusDelegateMIVO(std::weak_ptr<MediaSession> session);
    ~AudioFocusDelegateMIVO() override = default;
    AudioFocusResult RequestAudioFocus(AudioFocusType type) override;
    void AbandonAudioFocus() override;
    AudioFocusType GetCurrentFocusType() const override { return AudioFocusType::kGain; }
    void MediaSessionInfoChanged() override {}
    std::string request_id() const override { return std::string(); }

    // Installs the delegate as the kit's audio focus delegate.
    static void Install();

private:
    std::weak_ptr<MediaSession> session_;
    std::shared_ptr<AudioInterruptCallback> callback_;
};

}  // namespace content

#endif
