// The key session's proxy creator for "IMediaKeySessionService", registered
// while this library is loaded and removed at unload, so that a remote key
// session handed to the engine becomes a usable MediaKeySessionServiceProxy.
#include "media_key_session_service.h"

namespace MIVO {
namespace Media {
namespace {

const BrokerDelegator<DrmStandard::MediaKeySessionServiceProxy> g_keySessionDelegator;

}  // namespace
}  // namespace Media
}  // namespace MIVO
