/*
 * Implements an OpenSSL provider with an RSA key type whose private operation is a call to
 * ThreadedSSLPrivateKey. WrapKeyForOpenSSL makes an EVP_PKEY by importing a KeyHandOver pointer,
 * from which KeyImport fills a KeyData. To sign, OpenSSL calls DigestSignInit and then DigestSign
 * on a SignContext; SchemeOf turns its digest and padding into a TLS signature scheme, and
 * SignAndWait blocks until the key answers. The dispatch tables near the end connect these
 * functions to OpenSSL, and a single library context, built on first use, holds the provider.
 */
#include "net/ssl/ssl_platform_key_provider.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstring>
#include <mutex>
#include <string>

#include "base/logging.h"
#include "net/base/net_errors.h"

namespace net {

// The question mark makes this a preference and not a demand: the default provider wins where it
// offers an algorithm, and one found only in another provider can still be fetched.
const char kSSLPlatformKeyPropertyQuery[] = "?provider=default";

namespace {

constexpr char kProviderName[] = "mivo-platform-key";
// A private parameter name, understood only by WrapKeyForOpenSSL and KeyImport.
constexpr char kKeyParam[] = "mivo-platform-key";

// The provider's side of an EVP_PKEY. The public half answers questions about size and modulus,
// while key is used for signing alone.
struct KeyData {
    std::shared_ptr<ThreadedSSLPrivateKey> key;
    EVP_PKEY* public_key = nullptr;  // owned
};

// What WrapKeyForOpenSSL hands the key manager through its import.
struct KeyHandOver {
    std::shared_ptr<ThreadedSSLPrivateKey> key;
    // Borrowed from the caller of WrapKeyForOpenSSL; KeyImport takes its own reference.
    EVP_PKEY* public_key;
};

void* KeyNew(void*) { return new KeyData; }

// Accepts null, and also a KeyData that was never filled by an import, since EVP_PKEY_free ignores
// a null key.
void KeyFree(void* data)
{
    auto* key = static_cast<KeyData*>(data);
    if (key) EVP_PKEY_free(key->public_key);
    delete key;
}

int KeyHas(const void* data, int selection)
{
    const auto* key = static_cast<const KeyData*>(data);
    if (!key || !key->public_key) return 0;
    // The public half satisfies a selection without the private bit; with that bit set, a signing
    // key must be present too.
    return (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) == 0 || key->key != nullptr;
}

int KeyImport(void* data, int, const OSSL_PARAM params[])
{
    auto* key = static_cast<KeyData*>(data);
    const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, kKeyParam);
    const void* ptr = nullptr;
    size_t len = 0;
    // The octet string holds the bytes of a pointer, not of a key, so its length must be the
    // pointer size, 8 on a 64-bit platform.
    if (!key || !p || OSSL_PARAM_get_octet_string_ptr(p, &ptr, &len) != 1 || len != sizeof(KeyHandOver*)) return 0;
    KeyHandOver* hand_over = nullptr;
    // Copied out with memcpy because a parameter's data has no promised alignment.
    std::memcpy(&hand_over, ptr, sizeof(hand_over));
    key->key = hand_over->key;
    // The caller keeps its own reference, so this one is what KeyFree later drops.
    EVP_PKEY_up_ref(hand_over->public_key);
    key->public_key = hand_over->public_key;
    return 1;
}

const OSSL_PARAM* KeyImportTypes(int)
{
    // Static because OpenSSL reads the array after the function has returned.
    static const OSSL_PARAM types[] = {OSSL_PARAM_octet_string(kKeyParam, nullptr, 0), OSSL_PARAM_END};
    return types;
}

// The public half only, so OpenSSL can match the key with its certificate.
int KeyExport(void* data, int selection, OSSL_CALLBACK* callback, void* arg)
{
    auto* key = static_cast<KeyData*>(data);
    // A selection that includes the private part fails as a whole instead of giving half an
    // answer, since the private key has no exportable form here.
    if (!key || !key->public_key || (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY)) return 0;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    int ok = 0;
    // Each successful call allocates its BIGNUM. If only the first succeeds, the frees below still
    // release n, and BN_free accepts the null e.
    if (EVP_PKEY_get_bn_param(key->public_key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
        EVP_PKEY_get_bn_param(key->public_key, OSSL_PKEY_PARAM_RSA_E, &e) == 1) {
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        OSSL_PARAM* params = nullptr;
        if (bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e) == 1) {
            params = OSSL_PARAM_BLD_to_param(bld);
        }
        // The parameters live only as long as this call, so the callback has to take what it needs
        // before it returns.
        ok = params ? callback(params, arg) : 0;
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
    }
    BN_free(n);
    BN_free(e);
    return ok;
}

const OSSL_PARAM* KeyExportTypes(int)
{
    static const OSSL_PARAM types[] = {OSSL_PARAM_BN(OSSL_PKEY_PARAM_RSA_N, nullptr, 0),
                                       OSSL_PARAM_BN(OSSL_PKEY_PARAM_RSA_E, nullptr, 0), OSSL_PARAM_END};
    return types;
}

// Fills in only what was asked for, as OSSL_PARAM_locate gives null for an absent name. A 2048-bit
// key reports 2048 bits, 112 security bits and a maximum signature size of 256 bytes.
int KeyGetParams(void* data, OSSL_PARAM params[])
{
    auto* key = static_cast<KeyData*>(data);
    if (!key || !key->public_key) return 0;
    OSSL_PARAM* p;
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_BITS)) && !OSSL_PARAM_set_int(p, EVP_PKEY_get_bits(key->public_key))) return 0;
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_SECURITY_BITS)) &&
        !OSSL_PARAM_set_int(p, EVP_PKEY_get_security_bits(key->public_key))) {
        return 0;
    }
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_MAX_SIZE)) && !OSSL_PARAM_set_int(p, EVP_PKEY_get_size(key->public_key))) return 0;
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_DEFAULT_DIGEST)) && !OSSL_PARAM_set_utf8_string(p, "SHA256")) return 0;
    return 1;
}

