#include "sensor_client_proxy.h"

namespace MIVO {
namespace Sensors {
namespace {
// Registers the proxy's creator under "ISensorClient" while the library is
// loaded.
BrokerDelegator<SensorClientProxy> g_delegator;
}  // namespace
}  // namespace Sensors
}  // namespace MIVO
