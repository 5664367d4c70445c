// Screen-edge hot areas: where the pointer is against the four strips
// along the display's edges, and whether it pushes against its edge; each
// processed event goes to every listener as a hot-area packet.
#ifndef MIVO_COOPERATION_COORDINATION_HOT_AREA_H
#define MIVO_COOPERATION_COORDINATION_HOT_AREA_H

#include <list>
#include <memory>
#include <mutex>

#include "coordination_message.h"
#include "net_packet.h"
#include "pointer_event.h"
#include "refbase.h"
#include "singleton.h"
#include "stream_session.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationHotArea {
public:
    struct HotAreaInfo : public RefBase {
        std::shared_ptr<StreamSession> session = nullptr;
        MessageId messageId = MessageId::INVALID;
    };

    CoordinationHotArea() = default;
    ~CoordinationHotArea() = default;
    CoordinationHotArea(const CoordinationHotArea&) = delete;
    CoordinationHotArea& operator=(const CoordinationHotArea&) = delete;

    // A second instance of the class's own, created once; the plug-in
    // uses the DelayedSingleton one.
    static std::shared_ptr<CoordinationHotArea> GetInstance();

    // Replaces the listener of the same session in place, or goes last.
    void AddHotAreaListener(sptr<HotAreaInfo> event);
    void RemoveHotAreaListener(sptr<HotAreaInfo> event);
    // Classifies the event and tells every listener: 0, or -1 without
    // listeners (nothing changes then) or without an event.
    int32_t ProcessData(std::shared_ptr<MIVO::ZOD::PointerEvent> pointerEvent);
    void SetWidth(int32_t deviceWidth);
    void SetHeight(int32_t deviceHeight);

    // The state of the last processed event.
    HotAreaType GetType() const;
    bool IsEdge() const;

private:
    // All under mutex_.
    void CheckInHotArea();
    void CheckPointerToEdge(HotAreaType type);
    void NotifyMessage();
    int32_t OnHotAreaMessage(HotAreaType msg, bool isEdge);
    void NotifyHotAreaMessage(std::shared_ptr<StreamSession> sess, MessageId msgId, HotAreaType msg, bool isEdge);

    mutable std::mutex mutex_;
    int32_t width_ = 720;
    int32_t height_ = 1280;
    int32_t displayX_ = 0;
    int32_t displayY_ = 0;
    int32_t deltaX_ = 0;
    int32_t deltaY_ = 0;
    bool isEdge_ = false;
    HotAreaType type_ = HotAreaType::AREA_NONE;
    std::list<sptr<HotAreaInfo>> hotAreaCallbacks_;
};

#define HotAreaMgr ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::CoordinationHotArea>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
