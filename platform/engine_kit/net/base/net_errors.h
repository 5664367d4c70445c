// The kit's network error codes that certificate verification reports.
#ifndef ENGINE_KIT_NET_BASE_NET_ERRORS_H
#define ENGINE_KIT_NET_BASE_NET_ERRORS_H

namespace net {

enum Error {
    OK = 0,
    ERR_FAILED = -2,
    ERR_UNEXPECTED = -9,
    ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN = -150,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_REVOKED = -206,
    ERR_CERT_INVALID = -207,
    ERR_CERT_WEAK_SIGNATURE_ALGORITHM = -208,
    ERR_CERT_NAME_CONSTRAINT_VIOLATION = -212,
};

}  // namespace net

#endif
