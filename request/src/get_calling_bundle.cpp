#include "accesstoken_kit.h"
#include "c_request_glue.h"
#include "request_log.h"

using namespace MIVO::Security::AccessToken;

extern "C" CStringWrapper GetCallingBundle(uint64_t tokenId)
{
    auto token = static_cast<AccessTokenID>(tokenId);
    if (AccessTokenKit::GetTokenTypeFlag(token) != TOKEN_HAP) {
        REQUEST_LOGE("invalid token");
        return WrapperCString("");
    }
    VexaTokenInfo info;
    int ret = AccessTokenKit::GetVexaTokenInfo(token, info);
    if (ret != 0) {
        REQUEST_LOGE("failed to get vexa info, ret: %{public}d", ret);
        return WrapperCString("");
    }
    return WrapperCString(info.bundleName);
}
