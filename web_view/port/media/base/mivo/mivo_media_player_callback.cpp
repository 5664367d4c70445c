/*
 * Turns the platform player's notifications into tasks on the bridge's sequence, so the bridge's
 * handlers do not run on the thread that reported. OnInfo picks the handler by type and OnError
 * narrows the error code first; both go through PostToBridge.
 */
#include "port/media/base/mivo/mivo_media_player_callback.h"

#include "base/logging.h"

namespace media {
namespace {

void PostToBridge(const std::shared_ptr<base::TaskRunner>& runner, const MivoMediaPlayerBridge::WeakBridge& bridge,
                  std::function<void(MivoMediaPlayerBridge*)> call)
{
    if (!runner) return;
    runner->PostTask([bridge, call] {
        // Looked up when the task runs, not when it is posted, so an event still queued when the
        // bridge is destroyed does nothing.
        auto alive = bridge.lock();
        if (alive && alive->bridge) call(alive->bridge);
    });
}

}  // namespace

MivoMediaPlayerCallback::MivoMediaPlayerCallback(std::shared_ptr<base::TaskRunner> task_runner,
                                                 MivoMediaPlayerBridge::WeakBridge bridge)
    : task_runner_(std::move(task_runner)), bridge_(std::move(bridge))
{
}

void MivoMediaPlayerCallback::OnInfo(int32_t type, int32_t extra, int32_t value)
{
    switch (type) {
        case MIVO::Pexa::INFO_TYPE_SEEKDONE:
            PostToBridge(task_runner_, bridge_, [](MivoMediaPlayerBridge* b) { b->OnSeekDone(); });
            break;
        case MIVO::Pexa::INFO_TYPE_EOS:
            PostToBridge(task_runner_, bridge_, [](MivoMediaPlayerBridge* b) { b->OnPlaybackCompleted(); });
            break;
        case MIVO::Pexa::INFO_TYPE_STATE_CHANGE:
            // The new state arrives in extra, whereas the interrupt below uses value.
            PostToBridge(task_runner_, bridge_, [extra](MivoMediaPlayerBridge* b) { b->OnPlayerStateChanged(extra); });
            break;
        case MIVO::Pexa::INFO_TYPE_INTERRUPT_EVENT:
            PostToBridge(task_runner_, bridge_, [value](MivoMediaPlayerBridge* b) { b->OnPlayerInterrupt(value); });
            break;
        default:
            break;
    }
}

void MivoMediaPlayerCallback::OnError(int32_t error_type)
{
    LOG(ERROR) << "media player error";
    // 0 and 1 pass unchanged and anything else becomes 3, so 2 and 7 look the same to the client.
    int32_t mapped = error_type == 0 ? 0 : error_type == 1 ? 1 : 3;
    PostToBridge(task_runner_, bridge_, [mapped](MivoMediaPlayerBridge* b) { b->OnPlayerError(mapped); });
}

}  // namespace media
