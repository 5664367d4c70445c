#include "ability_manager_client.h"
#include "c_request_glue.h"
#include "request_log.h"

extern "C" CStringWrapper GetTopBundleName(void)
{
    MIVO::Ravelkit::ElementName element = MIVO::TessRun::AbilityManagerClient::GetInstance()->GetTopAbility(true);
    std::string bundle = element.GetBundleName();
    REQUEST_LOGD("top bundle name is %{public}s", bundle.c_str());
    return WrapperCString(bundle);
}
