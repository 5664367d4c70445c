#include <string>

#include "c_request_glue.h"
#include "common_event_manager.h"
#include "request_log.h"

using namespace MIVO::EventFwk;

extern "C" void PublishStateChangeEvents(const char* bundleName, uint32_t bundleNameLen, uint32_t taskId,
                                         int32_t state)
{
    REQUEST_LOGD("PublishStateChangeEvents in.");
    std::string bundle = bundleName == nullptr ? std::string() : std::string(bundleName, bundleNameLen);
    MIVO::TessRun::Want want;
    want.SetAction("mivo.request.event.COMPLETE");
    want.SetBundle(bundle);
    CommonEventData data(want, state, std::to_string(taskId));
    CommonEventPublishInfo publishInfo;
    publishInfo.SetBundleName(bundle);
    if (!CommonEventManager::PublishCommonEvent(data, publishInfo)) {
        REQUEST_LOGE("PublishStateChangeEvents failed!");
    }
}
