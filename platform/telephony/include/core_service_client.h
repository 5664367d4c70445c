// Stand-in for the telephony core-service and cellular-data clients. The
// SIM table is the file named by MIVO_TELEPHONY_FILE, read on every call:
//   simcount <n>
//   active <slot> [<slot> ...]
//   dataslot <slot>            (negative: no valid default data slot)
//   roaming <slot> <0|1>
//   nostate <slot>             (GetNetworkState finds no state there)
// The telephony service itself (id 4010) is libtelephony_sa.so for sa_host;
// these clients do not need it.
#ifndef MIVO_PLATFORM_CORE_SERVICE_CLIENT_H
#define MIVO_PLATFORM_CORE_SERVICE_CLIENT_H

#include <cstdint>
#include <vector>

#include "refbase.h"

namespace MIVO {
namespace Telephony {

constexpr int32_t TELEPHONY_CORE_SERVICE_SYS_ABILITY_ID = 4010;

class NetworkState : public virtual RefBase {
public:
    explicit NetworkState(bool roaming = false) : roaming_(roaming) {}
    bool IsRoaming() const { return roaming_; }

private:
    bool roaming_;
};

class CoreServiceClient {
public:
    static CoreServiceClient& GetInstance();
    int32_t GetMaxSimCount();
    bool IsSimActive(int32_t slotId);
    // 0 and a state, or an error and a null state.
    int32_t GetNetworkState(int32_t slotId, sptr<NetworkState>& networkState);
    // Test hook: the slots GetNetworkState was asked for, in order.
    std::vector<int32_t> NetworkStateQueries();
    void ClearQueries();

private:
    CoreServiceClient() = default;
};

class CellularDataClient {
public:
    static CellularDataClient& GetInstance();
    int32_t GetDefaultCellularDataSlotId();

private:
    CellularDataClient() = default;
};

}  // namespace Telephony
}  // namespace MIVO

#endif
