// The device service of the browser process: the location provider, the
// time-zone monitor, the battery manager and the passive network notifier
// on a thread of their own ("DeviceService"), their reports passed on to
// every page through the kit's device emulation (positions, zone, battery,
// offline).
#ifndef MIVO_PORT_DEVICE_SERVICE_MIVO_H
#define MIVO_PORT_DEVICE_SERVICE_MIVO_H

namespace device {

class DeviceServiceMivo {
public:
    // Once per process, after the framework is up; later calls do nothing.
    static void Start();
    // Ends the service's thread and its providers (tests, shutdown).
    static void Stop();
};

}  // namespace device

#endif
