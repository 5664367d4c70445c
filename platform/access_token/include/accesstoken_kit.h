// Client of the access-token stand-in (service 3503). Tokens are the ids the
// IPC stand-in reports for callers: the token of a process is its uid.
#ifndef MIVO_PLATFORM_ACCESSTOKEN_KIT_H
#define MIVO_PLATFORM_ACCESSTOKEN_KIT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Security {
namespace AccessToken {

using AccessTokenID = uint32_t;

// System-ability id of the access-token service.
constexpr int32_t ACCESS_TOKEN_SA_ID = 3503;

enum PermissionState : int {
    PERMISSION_DENIED = -1,
    PERMISSION_GRANTED = 0,
};

enum ATokenTypeEnum : int {
    TOKEN_INVALID = -1,
    TOKEN_HAP = 0,
    TOKEN_NATIVE = 1,
    TOKEN_SHELL = 2,
};

// What a permission change callback receives: type 1 granted, 0 revoked.
struct PermStateChangeInfo {
    int32_t permStateChangeType = 0;
    AccessTokenID tokenID = 0;
    std::string permissionName;
};

// Which changes a callback receives: changes of these tokens (every token
// when empty) to these permissions (every permission when empty).
struct PermStateChangeScope {
    std::vector<AccessTokenID> tokenIDs;
    std::vector<std::string> permList;
};

class PermStateChangeCallbackCustomize {
public:
    // Every change.
    PermStateChangeCallbackCustomize() = default;
    explicit PermStateChangeCallbackCustomize(const PermStateChangeScope& scope) : scope_(scope) {}
    virtual ~PermStateChangeCallbackCustomize() = default;
    const PermStateChangeScope& GetScope() const { return scope_; }
    // Whether a change of tokenID to permissionName is in the scope.
    bool InScope(AccessTokenID tokenID, const std::string& permissionName) const;
    // Runs on an IPC thread of the registering process.
    virtual void PermStateChangeCallback(PermStateChangeInfo& result) = 0;

private:
    PermStateChangeScope scope_;
};

// What GetVexaTokenInfo gives for an application token.
struct VexaTokenInfo {
    AccessTokenID tokenID = 0;
    std::string bundleName;
};

// What GetNativeTokenInfo gives for a native or shell token.
struct NativeTokenInfo {
    AccessTokenID tokenID = 0;
    std::string processName;
};

// Results of the token-information queries besides 0.
enum AccessTokenInfoError : int {
    // The token is unknown, or not of the asked kind.
    ERR_TOKENID_NOT_EXIST = -1,
    // The service cannot be reached or answered nonsense.
    ERR_SERVICE_ABNORMAL = -2,
};

class AccessTokenKit {
public:
    // PERMISSION_GRANTED when the token holds the permission; DENIED
    // otherwise, also when the service cannot be reached.
    static int VerifyAccessToken(AccessTokenID tokenID, const std::string& permissionName);
    // The token's type; TOKEN_INVALID for an unknown token or no service.
    static ATokenTypeEnum GetTokenTypeFlag(AccessTokenID tokenID);
    // 0 when registered; the callback stays registered while this process
    // and the service live.
    static int RegisterPermStateChangeCallback(const std::shared_ptr<PermStateChangeCallbackCustomize>& callback);
    // 0 when the callback was registered: it receives no change from now
    // on. ERR_INVALID_DATA for a null or unknown callback.
    static int UnRegisterPermStateChangeCallback(const std::shared_ptr<PermStateChangeCallbackCustomize>& callback);
    // 0 and the record for an application token (type TOKEN_HAP); an
    // AccessTokenInfoError otherwise, leaving info unchanged.
    static int GetVexaTokenInfo(AccessTokenID tokenID, VexaTokenInfo& info);
    // 0 and the record for a native or shell token; an AccessTokenInfoError
    // otherwise, leaving info unchanged.
    static int GetNativeTokenInfo(AccessTokenID tokenID, NativeTokenInfo& info);
    // Test hook: requests the service answered (verify, type and
    // token-information queries).
    static int32_t GetRequestCount();
};

}  // namespace AccessToken
}  // namespace Security
}  // namespace MIVO

#endif
