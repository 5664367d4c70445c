// Arbitrary "Cookies" files: the first byte chooses raw bytes as the whole
// file, or rows (fields split by 0x01, rows by 0x02) inserted into the
// store's table with ciphertexts that are the fuzzer's bytes. Loading never
// crashes; what cannot be read is left out.
#include <ftw.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_service.h"
#include "mivo_testing/temp_dir.h"
#include "net/extras/sqlite/sqlite_persistent_cookie_store.h"
#include "port/base/base_paths_mivo.h"
#include "port/components/os_crypt/sync/os_crypt_mivo.h"

namespace {

// Builds a cookie database at one path in a scratch directory, loads it through the store and
// aborts on a null cookie, an empty name or domain, or a path that does not start with a slash.
// The entry point calls Dir first, which sets the adapter root and cache path before a store or
// crypto delegate is made. WriteRows lets a store create the schema and then fills the table
// through SQLite directly.
const std::string& Dir()
{
    static const MIVO::testing::TempDir scratch("cookie_store_fuzzer");  // removed at exit
    static const std::string dir = [] {
        const std::string& d = scratch.path();
        setenv("MIVO_WEB_ADAPTER_ROOT", d.c_str(), 1);
        base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath(d));
        return d;
    }();
    return dir;
}

// Keeps empty parts: n separators give n + 1 parts, and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

void WriteRows(const std::string& path, const std::string& input)
{
    {
        // The inner scope destroys this store before SQLite opens the same file below.
        net::SQLitePersistentCookieStore maker(path, nullptr, true, os_crypt::GetCookieCryptoDelegate());
        maker.Load();  // makes the tables
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO cookies VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &s, nullptr);
    for (const std::string& row : Split(input, '\x02')) {
        if (!s) break;
        std::vector<std::string> f = Split(row, '\x01');
        // Missing fields become empty strings and extra ones are dropped, so the loop can index
        // all 14.
        f.resize(14);
        // A statement that has been stepped takes new bindings only after a reset.
        sqlite3_reset(s);
        for (int i = 0; i < 14; ++i) {
            const std::string& v = f[static_cast<size_t>(i)];
            bool numeric = i == 0 || i == 7 || (i >= 8 && i <= 13);
            if (i == 5) {
                // An odd first byte selects encryption: "a" (0x61) is encrypted, "b" (0x62) is
                // stored as it is.
                std::string sealed = v;
                // Half the rows carry a real ciphertext of the text.
                if (!v.empty() && (v[0] & 1)) os_crypt::EncryptString(v, &sealed);
                sqlite3_bind_blob(s, i + 1, sealed.data(), static_cast<int>(sealed.size()), SQLITE_TRANSIENT);
            } else if (numeric) {
                // Text that is no number becomes 0, and values out of range clamp to the 64-bit
                // limits.
                sqlite3_bind_int64(s, i + 1, std::strtoll(v.c_str(), nullptr, 10));
            } else {
                sqlite3_bind_text(s, i + 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
        }
        // The result is ignored, so a row the table refuses does not stop the next.
        sqlite3_step(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace

// Every input leaves nothing behind (the driver may end without exit hooks).
struct RemoveDirAfter {
    ~RemoveDirAfter()
    {
        if (Dir().rfind("/tmp/cookie_store_fuzzer.", 0) != 0) return;
        // Depth-first order empties a directory before removing it, and links are not followed.
        nftw(Dir().c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The cleanup of the previous input removed the directory.
    mkdir(Dir().c_str(), 0700);
    // Declared before the store, so it is destroyed after it.
    RemoveDirAfter cleanup;
    std::string path = Dir() + "/Cookies";
    std::remove(path.c_str());
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        std::ofstream(path, std::ios::binary) << input;
    } else {
        WriteRows(path, input);
    }
    net::SQLitePersistentCookieStore store(path, nullptr, false, os_crypt::GetCookieCryptoDelegate());
    for (const auto& cookie : store.Load()) {
        if (!cookie || cookie->Name().empty() || cookie->Domain().empty() || cookie->Path().empty() ||
            cookie->Path()[0] != '/') {
            std::abort();
        }
    }
    return 0;
}
