// A test key session for sa_host (id kDrmKeySessionSaId): its decrypt module
// holds the keys of MIVO_DRM_KEY_TABLE, read when the service starts.
#include "drm_key_session_sa.h"
#include "media_key_session_service.h"
#include "system_ability.h"

namespace MIVO {
namespace DrmStandard {
namespace {

class DrmKeySessionService : public SystemAbility {
 public:
  DrmKeySessionService() : SystemAbility(kDrmKeySessionSaId, true) {}
  void OnStart() override {
    sptr<MediaKeySession> session(new MediaKeySession(new MediaDecryptModule(DrmKeyTable::FromEnvironment())));
    Publish(session->AsObject());
  }
};

DrmKeySessionService g_service;
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace DrmStandard
}  // namespace MIVO
