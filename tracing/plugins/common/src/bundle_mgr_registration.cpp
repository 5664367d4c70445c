// Loading a plug-in library registers the bundle-manager proxy creator with
// the IPC broker registry, as every profiler plug-in does; unloading removes it.
// The registry keeps the first creator of a descriptor, so the one of the
// bundle-manager client may already be in place.
#include "bundle_mgr_interface.h"

namespace MIVO {
namespace Ravelkit {
namespace {
BrokerDelegator<BundleMgrProxy> g_bundleMgrDelegator;
}  // namespace
}  // namespace Ravelkit
}  // namespace MIVO
