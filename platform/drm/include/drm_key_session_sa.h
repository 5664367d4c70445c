// The id under which sa_host's test key session (libdrm_key_session_sa) is
// registered.
#ifndef MIVO_PLATFORM_DRM_KEY_SESSION_SA_H
#define MIVO_PLATFORM_DRM_KEY_SESSION_SA_H

#include <cstdint>

namespace MIVO {
namespace DrmStandard {
constexpr int32_t kDrmKeySessionSaId = 3601;
}  // namespace DrmStandard
}  // namespace MIVO

#endif
