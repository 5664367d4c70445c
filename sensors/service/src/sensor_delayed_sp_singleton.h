// The service's own singleton: a strong reference made on first use under
// a mutex that every call takes.
#ifndef MIVO_SENSORS_SENSOR_DELAYED_SP_SINGLETON_H
#define MIVO_SENSORS_SENSOR_DELAYED_SP_SINGLETON_H

#include "singleton.h"

namespace MIVO {
namespace Sensors {

template <typename T>
using SensorDelayedSpSingleton = DelayedSpSingleton<T>;

}  // namespace Sensors
}  // namespace MIVO

#endif
