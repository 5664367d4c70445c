#include "coordination_hot_area.h"

#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationHotArea"};
constexpr int64_t HOT_AREA_WIDTH = 100;
constexpr int64_t HOT_AREA_MARGIN = 200;

}  // namespace

std::shared_ptr<CoordinationHotArea> CoordinationHotArea::GetInstance()
{
    static std::once_flag flag;
    static std::shared_ptr<CoordinationHotArea> instance;
    std::call_once(flag, [] { instance = std::make_shared<CoordinationHotArea>(); });
    return instance;
}

void CoordinationHotArea::AddHotAreaListener(sptr<HotAreaInfo> event)
{
    CALL_DEBUG_ENTER;
    CHKPV(event);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& info : hotAreaCallbacks_) {
        if (info != nullptr && info->session == event->session) {
            info = event;
            return;
        }
    }
    hotAreaCallbacks_.push_back(event);
}

void CoordinationHotArea::RemoveHotAreaListener(sptr<HotAreaInfo> event)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (hotAreaCallbacks_.empty() || event == nullptr) {
        FI_LOGE("Failed to remove hot area listener");
        return;
    }
    for (auto it = hotAreaCallbacks_.begin(); it != hotAreaCallbacks_.end(); ++it) {
        if (*it != nullptr && (*it)->session == event->session) {
            hotAreaCallbacks_.erase(it);
            return;
        }
    }
}

int32_t CoordinationHotArea::ProcessData(std::shared_ptr<MIVO::ZOD::PointerEvent> pointerEvent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Without listeners events are not even looked at, nor logged.
    if (hotAreaCallbacks_.empty()) {
        return -1;
    }
    CALL_DEBUG_ENTER;
    CHKPR(pointerEvent, -1);
    MIVO::ZOD::PointerEvent::PointerItem pointerItem;
    pointerEvent->GetPointerItem(pointerEvent->GetPointerId(), pointerItem);
    displayX_ = pointerItem.GetDisplayX();
    displayY_ = pointerItem.GetDisplayY();
    deltaX_ = pointerItem.GetRawDx();
    deltaY_ = pointerItem.GetRawDy();
    CheckInHotArea();
    CheckPointerToEdge(type_);
    NotifyMessage();
    return 0;
}

// The bounds are taken in 64 bits: a size near the int32 limits would
// overflow them.
void CoordinationHotArea::CheckInHotArea()
{
    CALL_DEBUG_ENTER;
    const int64_t x = displayX_;
    const int64_t y = displayY_;
    const int64_t width = width_;
    const int64_t height = height_;
    const bool inSideRange = y >= HOT_AREA_MARGIN && y <= height - HOT_AREA_MARGIN;
    const bool inTopRange = x >= HOT_AREA_MARGIN && x <= width - HOT_AREA_MARGIN;
    if (x <= HOT_AREA_WIDTH && inSideRange) {
        type_ = HotAreaType::AREA_LEFT;
    } else if (x >= width - HOT_AREA_WIDTH && inSideRange) {
        type_ = HotAreaType::AREA_RIGHT;
    } else if (y <= HOT_AREA_WIDTH && inTopRange) {
        type_ = HotAreaType::AREA_TOP;
    } else if (y >= height - HOT_AREA_WIDTH && inTopRange) {
        type_ = HotAreaType::AREA_BOTTOM;
    } else {
        type_ = HotAreaType::AREA_NONE;
    }
}

void CoordinationHotArea::CheckPointerToEdge(HotAreaType type)
{
    CALL_DEBUG_ENTER;
    const int64_t x = displayX_;
    const int64_t y = displayY_;
    switch (type) {
        case HotAreaType::AREA_LEFT:
            isEdge_ = x < 1 && deltaX_ < 0;
            break;
        case HotAreaType::AREA_RIGHT:
            isEdge_ = x >= static_cast<int64_t>(width_) - 1 && deltaX_ > 0;
            break;
        case HotAreaType::AREA_TOP:
            isEdge_ = y < 1 && deltaY_ < 0;
            break;
        case HotAreaType::AREA_BOTTOM:
            isEdge_ = y >= static_cast<int64_t>(height_) - 1 && deltaY_ > 0;
            break;
        default:
            isEdge_ = false;
            break;
    }
}

void CoordinationHotArea::NotifyMessage()
{
    CALL_DEBUG_ENTER;
    OnHotAreaMessage(type_, isEdge_);
}

int32_t CoordinationHotArea::OnHotAreaMessage(HotAreaType msg, bool isEdge)
{
    CALL_DEBUG_ENTER;
    if (hotAreaCallbacks_.empty()) {
        FI_LOGW("Failed to invoke the listening interface, hotAreaCallbacks_ is empty");
        return -1;
    }
    for (const auto& info : hotAreaCallbacks_) {
        CHKPC(info);
        NotifyHotAreaMessage(info->session, info->messageId, msg, isEdge);
    }
    return 0;
}

void CoordinationHotArea::NotifyHotAreaMessage(std::shared_ptr<StreamSession> sess, MessageId msgId,
                                               HotAreaType msg, bool isEdge)
{
    CALL_DEBUG_ENTER;
    CHKPV(sess);
    NetPacket pkt(msgId);
    if (!pkt.Write(displayX_) || !pkt.Write(displayY_) || !pkt.Write(static_cast<int32_t>(msg)) ||
        !pkt.Write(isEdge)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Write data failed", "operator<<");
    }
    if (pkt.ChkRWError()) {
        FI_LOGE("Packet write data failed");
        return;
    }
    if (!sess->SendMsg(pkt)) {
        FI_LOGE("Sending failed");
    }
}

void CoordinationHotArea::SetWidth(int32_t deviceWidth)
{
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = deviceWidth;
}

void CoordinationHotArea::SetHeight(int32_t deviceHeight)
{
    std::lock_guard<std::mutex> lock(mutex_);
    height_ = deviceHeight;
}

HotAreaType CoordinationHotArea::GetType() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return type_;
}

bool CoordinationHotArea::IsEdge() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return isEdge_;
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
