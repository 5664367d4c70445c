/*
 * Keeps the newest sensor events in a fixed-size ring that the callback object allocates and
 * frees. ReportEventCallback works on the ring of the object passed as cb, not on its own.
 */
#include "report_data_callback.h"

#include <cstring>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "ReportDataCallback"};
}  // namespace

ReportDataCallback::ReportDataCallback()
{
    eventsBuf_.circularBuf = new SensorData[CIRCULAR_BUF_LEN]();
}

ReportDataCallback::~ReportDataCallback()
{
    delete[] eventsBuf_.circularBuf;
    eventsBuf_.circularBuf = nullptr;
}

int32_t ReportDataCallback::ReportEventCallback(SensorData* event, sptr<ReportDataCallback> cb)
{
    CHKPR(event, SR_INVALID_INPUT);
    CHKPR(cb, SR_INVALID_INPUT);
    CircularEventBuf& ring = cb->eventsBuf_;
    CHKPR(ring.circularBuf, SR_INVALID_INPUT);
    memcpy(&ring.circularBuf[ring.writePosition], event, sizeof(SensorData));
    ring.writePosition = (ring.writePosition + 1) % CIRCULAR_BUF_LEN;
    // Until the ring is full only the count grows, and the read position stays on the first event.
    if (ring.eventNum < CIRCULAR_BUF_LEN) {
        ++ring.eventNum;
        return SR_OK;
    }
    // Full: the oldest event was just overwritten.
    ring.readPos = (ring.readPos + 1) % CIRCULAR_BUF_LEN;
    ++cb->overwritten_;
    auto now = std::chrono::steady_clock::now();
    // The total counts each overwrite, but the warning appears at most once a second, so a long
    // overflow does not flood the log.
    if (now - cb->lastOverwriteLog_ >= std::chrono::seconds(1)) {
        cb->lastOverwriteLog_ = now;
        SEN_LOGW("Event ring full, oldest events overwritten, total:%{public}llu",
                 static_cast<unsigned long long>(cb->overwritten_));
    }
    return SR_OK;
}

}  // namespace Sensors
}  // namespace MIVO
