// Switches the Wi-Fi driver's receive-listen power saving off while a
// low-latency application is in front and on otherwise. The Wi-Fi service
// reports foreground changes one at a time; there is no lock.
#ifndef MIVO_SERVICE_LIBS_WIFI_RX_LISTEN_ARBITRATION_H
#define MIVO_SERVICE_LIBS_WIFI_RX_LISTEN_ARBITRATION_H

#include "app_state_data.h"

namespace MIVO {
namespace Wifi {

class RxListenArbitration {
public:
    static RxListenArbitration& GetInstance();

    RxListenArbitration(const RxListenArbitration&) = delete;
    RxListenArbitration& operator=(const RxListenArbitration&) = delete;

    // Only a focused application in state 2 counts.
    void OnForegroundAppChanged(const Ravelkit::AppStateData& appStateData);
    // Sends "N" when a low-latency application is in front and receive-listen
    // is on, "Y" when neither; a failed command leaves the state as it was.
    void CheckRxListenSwitch();

private:
    RxListenArbitration();
    ~RxListenArbitration();

    bool lowLatencyAppActive = false;
    bool rxListenOn = false;
};

}  // namespace Wifi
}  // namespace MIVO

#endif
