/*
 * Answers two questions about a caller's token through the access token kit: whether it holds a
 * named permission, and whether it belongs to a system application.
 */
#include <string>

#include "accesstoken_kit.h"
#include "c_request_glue.h"
#include "request_log.h"
#include "tokenid_kit.h"

using namespace MIVO::Security::AccessToken;

extern "C" bool DownloadServerCheckPermission(uint64_t tokenId, CStringWrapper permission)
{
    // Narrows to the 32-bit token id; RequestIsSystemAPI passes all 64 bits instead, because the
    // system flag lies in the upper half.
    auto token = static_cast<AccessTokenID>(tokenId);
    if (AccessTokenKit::GetTokenTypeFlag(token) == TOKEN_INVALID) {
        REQUEST_LOGE("invalid token id");
        return false;
    }
    std::string name = permission.cStr == nullptr ? std::string() : std::string(permission.cStr, permission.len);
    if (AccessTokenKit::VerifyAccessToken(token, name) != PERMISSION_GRANTED) {
        REQUEST_LOGE("check permission failed");
        return false;
    }
    REQUEST_LOGD("check permission success");
    return true;
}

extern "C" bool RequestIsSystemAPI(uint64_t tokenId)
{
    return TokenIdKit::IsSystemAppByFullTokenID(tokenId);
}
