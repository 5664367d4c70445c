// Cooperation utilities used here.
#ifndef MIVO_COOPERATION_COORDINATION_UTIL_H
#define MIVO_COOPERATION_COORDINATION_UTIL_H

#include <string>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace COORDINATION {

// This device's network id on the soft bus; empty when it cannot be had.
std::string GetLocalNetworkId();

}  // namespace COORDINATION
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
