/*
 * Supplies encryption keys by alias, from memory when possible and otherwise from a key file that
 * the platform keystore unseals. A lookup goes from the cache to the hashed storage name and on to
 * the file; if no file exists, a random key is made, sealed and written. One lock covers cache and
 * load together, so lookups of different aliases also wait for each other. Failure shows as an
 * empty string, which callers must check for.
 */
#include "port/components/os_crypt/sync/mivo_keystore.h"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/logging.h"
#include "base/path_service.h"
#include "keystore_adapter.h"
#include "mivo_adapter_helper.h"
#include "port/base/base_paths_mivo.h"

namespace os_crypt {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kCacheLimit = 256;
constexpr int kKeystoreAttempts = 3;

// The lock guards both the map and the counter. Stamps come from the counter, so a smaller stamp
// means a longer unused key.
struct Cache {
    std::mutex lock;
    std::map<std::string, std::pair<std::string, uint64_t>> entries;  // alias -> key, use stamp
    uint64_t counter = 0;
};

Cache& KeyCache()
{
    // Never deleted, so the lock and the map stay usable for threads still running while the
    // process exits.
    static Cache* cache = new Cache;
    return *cache;
}

bool MakeDirectories(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.rfind('/');
    // Parents come first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" and then
    // this call makes "/a/b/c". The test slash > 0 ends the recursion below the root.
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash))) return false;
    // A failed mkdir is still a success if the directory is there now, as when another process
    // made it after the first stat.
    return mkdir(dir.c_str(), 0700) == 0 || (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool ReadWhole(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    *out = s.str();
    return true;
}

bool WriteWhole(const std::string& path, const std::string& data)
{
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out.flush()) return false;
    }
    chmod(temp.c_str(), 0600);
    // The rename replaces the target in one step, so a process that stops halfway leaves a ".tmp"
    // file and not a half-written key file.
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string KeystoreStorageName(const std::string& alias)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(alias.data()), alias.size(), digest);
    static const char kHex[] = "0123456789ABCDEF";
    std::string name;
    // Each byte gives two digits, high half first (0x3F becomes "3F"), 64 in all. The name thus
    // holds no '/' or other special character, whatever the alias contains.
    for (unsigned char b : digest) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 0xF]);
    }
    return name;
}

std::string LoadOrCreateKeystoreKey(const std::string& storage_name)
{
    base::FilePath cache_dir;
    if (!base::PathService::Get(base::DIR_CACHE_MIVO, &cache_dir) || cache_dir.empty()) return std::string();
    std::string dir = cache_dir.Append("pexaks").value();
    if (!MakeDirectories(dir)) {
        LOG(ERROR) << "create directory failed: " << dir;
        return std::string();
    }
    MIVO::Pexa::KeystoreAdapter* keystore = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetKeystoreAdapterInstance();
    std::string file = dir + "/" + storage_name;
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
        std::string sealed;
        if (!ReadWhole(file, &sealed)) return std::string();
        // An empty answer counts as a failed attempt; up to three are made, none without a
        // keystore.
        for (int i = 0; keystore && i < kKeystoreAttempts; ++i) {
            std::string key = keystore->DecryptWithAlias(storage_name, sealed);
            if (!key.empty()) return key;
        }
        // A file that cannot be unsealed is left alone and no new key is made: a new key would not
        // open data encrypted under the old one.
        return std::string();
    }
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&key[0]), static_cast<int>(kKeySize)) != 1) return std::string();
    for (int i = 0; keystore && i < kKeystoreAttempts; ++i) {
        std::string sealed = keystore->EncryptWithAlias(storage_name, key);
        if (sealed.empty()) continue;
        // Without the file the next process makes another key; this one
        // still serves the current process.
        if (!WriteWhole(file, sealed)) LOG(ERROR) << "key file not written: " << file;
        break;
    }
    return key;
}

std::string GetKeystoreKey(const std::string& alias)
{
    Cache& cache = KeyCache();
    // Held across the load, so two threads that miss together make one key.
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.entries.find(alias);
    if (it != cache.entries.end()) {
        // A hit renews the stamp, which makes this key the last candidate for removal.
        it->second.second = ++cache.counter;
        return it->second.first;
    }
    std::string key = LoadOrCreateKeystoreKey(KeystoreStorageName(alias));
    if (cache.entries.size() >= kCacheLimit) {
        // At 256 entries the one with the smallest stamp goes before the new one enters, so the
        // map never grows past the limit. The linear scan runs only on a miss with a full cache.
        auto oldest = cache.entries.begin();
        for (auto e = cache.entries.begin(); e != cache.entries.end(); ++e) {
            if (e->second.second < oldest->second.second) oldest = e;
        }
        cache.entries.erase(oldest);
    }
    cache.entries[alias] = {key, ++cache.counter};
    return key;
}

std::string GetEncryptionKey()
{
    return GetKeystoreKey(kKeystoreAlias);
}

void ClearKeystoreCacheForTesting()
{
    Cache& cache = KeyCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.entries.clear();
}

}  // namespace os_crypt