const OSSL_PARAM* KeyGettableParams(void*)
{
    static const OSSL_PARAM types[] = {OSSL_PARAM_int(OSSL_PKEY_PARAM_BITS, nullptr),
                                       OSSL_PARAM_int(OSSL_PKEY_PARAM_SECURITY_BITS, nullptr),
                                       OSSL_PARAM_int(OSSL_PKEY_PARAM_MAX_SIZE, nullptr),
                                       OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_DEFAULT_DIGEST, nullptr, 0), OSSL_PARAM_END};
    return types;
}

// The name under which OpenSSL looks for a signature algorithm for these keys; it must be one of
// the names in kSignatures.
const char* KeyQueryOperationName(int) { return "RSA"; }

struct SignContext {
    // Borrowed from the EVP_PKEY in use, which must outlive the context. That is why
    // SignDupContext can copy the struct plainly and SignFreeContext leaves the key alone.
    KeyData* key = nullptr;
    std::string digest;
    bool pss = false;
};

void* SignNewContext(void*, const char*) { return new SignContext; }
void SignFreeContext(void* ctx) { delete static_cast<SignContext*>(ctx); }
void* SignDupContext(void* ctx) { return new SignContext(*static_cast<SignContext*>(ctx)); }

// Changes only the settings whose parameters are present, so it can be called repeatedly on one
// context. Padding may arrive as a number or as a name, hence the two attempts to read it.
int SignSetParams(void* vctx, const OSSL_PARAM params[])
{
    auto* ctx = static_cast<SignContext*>(vctx);
    const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_PAD_MODE);
    if (p) {
        int mode = 0;
        const char* name = nullptr;
        if (OSSL_PARAM_get_int(p, &mode) == 1) {
            ctx->pss = mode == RSA_PKCS1_PSS_PADDING;
        } else if (OSSL_PARAM_get_utf8_string_ptr(p, &name) == 1) {
            // A name other than the PSS one leaves pss false, which SchemeOf takes as PKCS#1 v1.5.
            ctx->pss = std::strcmp(name, OSSL_PKEY_RSA_PAD_MODE_PSS) == 0;
        } else {
            return 0;
        }
    }
    p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_PSS_SALTLEN);
    if (p) {
        // The keys take a digest-length salt only, as TLS requires.
        int salt = 0;
        const char* name = nullptr;
        // Only the symbolic digest-length value passes. An explicit 32 is refused even with
        // SHA-256, where it would mean the same length.
        bool digest = (OSSL_PARAM_get_int(p, &salt) == 1 && salt == RSA_PSS_SALTLEN_DIGEST) ||
                      (OSSL_PARAM_get_utf8_string_ptr(p, &name) == 1 &&
                       std::strcmp(name, OSSL_PKEY_RSA_PSS_SALT_LEN_DIGEST) == 0);
        if (!digest) return 0;
    }
    p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_DIGEST);
    const char* md = nullptr;
    if (p && OSSL_PARAM_get_utf8_string_ptr(p, &md) == 1) ctx->digest = md;
    return 1;
}

