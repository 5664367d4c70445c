/*
 * Holds the checks, member lookups and send step that the domain clients build on. The lookups
 * return null after logging, so a caller tests the pointer and returns.
 */
#include "domain_support.h"

#include "lumo_inspector/session.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

bool IsJsonObject(const std::unique_ptr<PtJson>& json, const char* logPrefix) {
  if (json == nullptr) {
    LOGE("%{public}sjson parse error", logPrefix);
    return false;
  }
  if (!json->IsObject()) {
    LOGE("%{public}sjson parse format error", logPrefix);
    // The root is released here, so after a false result the caller must not read json again.
    json->ReleaseRoot();
    return false;
  }
  return true;
}

namespace {
using Getter = qolma::ecmascript::tooling::Result (PtJson::*)(const char*, std::unique_ptr<PtJson>*) const;

// The member pointer get picks GetObject or GetArray, which lets both lookups share one error
// path.
std::unique_ptr<PtJson> FindMember(const PtJson& json, Getter get, const char* key, const char* errorLog) {
  std::unique_ptr<PtJson> member;
  if ((json.*get)(key, &member) != qolma::ecmascript::tooling::Result::SUCCESS) {
    LOGE(errorLog);
    return nullptr;
  }
  return member;
}
}  // namespace

std::unique_ptr<PtJson> FindObject(const PtJson& json, const char* key, const char* errorLog) {
  return FindMember(json, &PtJson::GetObject, key, errorLog);
}

std::unique_ptr<PtJson> FindArray(const PtJson& json, const char* key, const char* errorLog) {
  return FindMember(json, &PtJson::GetArray, key, errorLog);
}

void SendToSession(uint32_t sessionId, const char* method, const std::unique_ptr<PtJson>& params,
                   const char* domain) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId);
  if (session != nullptr) {
    // The message id is drawn only once the session is known, so a missing session uses none up.
    SendRequest(*session, session->GetMessageId(), method, params, domain);
  }
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
