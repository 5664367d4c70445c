// The player's events, moved from the player's thread to the bridge's
// sequence; a task that finds the bridge gone does nothing.
#ifndef MIVO_PEXA_PORT_MEDIA_BASE_MIVO_MEDIA_PLAYER_CALLBACK_H
#define MIVO_PEXA_PORT_MEDIA_BASE_MIVO_MEDIA_PLAYER_CALLBACK_H

#include <memory>

#include "port/media/base/mivo/mivo_media_player_bridge.h"

namespace media {

class MivoMediaPlayerCallback : public MIVO::Pexa::MivoMediaPlayerCallback {
public:
    MivoMediaPlayerCallback(std::shared_ptr<base::TaskRunner> task_runner, MivoMediaPlayerBridge::WeakBridge bridge);
    ~MivoMediaPlayerCallback() override = default;
    void OnInfo(int32_t type, int32_t extra, int32_t value) override;
    void OnError(int32_t error_type) override;

private:
    std::shared_ptr<base::TaskRunner> task_runner_;
    MivoMediaPlayerBridge::WeakBridge bridge_;
};

}  // namespace media

#endif