const OSSL_PARAM* SignSettableParams(void*, void*)
{
    static const OSSL_PARAM types[] = {OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_PAD_MODE, nullptr, 0),
                                       OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_PSS_SALTLEN, nullptr, 0),
                                       OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, nullptr, 0),
                                       OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_MGF1_DIGEST, nullptr, 0),
                                       OSSL_PARAM_END};
    return types;
}

int SignGetParams(void*, OSSL_PARAM*) { return 1; }

const OSSL_PARAM* SignGettableParams(void*, void*)
{
    static const OSSL_PARAM types[] = {OSSL_PARAM_END};
    return types;
}

int DigestSignInit(void* vctx, const char* mdname, void* provkey, const OSSL_PARAM params[])
{
    auto* ctx = static_cast<SignContext*>(vctx);
    ctx->key = static_cast<KeyData*>(provkey);
    // A null name means that the caller chose no digest; the fallback agrees with the default
    // digest that KeyGetParams reports.
    ctx->digest = mdname ? mdname : "SHA256";
    // Cleared before the parameters are applied, so a reused context does not keep the padding of
    // its previous signature.
    ctx->pss = false;
    // A key without its signing half fails here, before any data is signed. Null params are
    // allowed, because the lookups then find nothing.
    return ctx->key && ctx->key->key && SignSetParams(ctx, params);
}

uint16_t SchemeOf(const SignContext& ctx)
{
    // Fetching the digest resolves aliases: SHA256 and SHA2-256 give the same NID, where comparing
    // strings would need every spelling.
    EVP_MD* md = EVP_MD_fetch(nullptr, ctx.digest.c_str(), nullptr);
    int type = md ? EVP_MD_get_type(md) : NID_undef;
    EVP_MD_free(md);
    switch (type) {
        case NID_sha1:
            // Zero stands for no scheme, and TLS defines none for PSS with SHA-1. DigestSign turns
            // it into a logged failure.
            return ctx.pss ? 0 : SSL_SIGN_RSA_PKCS1_SHA1;
        case NID_sha256:
            return ctx.pss ? SSL_SIGN_RSA_PSS_RSAE_SHA256 : SSL_SIGN_RSA_PKCS1_SHA256;
        case NID_sha384:
            return ctx.pss ? SSL_SIGN_RSA_PSS_RSAE_SHA384 : SSL_SIGN_RSA_PKCS1_SHA384;
        case NID_sha512:
            return ctx.pss ? SSL_SIGN_RSA_PSS_RSAE_SHA512 : SSL_SIGN_RSA_PKCS1_SHA512;
        default:
            return 0;
    }
}

