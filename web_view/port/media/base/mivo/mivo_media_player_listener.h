// Frames of the consumer surface, moved from its thread to the bridge's
// sequence: the size first, then the buffer.
#ifndef MIVO_PEXA_PORT_MEDIA_BASE_MIVO_MEDIA_PLAYER_LISTENER_H
#define MIVO_PEXA_PORT_MEDIA_BASE_MIVO_MEDIA_PLAYER_LISTENER_H

#include <memory>

#include "port/media/base/mivo/mivo_media_player_bridge.h"

namespace media {

class MivoMediaPlayerListener : public MIVO::Pexa::IBufferConsumerListenerAdapter {
public:
    MivoMediaPlayerListener(std::shared_ptr<base::TaskRunner> task_runner, MivoMediaPlayerBridge::WeakBridge bridge);
    ~MivoMediaPlayerListener() override = default;
    void OnBufferAvailable(std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter> buffer) override;

private:
    std::shared_ptr<base::TaskRunner> task_runner_;
    MivoMediaPlayerBridge::WeakBridge bridge_;
};

}  // namespace media

#endif
