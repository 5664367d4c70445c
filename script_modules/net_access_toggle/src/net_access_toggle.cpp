#include "net_access_toggle.h"

#include "net_conn_client.h"

extern "C" __attribute__((visibility("default"))) int32_t SetInternetPermission(uint32_t uid, uint8_t allowed)
{
    return MIVO::NetManagerStandard::NetConnClient::GetInstance().SetInternetPermission(uid, allowed);
}