int DigestSign(void* vctx, unsigned char* sig, size_t* siglen, size_t sigsize, const unsigned char* tbs, size_t tbslen)
{
    auto* ctx = static_cast<SignContext*>(vctx);
    size_t max = static_cast<size_t>(EVP_PKEY_get_size(ctx->key->public_key));
    // A null buffer is OpenSSL's question about size. The answer is the upper bound, 256 for a
    // 2048-bit key, and the key is not asked to sign.
    if (sig == nullptr) {
        *siglen = max;
        return 1;
    }
    uint16_t scheme = SchemeOf(*ctx);
    if (scheme == 0) {
        LOG(ERROR) << "platform key: no signature scheme for " << ctx->digest << (ctx->pss ? " with PSS" : "");
        return 0;
    }
    std::vector<uint8_t> out;
    // Passes the whole message, not its hash, because the scheme tells the key which digest to
    // apply. The handshake's thread is blocked until the key answers.
    if (ctx->key->key->SignAndWait(scheme, std::vector<uint8_t>(tbs, tbs + tbslen), &out) != OK) return 0;
    // The length comes from the key and not from OpenSSL, so it is checked against the buffer
    // before the copy.
    if (out.size() > sigsize) {
        LOG(ERROR) << "platform key: a signature of " << out.size() << " bytes for a buffer of " << sigsize;
        return 0;
    }
    std::memcpy(sig, out.data(), out.size());
    *siglen = out.size();
    return 1;
}

// The casts remove the function types, so the compiler cannot check them: each function must have
// exactly the prototype OpenSSL defines for its id. The zero entry ends the table.
const OSSL_DISPATCH kKeyManagement[] = {
    {OSSL_FUNC_KEYMGMT_NEW, reinterpret_cast<void (*)()>(KeyNew)},
    {OSSL_FUNC_KEYMGMT_FREE, reinterpret_cast<void (*)()>(KeyFree)},
    {OSSL_FUNC_KEYMGMT_HAS, reinterpret_cast<void (*)()>(KeyHas)},
    {OSSL_FUNC_KEYMGMT_IMPORT, reinterpret_cast<void (*)()>(KeyImport)},
    {OSSL_FUNC_KEYMGMT_IMPORT_TYPES, reinterpret_cast<void (*)()>(KeyImportTypes)},
    {OSSL_FUNC_KEYMGMT_EXPORT, reinterpret_cast<void (*)()>(KeyExport)},
    {OSSL_FUNC_KEYMGMT_EXPORT_TYPES, reinterpret_cast<void (*)()>(KeyExportTypes)},
    {OSSL_FUNC_KEYMGMT_GET_PARAMS, reinterpret_cast<void (*)()>(KeyGetParams)},
    {OSSL_FUNC_KEYMGMT_GETTABLE_PARAMS, reinterpret_cast<void (*)()>(KeyGettableParams)},
    {OSSL_FUNC_KEYMGMT_QUERY_OPERATION_NAME, reinterpret_cast<void (*)()>(KeyQueryOperationName)},
    {0, nullptr}};

// Has no update or final entry, so a message arrives whole in one DigestSign call, as SignAndWait
// needs it.
const OSSL_DISPATCH kSignature[] = {
    {OSSL_FUNC_SIGNATURE_NEWCTX, reinterpret_cast<void (*)()>(SignNewContext)},
    {OSSL_FUNC_SIGNATURE_FREECTX, reinterpret_cast<void (*)()>(SignFreeContext)},
    {OSSL_FUNC_SIGNATURE_DUPCTX, reinterpret_cast<void (*)()>(SignDupContext)},
    {OSSL_FUNC_SIGNATURE_DIGEST_SIGN_INIT, reinterpret_cast<void (*)()>(DigestSignInit)},
    {OSSL_FUNC_SIGNATURE_DIGEST_SIGN, reinterpret_cast<void (*)()>(DigestSign)},
    {OSSL_FUNC_SIGNATURE_SET_CTX_PARAMS, reinterpret_cast<void (*)()>(SignSetParams)},
    {OSSL_FUNC_SIGNATURE_SETTABLE_CTX_PARAMS, reinterpret_cast<void (*)()>(SignSettableParams)},
    {OSSL_FUNC_SIGNATURE_GET_CTX_PARAMS, reinterpret_cast<void (*)()>(SignGetParams)},
    {OSSL_FUNC_SIGNATURE_GETTABLE_CTX_PARAMS, reinterpret_cast<void (*)()>(SignGettableParams)},
    {0, nullptr}};

