// An OpenSSL provider whose RSA keys are SSLPrivateKeys: OpenSSL's
// handshake signs with such a key as with any other, and each signature
// goes to the key as (TLS signature scheme, whole message), so the key
// itself may live in a platform key store.
#ifndef ENGINE_KIT_NET_SSL_SSL_PLATFORM_KEY_PROVIDER_H
#define ENGINE_KIT_NET_SSL_SSL_PLATFORM_KEY_PROVIDER_H

#include <memory>

#include "net/ssl/ssl_private_key.h"

struct ossl_lib_ctx_st;

namespace net {

// The library context that holds the default provider and this one; TLS
// contexts that use platform keys are made in it, with
// kSSLPlatformKeyPropertyQuery so everything else comes from the default
// provider.
ossl_lib_ctx_st* SSLPlatformKeyLibraryContext();
extern const char kSSLPlatformKeyPropertyQuery[];

// An RSA key of that context that signs through key; public_key (an
// OpenSSL RSA public key, not taken) gives its size. Null (logged) for a
// key that is not RSA or when OpenSSL refuses it.
evp_pkey_st* WrapKeyForOpenSSL(std::shared_ptr<ThreadedSSLPrivateKey> key, evp_pkey_st* public_key);

}  // namespace net

#endif
