#include "keystore_adapter_impl.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <climits>

#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
constexpr size_t KEY_SIZE = 32;

std::string KeystoreDirectory()
{
    std::string directory = Settings::Get("MIVO_WEB_KEYSTORE_DIR");
    return directory.empty() ? Settings::DevicePath("/data/service/el1/public/web_keystore") : directory;
}

std::string KeyFileName(const std::string& alias)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(alias.data()), alias.size(), digest);
    return FileUtil::Hex(digest, sizeof(digest)) + ".key";
}

// The key-scheduled contexts of this thread for its last key: a call then
// only sets its nonce.
struct ThreadContexts {
    ~ThreadContexts() { Reset(); }
    void Reset()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
        encrypt = decrypt = nullptr;
        OPENSSL_cleanse(&key[0], key.size());
        key.clear();
    }
    std::string key;
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
};

EVP_CIPHER_CTX* ContextFor(const std::string& key, bool forEncrypt)
{
    thread_local ThreadContexts contexts;
    if (contexts.key != key) {
        contexts.Reset();
        contexts.key = key;
    }
    EVP_CIPHER_CTX*& ctx = forEncrypt ? contexts.encrypt : contexts.decrypt;
    if (ctx == nullptr) {
        ctx = EVP_CIPHER_CTX_new();
        const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
        int ok = ctx == nullptr ? 0
                 : forEncrypt   ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, bytes, nullptr)
                                : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, bytes, nullptr);
        if (ok != 1) {
            EVP_CIPHER_CTX_free(ctx);
            ctx = nullptr;
        }
    }
    return ctx;
}

}  // namespace

KeystoreAdapterImpl& KeystoreAdapterImpl::GetInstance()
{
    static KeystoreAdapterImpl* instance = new KeystoreAdapterImpl();
    return *instance;
}

std::string KeystoreAdapterImpl::KeyOf(const std::string& alias, bool create)
{
    std::string directory = KeystoreDirectory();
    // Cached by directory and alias, so a hit costs no digest.
    std::string cacheKey = directory;
    cacheKey.push_back('\0');
    cacheKey += alias;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(cacheKey);
    if (it != keys_.end()) {
        return it->second;
    }
    std::string path = directory + "/" + KeyFileName(alias);
    std::string key;
    if (FileUtil::ReadFile(path, key)) {
        if (key.size() != KEY_SIZE) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "keystore key file of wrong size");
            return "";
        }
    } else {
        if (!create) {
            return "";
        }
        if (!FileUtil::MakeDirectories(directory, 0700)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "keystore directory cannot be made");
            return "";
        }
        key.resize(KEY_SIZE);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&key[0]), KEY_SIZE) != 1 ||
            !FileUtil::WriteFileAtomic(path, key, 0600)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "keystore key cannot be stored");
            return "";
        }
    }
    keys_[cacheKey] = key;
    return key;
}

std::string KeystoreAdapterImpl::EncryptWithAlias(const std::string& alias, const std::string& plainData)
{
    if (alias.empty() || plainData.size() > static_cast<size_t>(INT_MAX) - KEYSTORE_TAG_SIZE ||
        Hooks::ShouldFail("keystore.encrypt")) {
        return "";
    }
    std::string key = KeyOf(alias, true);
    if (key.empty()) {
        return "";
    }
    std::string out(KEYSTORE_NONCE_SIZE + plainData.size() + KEYSTORE_TAG_SIZE, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(&out[0]);
    if (RAND_bytes(nonce, KEYSTORE_NONCE_SIZE) != 1) {
        return "";
    }
    EVP_CIPHER_CTX* ctx = ContextFor(key, true);
    if (ctx == nullptr) {
        return "";
    }
    int len = 0;
    int finalLen = 0;
    bool ok = EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nonce + KEYSTORE_NONCE_SIZE, &len,
                                reinterpret_cast<const unsigned char*>(plainData.data()),
                                static_cast<int>(plainData.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, nonce + KEYSTORE_NONCE_SIZE + len, &finalLen) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, KEYSTORE_TAG_SIZE,
                                  nonce + KEYSTORE_NONCE_SIZE + plainData.size()) == 1;
    return ok ? out : std::string();
}

std::string KeystoreAdapterImpl::DecryptWithAlias(const std::string& alias, const std::string& encryptedData)
{
    if (alias.empty() || encryptedData.size() < KEYSTORE_NONCE_SIZE + KEYSTORE_TAG_SIZE ||
        encryptedData.size() > static_cast<size_t>(INT_MAX) || Hooks::ShouldFail("keystore.decrypt")) {
        return "";
    }
    std::string key = KeyOf(alias, false);
    if (key.empty()) {
        return "";
    }
    size_t textSize = encryptedData.size() - KEYSTORE_NONCE_SIZE - KEYSTORE_TAG_SIZE;
    const auto* nonce = reinterpret_cast<const unsigned char*>(encryptedData.data());
    std::string plain(textSize, '\0');
    EVP_CIPHER_CTX* ctx = ContextFor(key, false);
    if (ctx == nullptr) {
        return "";
    }
    int len = 0;
    int finalLen = 0;
    unsigned char tag[KEYSTORE_TAG_SIZE];
    std::copy(nonce + KEYSTORE_NONCE_SIZE + textSize, nonce + KEYSTORE_NONCE_SIZE + textSize + KEYSTORE_TAG_SIZE,
              tag);
    unsigned char scratch[1];
    unsigned char* target = textSize == 0 ? scratch : reinterpret_cast<unsigned char*>(&plain[0]);
    bool ok = EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1 &&
              EVP_DecryptUpdate(ctx, target, &len, nonce + KEYSTORE_NONCE_SIZE, static_cast<int>(textSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, KEYSTORE_TAG_SIZE, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx, target + len, &finalLen) == 1;
    if (!ok) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "keystore data does not authenticate");
        return "";
    }
    return plain;
}

}  // namespace Pexa
}  // namespace MIVO