// The colon separates aliases of one algorithm. The property must match the query in
// WrapKeyForOpenSSL, or no key can be created.
const OSSL_ALGORITHM kKeyManagements[] = {{"RSA:rsaEncryption", "provider=mivo-platform-key", kKeyManagement, nullptr},
                                          {nullptr, nullptr, nullptr, nullptr}};
const OSSL_ALGORITHM kSignatures[] = {{"RSA:rsaEncryption", "provider=mivo-platform-key", kSignature, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr}};

// Null tells OpenSSL that the operation is not offered here. A no_cache of 0 lets it keep the
// answer, which suits tables that never change.
const OSSL_ALGORITHM* QueryOperation(void*, int operation, int* no_cache)
{
    *no_cache = 0;
    if (operation == OSSL_OP_KEYMGMT) return kKeyManagements;
    if (operation == OSSL_OP_SIGNATURE) return kSignatures;
    return nullptr;
}

const OSSL_DISPATCH kProvider[] = {{OSSL_FUNC_PROVIDER_QUERY_OPERATION, reinterpret_cast<void (*)()>(QueryOperation)},
                                   {0, nullptr}};

// The provider has no state of its own, so its context is null and KeyNew and SignNewContext
// ignore the argument that carries it.
int ProviderInit(const OSSL_CORE_HANDLE*, const OSSL_DISPATCH*, const OSSL_DISPATCH** out, void** provctx)
{
    *out = kProvider;
    *provctx = nullptr;
    return 1;
}

}  // namespace

ossl_lib_ctx_st* SSLPlatformKeyLibraryContext()
{
    // Initialised once even when threads race to the first call, and never freed, so TLS contexts
    // and keys made in it can be used until the process ends.
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (!ctx || OSSL_PROVIDER_add_builtin(ctx, kProviderName, ProviderInit) != 1 ||
            !OSSL_PROVIDER_load(ctx, "default") || !OSSL_PROVIDER_load(ctx, kProviderName)) {
            LOG(ERROR) << "platform key: the OpenSSL provider does not load";
            ERR_clear_error();
        }
        return ctx;
    }();
    return context;
}

evp_pkey_st* WrapKeyForOpenSSL(std::shared_ptr<ThreadedSSLPrivateKey> key, evp_pkey_st* public_key)
{
    // The tables offer RSA alone, so another type, such as EC, ends here with null, and
    // ClientCertCallback then sends no certificate.
    if (!key || !public_key || EVP_PKEY_get_base_id(public_key) != EVP_PKEY_RSA) {
        LOG(ERROR) << "platform key: only RSA keys are wrapped for OpenSSL";
        return nullptr;
    }
    KeyHandOver hand_over{std::move(key), public_key};
    KeyHandOver* ptr = &hand_over;
    // The parameter's data is the address of ptr, so its bytes are the pointer's value. hand_over
    // can live on the stack because EVP_PKEY_fromdata runs KeyImport before it returns.
    OSSL_PARAM params[] = {OSSL_PARAM_octet_string(kKeyParam, &ptr, sizeof(ptr)), OSSL_PARAM_END};
    // The property query selects this provider's key manager; the name RSA alone would also match
    // the default provider's, which does not know kKeyParam.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(SSLPlatformKeyLibraryContext(), "RSA", "provider=mivo-platform-key");
    EVP_PKEY* pkey = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) != 1) {
        LOG(ERROR) << "platform key: OpenSSL refuses the key";
        pkey = nullptr;
    }
    EVP_PKEY_CTX_free(ctx);
    // This runs inside a handshake, where entries left in the thread's queue could be taken for
    // errors of the connection.
    ERR_clear_error();
    return pkey;
}

}  // namespace net
