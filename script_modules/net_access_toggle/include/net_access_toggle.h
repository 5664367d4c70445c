#ifndef MIVO_NET_ACCESS_TOGGLE_H
#define MIVO_NET_ACCESS_TOGGLE_H

#include <cstdint>

extern "C" {

// Allows (allowed != 0) or withdraws network use for uid through the
// network-connection client; returns the client's result unchanged.
int32_t SetInternetPermission(uint32_t uid, uint8_t allowed);

}

#endif  // MIVO_NET_ACCESS_TOGGLE_H
