/*
 * Runs service functions on a named event runner, five seconds after they are posted.
 * RequestInitServiceHandler has to come first: until then RequestPostTask logs an error and drops
 * the function.
 */
#include <memory>

#include "c_request_glue.h"
#include "c_event_handler.h"
#include "request_log.h"

// Unguarded: the service initialises it once before posting anything.
std::shared_ptr<MIVO::Ravelkit::EventHandler> serviceHandler_;

extern "C" void RequestInitServiceHandler(void)
{
    REQUEST_LOGD("RequestInitServiceHandler started.");
    // A second call keeps the existing handler and the tasks already posted to it.
    if (serviceHandler_ != nullptr) {
        REQUEST_LOGE("RequestInitServiceHandler already init.");
        return;
    }
    std::shared_ptr<MIVO::Ravelkit::EventRunner> runner = MIVO::Ravelkit::EventRunner::Create("DownloadServiceAbility");
    serviceHandler_ = std::make_shared<MIVO::Ravelkit::EventHandler>(runner);
    REQUEST_LOGD("RequestInitServiceHandler succeeded.");
}

extern "C" void RequestPostTask(RequestTaskFunc fun)
{
    REQUEST_LOGD("RequestPostTask");
    if (serviceHandler_ == nullptr) {
        REQUEST_LOGE("serviceHandler_ is null");
        return;
    }
    constexpr int64_t INIT_INTERVAL = 5000L;
    serviceHandler_->PostTask([fun]() {
        // A null function is still posted and does nothing when its turn comes.
        if (fun != nullptr) {
            fun();
        }
    }, INIT_INTERVAL, static_cast<MIVO::Ravelkit::EventQueue::Priority>(2));
    REQUEST_LOGE("DownloadServiceAbility Init failed. Try again 5s later");
}
