// The consumer surface the player writes into: the graphics stand-in's
// buffer queue behind the adapter interface.
#ifndef MIVO_PEXA_SRC_PLAYER_SURFACE_H
#define MIVO_PEXA_SRC_PLAYER_SURFACE_H

#include <map>
#include <mutex>
#include <string>

#include "media_player_adapter.h"
#include "surface.h"

namespace MIVO {
namespace Pexa {

class PlayerSurface : public ConsumerSurfaceAdapter {
public:
    PlayerSurface();
    ~PlayerSurface() override;
    int32_t RegisterConsumerListener(std::unique_ptr<IBufferConsumerListenerAdapter> listener) override;
    int32_t ReleaseBuffer(std::unique_ptr<SurfaceBufferAdapter> buffer, int32_t fence) override;
    int32_t SetUserData(const std::string& key, const std::string& value) override;
    std::string GetUserData(const std::string& key) override;
    int32_t SetQueueSize(uint32_t queueSize) override;
    sptr<MIVO::Surface> Producer() { return consumer_->GetProducer(); }

private:
    sptr<MIVO::IConsumerSurface> consumer_;
    std::mutex mutex_;
    std::map<std::string, std::string> userData_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
