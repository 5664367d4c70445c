#include "port/media/base/mivo/mivo_media_player_listener.h"

namespace media {

MivoMediaPlayerListener::MivoMediaPlayerListener(std::shared_ptr<base::TaskRunner> task_runner,
                                                 MivoMediaPlayerBridge::WeakBridge bridge)
    : task_runner_(std::move(task_runner)), bridge_(std::move(bridge))
{
}

void MivoMediaPlayerListener::OnBufferAvailable(std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter> buffer)
{
    if (!task_runner_ || !buffer) return;
    int32_t width = buffer->GetWidth();
    int32_t height = buffer->GetHeight();
    MivoMediaPlayerBridge::WeakBridge bridge = bridge_;
    task_runner_->PostTask([bridge, width, height] {
        auto alive = bridge.lock();
        if (alive && alive->bridge) alive->bridge->OnVideoSizeChanged(width, height);
    });
    // A task that is dropped, or finds the bridge gone, destroys the buffer
    // without giving it back: its surface is going too.
    auto held = std::make_shared<std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter>>(std::move(buffer));
    task_runner_->PostTask([bridge, held] {
        auto alive = bridge.lock();
        if (alive && alive->bridge) alive->bridge->OnBufferAvailable(std::move(*held));
    });
}

}  // namespace media
