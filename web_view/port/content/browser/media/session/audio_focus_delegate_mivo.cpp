/*
 * Asks the platform for audio focus on behalf of a media session and carries the platform's
 * interrupts back to that session. The first successful request registers one
 * AudioInterruptCallback, which callback_ keeps for later requests. Interrupts are posted to the
 * task runner that was current at that request. Delegate and callback both hold the session
 * weakly, so neither keeps it alive.
 */
#include "port/content/browser/media/session/audio_focus_delegate_mivo.h"

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"

namespace content {
namespace {

// Media playback: usage 1, content 2, stream type 1, session 0.
MIVO::Pexa::AudioAdapterInterrupt PlaybackInterrupt()
{
    MIVO::Pexa::AudioAdapterInterrupt interrupt;
    interrupt.streamUsage = 1;
    interrupt.contentType = 2;
    interrupt.streamType = 1;
    interrupt.sessionID = 0;
    return interrupt;
}

// Without a runner the task runs at once, on the caller's thread.
void OnUi(const std::shared_ptr<base::TaskRunner>& runner, std::function<void()> task)
{
    if (runner) {
        runner->PostTask(std::move(task));
    } else {
        task();
    }
}

}  // namespace

AudioInterruptCallback::AudioInterruptCallback(std::weak_ptr<MediaSession> session,
                                               std::shared_ptr<base::TaskRunner> ui_runner)
    : session_(std::move(session)), ui_runner_(std::move(ui_runner))
{
}

void AudioInterruptCallback::OnSuspend()
{
    // The task captures the weak pointer and not this, so it may outlive the callback object. The
    // session's state is read when the task runs, so one that stopped being active in the meantime
    // is left alone.
    std::weak_ptr<MediaSession> weak = session_;
    OnUi(ui_runner_, [weak] {
        std::shared_ptr<MediaSession> session = weak.lock();
        if (session && session->state() == MediaSession::State::kActive &&
            base::FeatureList::IsEnabled(kAudioFocusMediaSession)) {
            session->Suspend(MediaSession::SuspendType::kSystem);
        }
    });
}

void AudioInterruptCallback::OnResume()
{
    std::weak_ptr<MediaSession> weak = session_;
    OnUi(ui_runner_, [weak] {
        std::shared_ptr<MediaSession> session = weak.lock();
        // Unlike the suspend, this does not depend on the feature; a session in any state but
        // suspended is left as it is.
        if (session && session->state() == MediaSession::State::kSuspended) {
            session->Resume(MediaSession::SuspendType::kSystem);
        }
    });
}

AudioFocusDelegateMIVO::AudioFocusDelegateMIVO(std::weak_ptr<MediaSession> session) : session_(std::move(session)) {}

AudioFocusDelegate::AudioFocusResult AudioFocusDelegateMIVO::RequestAudioFocus(AudioFocusType)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    // With this switch the request succeeds without asking the platform, and no interrupt callback
    // is registered.
    if (command_line && command_line->HasSwitch("mivo-enhance-surface")) {
        LOG(ERROR) << "audio focus is not support in enhance";
        return AudioFocusResult::kSuccess;
    }
    MIVO::Pexa::AudioSystemManagerAdapter* system = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetAudioSystemManager();
    if (!system || system->RequestAudioFocus(PlaybackInterrupt()) != 0) {
        LOG(ERROR) << "request audio focus failed";
        return AudioFocusResult::kFailed;
    }
    // Focus is asked for on each request, but the callback is registered only once.
    if (callback_) return AudioFocusResult::kSuccess;
    callback_ = std::make_shared<AudioInterruptCallback>(session_, base::GetCurrentTaskRunner());
    if (system->SetAudioManagerInterruptCallback(callback_) != 0) {
        LOG(ERROR) << "set audio interrupt callback failed";
        // Cleared so that the next request tries to register again; a callback_ left set would
        // make it return success at the check above.
        callback_.reset();
        return AudioFocusResult::kFailed;
    }
    return AudioFocusResult::kSuccess;
}

void AudioFocusDelegateMIVO::AbandonAudioFocus()
{
    // callback_ is kept, so a later request only has to ask for focus.
    MIVO::Pexa::AudioSystemManagerAdapter* system = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetAudioSystemManager();
    if (system) system->AbandonAudioFocus(PlaybackInterrupt());
}

void AudioFocusDelegateMIVO::Install()
{
    AudioFocusDelegate::SetFactory([](const std::shared_ptr<MediaSession>& session) -> std::unique_ptr<AudioFocusDelegate> {
        return std::make_unique<AudioFocusDelegateMIVO>(session);
    });
}

}  // namespace content
