// Certificate status bits of a verification and their mapping to a net
// error: the most serious error bit present wins.
#ifndef ENGINE_KIT_NET_CERT_CERT_STATUS_FLAGS_H
#define ENGINE_KIT_NET_CERT_CERT_STATUS_FLAGS_H

#include <cstdint>

#include "net/base/net_errors.h"

namespace net {

using CertStatus = uint32_t;

constexpr CertStatus CERT_STATUS_COMMON_NAME_INVALID = 1u << 0;
constexpr CertStatus CERT_STATUS_DATE_INVALID = 1u << 1;
constexpr CertStatus CERT_STATUS_AUTHORITY_INVALID = 1u << 2;
constexpr CertStatus CERT_STATUS_REVOKED = 1u << 6;
constexpr CertStatus CERT_STATUS_INVALID = 1u << 7;
constexpr CertStatus CERT_STATUS_WEAK_SIGNATURE_ALGORITHM = 1u << 8;
constexpr CertStatus CERT_STATUS_PINNED_KEY_MISSING = 1u << 13;
constexpr CertStatus CERT_STATUS_NAME_CONSTRAINT_VIOLATION = 1u << 14;
// A platform's own bit for a self-signed leaf; counted as an authority error.
constexpr CertStatus CERT_STATUS_SELF_SIGNED_LEAF = 1u << 27;
constexpr CertStatus CERT_STATUS_ALL_ERRORS = 0xFF00FFFFu;

inline bool IsCertStatusError(CertStatus status) { return (status & CERT_STATUS_ALL_ERRORS) != 0; }

// OK when no error bit is set; ERR_UNEXPECTED for error bits it does not know.
inline int MapCertStatusToNetError(CertStatus status)
{
    if (!IsCertStatusError(status)) return OK;
    if (status & CERT_STATUS_INVALID) return ERR_CERT_INVALID;
    if (status & CERT_STATUS_PINNED_KEY_MISSING) return ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN;
    if (status & CERT_STATUS_REVOKED) return ERR_CERT_REVOKED;
    if (status & CERT_STATUS_AUTHORITY_INVALID) return ERR_CERT_AUTHORITY_INVALID;
    if (status & CERT_STATUS_COMMON_NAME_INVALID) return ERR_CERT_COMMON_NAME_INVALID;
    if (status & CERT_STATUS_NAME_CONSTRAINT_VIOLATION) return ERR_CERT_NAME_CONSTRAINT_VIOLATION;
    if (status & CERT_STATUS_WEAK_SIGNATURE_ALGORITHM) return ERR_CERT_WEAK_SIGNATURE_ALGORITHM;
    if (status & CERT_STATUS_DATE_INVALID) return ERR_CERT_DATE_INVALID;
    // Looked at after every other error bit, so any of them takes precedence.
    if (status & CERT_STATUS_SELF_SIGNED_LEAF) return ERR_CERT_AUTHORITY_INVALID;
    return ERR_UNEXPECTED;
}

}  // namespace net

#endif
